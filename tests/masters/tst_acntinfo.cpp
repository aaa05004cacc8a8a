// The account heads window: lookup on entering the type box, save, the tree
// grouped by type, and the date check.

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "masters/acntinfo.h"
#include "fixture/realbox.h"
#include "masters_testutil.h"

using masters::ACNTINFO;
using masters::MasterRecordForm;

// QObject has to be the first base, as moc requires. init() makes only the database and the
// scripted messages; each test opens the window itself, after adding the accounts it wants the
// window to find.
class TstAcntInfo : public QObject, public mtest::WindowTest<ACNTINFO> {
    Q_OBJECT

public:
    TstAcntInfo() : WindowTest(QStringLiteral("ACNTINFO")) {}

private:
    // Leaving the name box for the type box is what sets off the lookup, so the window must be
    // open and the boxes hold the looked-up values when this returns.
    void enterName(const QString &name) { mtest::enterName(w->nameBox(), name, w->typeBox()); }
    // Callers rely on the column order: name, type, date, opening balance, closing balance,
    // remarks. The list is empty when there is no such account.
    QVariantList accountRow(const QString &name)
    {
        return mtest::firstRow(QStringLiteral("select accountname, accounttype, creatdon, opbal, clbal, remarks from "
                                              "accountheads where accountname = ?"),
                               {name});
    }
    // The date and the remark "old" are fixed; later tests expect to see them in the boxes or
    // still in the row after a save.
    void addAccount(const QString &name, const QString &type, double opbal, double clbal)
    {
        env->db->exec(QStringLiteral("insert into accountheads (accountname, accounttype, creatdon, opbal, clbal, "
                                     "remarks) values (?, ?, '2024-04-01', ?, ?, 'old')"),
                      {name, type, opbal, clbal});
    }

private Q_SLOTS:
    void init() { start(); }
    void cleanup() { finish(); }

