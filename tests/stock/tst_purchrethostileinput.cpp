// Hostile input on the purchase-return window: the returned quantity and
// reason cells and the date, bill-number, total and tax boxes are given
// empty text, blanks, a lone sign or point, 30-digit and overflowing
// numbers, "nan", a thousand characters, quotes, semicolons, percent signs
// and letters outside ASCII, and the return is saved. Nothing may crash, and
// whatever is saved leaves the books agreeing: no infinite, absurd or
// negative figure, no empty key, no stock below zero.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "purchase/billcore.h"
#include "purchase/billhelpers.h"
#include "reports/hostileinput.h"
#include "shell/navchecks.h"
#include "stock/purchret.h"
#include "stock/register_stock.h"

using namespace stock;

class tst_purchrethostileinput : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<purchret> w;

    void key(QWidget *to, int k) { ui::typeKey(to, k); }
    void enter(const QString &text)
    {
        w->GTxt()->setText(text);
        key(w->GTxt(), Qt::Key_Return);
    }
    // The window as the main window opens it, or refreshed; the supplier
    // chosen and the bill typed, each left with Enter.
    void freshReturn(const QString &bill = QStringLiteral("1"))
    {
        if (!w || !w->isVisible()) {
            w = ui::forms().formAs<purchret>(QStringLiteral("purchret"));
            {
                auto *box = w->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
                const QSignalBlocker block(box);
                box->clear();
                box->addItems(shell::purchaseSuppliers());
            }
            ui::forms().show(w, ui::ShowMode::Free);
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w))
                qWarning() << "window not active";
        } else {
            w->cmdClick(0); // REFRESH
        }
        w->Combo1(1)->setFocus();
        w->Combo1(1)->setCurrentIndex(w->Combo1(1)->findText("XYZ DRUGS"));
        key(w->Combo1(1), Qt::Key_Return);
        w->Combo1(2)->setEditText(bill);
        key(w->Combo1(2), Qt::Key_Return);
    }
    // The bill's line picked and its quantity and reason keyed; no more lines.
    void keyLine(const QString &qty, const QString &reason)
    {
        if (!w->medgrid()->isVisible())
            return;
        key(w->medgrid(), Qt::Key_Return);
        enter(qty);
        key(w->GTxt(), Qt::Key_Return); // the amount
        enter(reason);
    }

private Q_SLOTS:
    void initTestCase() { stock::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addSupplier("XYZ DRUGS");
        session::userName() = "clerk";
        session::gridEditFlag() = "YES";
        purchase::Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "b1", 10, 200)}, 2100);
        QCOMPARE(purchase::saveNew(b).status, purchase::SaveResult::Saved);
        HOSTILE_BOOKS_AGREE(QStringLiteral("the fixture"), QString());
    }
    void cleanup()
    {
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void gridCell_data()
    {
        QTest::addColumn<bool>("quantity"); // the returned quantity, or else the reason
        QTest::newRow("returned quantity") << true;
        QTest::newRow("reason") << false;
    }
    void gridCell()
    {
        QFETCH(bool, quantity);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            freshReturn();
            keyLine(quantity ? text : QStringLiteral("2"), quantity ? QStringLiteral("E") : text);
            if (w && w->isVisible())
                w->cmd(1)->click();
            HOSTILE_BOOKS_AGREE(quantity ? QStringLiteral("quantity") : QStringLiteral("reason"), text);
        }
        QVERIFY(m_db->count("purchretmain") > 0);
    }

    void box_data()
    {
        QTest::addColumn<QString>("box");
        for (const char *box : {"medt", "Combo1_2", "Text1_0", "Text1_1"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }
    void box()
    {
        QFETCH(QString, box);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        for (const QString &text : hostile::texts()) {
            freshReturn(box == QLatin1String("Combo1_2") ? text : QStringLiteral("1"));
            keyLine(QStringLiteral("1"), QStringLiteral("S"));
            if (auto *edit = w->findChild<QLineEdit *>(box)) {
                edit->setText(text);
                if (box == QLatin1String("Text1_1"))
                    w->taxLostFocus();
            }
            if (w && w->isVisible())
                w->cmd(1)->click();
            HOSTILE_BOOKS_AGREE(box, text);
        }
        // No hostile text is a date or a bill number; the amounts' boxes still let returns through.
        if (box.startsWith(QLatin1String("Text1")))
            QVERIFY(m_db->count("purchretmain") > 0);
        QVERIFY(m_db->scalar("select count(*) from supplier where abs(\"return\") >= 1e9").toInt() == 0);
    }
};

QTEST_MAIN(tst_purchrethostileinput)
#include "tst_purchrethostileinput.moc"