    void addsAccountInProperCase()
    {
        QVERIFY(openWindow());
        QCOMPARE(w->tree()->topLevelItemCount(), 1);
        QCOMPARE(w->tree()->topLevelItem(0)->text(0), QStringLiteral("ACCOUNTS INFO"));
        QCOMPARE(w->tree()->topLevelItem(0)->childCount(), 0);
        // The apostrophe is deliberate: the letter after it must stay small, and the name must
        // come through the lookup and the save unharmed.
        enterName(QStringLiteral("city bank's"));
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("City Bank's"));
        QCOMPARE(w->dateBox()->text(), util::dmy(QDate::currentDate()));
        // A name not yet stored can be saved but not deleted.
        QVERIFY(w->saveEnabled());
        QVERIFY(!w->deleteEnabled());
        mtest::focus(w->openingBox());
        w->openingBox()->setText(QStringLiteral("1500"));
        // Leaving the opening box writes its amount with two decimals and, for a new account,
        // copies it to the closing box.
        mtest::focus(w->closingBox());
        QCOMPARE(w->openingBox()->text(), QStringLiteral("1500.00"));
        QCOMPARE(w->closingBox()->text(), QStringLiteral("1500.00"));
        mtest::focus(w->remarksBox());
        w->remarksBox()->setPlainText(QStringLiteral("main account"));
        w->cmdClick(MasterRecordForm::Save);
        QVERIFY(env->msgs->shown.isEmpty());
        // No type was chosen, so BANK is what a new account starts with. The date box shows
        // day/month/year, but the row holds the ISO form.
        QCOMPARE(accountRow(QStringLiteral("City Bank's")),
                 (QVariantList{"City Bank's", "BANK", util::isoDate(QDate::currentDate()), 1500.0, 1500.0,
                               "main account"}));
        // After a save the name stays while the other entries are cleared. Save is off until the
        // next lookup, and the tree already shows the new account under its type.
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("City Bank's"));
        QCOMPARE(w->openingBox()->text(), QString());
        QVERIFY(!w->saveEnabled());
        QTreeWidgetItem *root = w->tree()->topLevelItem(0);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("BANK"));
        QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("City Bank's"));
    }

    void newAccountSavedWithoutClosingTakesOpening()
    {
        QVERIFY(openWindow());
        enterName(QStringLiteral("petty cash"));
        w->typeBox()->setCurrentText(QStringLiteral("CASH"));
        mtest::focus(w->openingBox());
        w->openingBox()->setText(QStringLiteral("75.5"));
        // Saves with the focus still in the opening box, so the copy made on leaving it has not
        // happened. The save must itself take 75.5 as the closing balance.
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(accountRow(QStringLiteral("Petty Cash")).mid(1, 4),
                 (QVariantList{"CASH", util::isoDate(QDate::currentDate()), 75.5, 75.5}));
    }

    // For a stored account the closing balance is independent of the opening one: changing 100 to
    // 120 leaves 340 as it was, both in the box and in the row.
    void existingAccountKeepsItsClosingBalance()
    {
        addAccount(QStringLiteral("State Bank"), QStringLiteral("BANK"), 100, 340);
        QVERIFY(openWindow());
        // Typed in small letters, the name must still find "State Bank". The count at the end
        // shows that the save changed that row and added no second one.
        enterName(QStringLiteral("state bank"));
        QVERIFY(w->deleteEnabled());
        QCOMPARE(w->dateBox()->text(), QStringLiteral("01/04/2024"));
        QCOMPARE(w->closingBox()->text(), QStringLiteral("340.00"));
        mtest::focus(w->openingBox());
        w->openingBox()->setText(QStringLiteral("120"));
        mtest::focus(w->closingBox());
        QCOMPARE(w->closingBox()->text(), QStringLiteral("340.00"));
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(accountRow(QStringLiteral("State Bank")),
                 (QVariantList{"State Bank", "BANK", "2024-04-01", 120.0, 340.0, "old"}));
        QCOMPARE(env->db->count(QStringLiteral("accountheads")), 1);
    }

    void backToTheTypeBoxLooksUpAgain()
    {
        addAccount(QStringLiteral("State Bank"), QStringLiteral("BANK"), 100, 340);
        QVERIFY(openWindow());
        enterName(QStringLiteral("new head"));
        mtest::focus(w->openingBox());
        w->openingBox()->setText(QStringLiteral("50"));
        w->dateBox()->setText(QStringLiteral("01/01/2020"));
        // Coming back to the type box repeats the lookup and drops what was typed but not saved.
        // For a name not stored, that means an empty opening box and today's date.
        mtest::focus(w->typeBox());
        QCOMPARE(w->openingBox()->text(), QString());
        QCOMPARE(w->dateBox()->text(), util::dmy(QDate::currentDate()));
        // An existing account gets its stored values back.
        enterName(QStringLiteral("State Bank"));
        mtest::focus(w->openingBox());
        w->openingBox()->setText(QStringLiteral("1"));
        mtest::focus(w->typeBox());
        QCOMPARE(w->openingBox()->text(), QStringLiteral("100.00"));
    }

    void incompleteDateRefused()
    {
        QVERIFY(openWindow());
        enterName(QStringLiteral("rent"));
        // Wrong in two ways: the year has two digits, and February has no 31st. The refusal must
        // store nothing and put the focus on the date box.
        w->dateBox()->setText(QStringLiteral("31/02/20"));
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(env->msgs->texts(), QStringList{"Invalid Date. Please Verify"});
        QCOMPARE(env->msgs->shown[0].title, QStringLiteral("KELTO-TARVELHA"));
        QCOMPARE(QApplication::focusWidget(), w->dateBox());
        QCOMPARE(env->db->count(QStringLiteral("accountheads")), 0);
    }

    void incompleteDateRefusedWithTheRealBox()
    {
        QVERIFY(openWindow());
        enterName(QStringLiteral("rent"));
        w->dateBox()->setText(QStringLiteral("31/02/20"));
        fixture::RealMessageBoxes boxes;
        // The answer has to be arranged before the click, because the real message box holds up
        // cmdClick() until it is closed.
        fixture::answerNextBox(QMessageBox::Ok);
        w->cmdClick(MasterRecordForm::Save);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, QStringList{"Invalid Date. Please Verify"});
        QVERIFY(fixture::waitForFocus(w->dateBox()));
        // A real box hands the focus back when it closes. The wait lets late focus events arrive,
        // so the second check proves that the focus stays in the date box and did not just pass
        // through it.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), w->dateBox());
    }

    void treeGroupsByTypeAndLoadsAccounts()
    {
        // Added out of order on purpose: the tree must sort the types, and the accounts within
        // each type, by name.
        addAccount(QStringLiteral("State Bank"), QStringLiteral("BANK"), 100, 340);
        addAccount(QStringLiteral("Rent"), QStringLiteral("EXPENSE"), 0, 0);
        addAccount(QStringLiteral("Axis Bank"), QStringLiteral("BANK"), 5, 6);
        QVERIFY(openWindow());
        QTreeWidgetItem *root = w->tree()->topLevelItem(0);
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("BANK"));
        QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("Axis Bank"));
        QCOMPARE(root->child(0)->child(1)->text(0), QStringLiteral("State Bank"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral("EXPENSE"));

        // A type node loads nothing; an account node loads it and moves to the type box.
        w->setKeptNodeIndex(2);
        w->treeEnter();
        QVERIFY(!w->saveEnabled());
        w->setKeptNodeIndex(6); // root, BANK, Axis, State, EXPENSE, Rent
        w->treeEnter();
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("Rent"));
        QCOMPARE(w->typeBox()->currentText(), QStringLiteral("EXPENSE"));
        QCOMPARE(w->remarksBox()->toPlainText(), QStringLiteral("old"));
        QVERIFY(w->deleteEnabled());
    }

    void refreshKeepsNameTypeAndClosing()
    {
        // CASH differs from the BANK a new account starts with, so seeing it after Refresh proves
        // the type was kept and not reset.
        addAccount(QStringLiteral("State Bank"), QStringLiteral("CASH"), 100, 340);
        QVERIFY(openWindow());
        enterName(QStringLiteral("State Bank"));
        w->cmdClick(MasterRecordForm::Refresh);
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("State Bank"));
        QCOMPARE(w->typeBox()->currentText(), QStringLiteral("CASH"));
        QCOMPARE(w->closingBox()->text(), QStringLiteral("340.00"));
        QCOMPARE(w->openingBox()->text(), QString());
        QCOMPARE(w->remarksBox()->toPlainText(), QString());
        QVERIFY(!w->saveEnabled());
        QCOMPARE(QApplication::focusWidget(), w->nameBox());
    }
};

// Needs a full QApplication and a platform that can make a window active, since the tests depend
// on real focus changes.
QTEST_MAIN(TstAcntInfo)
#include "tst_acntinfo.moc"
