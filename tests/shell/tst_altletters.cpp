// The command buttons of every window (its array `cmd`, or its buttons
// named cmd and the command otherwise, and its PRINT and SHOW beside them), found by
// walking the windows as the forms kit knows them, carry the Alt letters of
// their captions: REFRESH R, SAVE S, DELETE D, EXIT E, SHOW H, UPDATE U,
// PRINT P. A button that lacks its letter leaves Alt+S to the box that has
// the focus.

#include <QKeySequence>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "fixture/fixture.h"
#include "fixture/windowwalk.h"
#include "platform/forms.h"

namespace {

// The command captions and their letters.
const QList<std::pair<QString, QChar>> kLetters = {
    {QStringLiteral("REFRESH"), QLatin1Char('R')}, {QStringLiteral("SAVE"), QLatin1Char('S')},
    {QStringLiteral("DELETE"), QLatin1Char('D')},  {QStringLiteral("EXIT"), QLatin1Char('E')},
    {QStringLiteral("SHOW"), QLatin1Char('H')},    {QStringLiteral("UPDATE"), QLatin1Char('U')},
    {QStringLiteral("PRINT"), QLatin1Char('P')},
};

// The windows whose commands form the array `cmd`, each with its four
// first: the masters, the purchase bills, the sale, the purchase return and
// the receipt and payment vouchers.
const QStringList kCmdWindows = {"customer", "supplier", "product",  "ACNTINFO", "purchbill",
                                 "purchbill2", "purbill3", "allsales", "purchret", "receipt",
                                 "payments", "Frmmoneyreceipt"};

// A command button as the walk finds it.
struct Command {
    QString window;
    QString name;
    QString caption;
};

// The windows whose four commands have names of their own, with them in
// the order REFRESH, SAVE, DELETE, EXIT.
const QList<std::pair<QString, QStringList>> kNamedCommands = {
    {QStringLiteral("frmNewSalesReturn"), {"cmdRefresh", "cmdsave", "cmdDelete", "cmdExit"}},
};

// Every command button of every window (its array `cmd`, its buttons named
// cmd and the command, its PRINT and SHOW), whose caption, without its letter mark, is
// one of the commands.
QList<Command> walkCommands()
{
    static const QRegularExpression commandName(QStringLiteral("^cmd(_\\d+|refresh|save|delete|exit|show|update|print)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    QList<Command> out;
    fixture::walkWindows([&](const QString &window, ui::Form *w) {
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (!commandName.match(b->objectName()).hasMatch())
                continue;
            const QString bare = QString(b->text()).remove(QLatin1Char('&'));
            for (const auto &[word, letter] : kLetters)
                if (bare == word)
                    out.append({window, b->objectName(), b->text()});
        }
    });
    return out;
}

} // namespace

class tst_altletters : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

private Q_SLOTS:
    void initTestCase() { m_db = fixture::everyWindowOpens(); }
    void cleanupTestCase() { m_db.reset(); }

    void everyCommandHasItsLetter_data()
    {
        QTest::addColumn<QString>("caption");
        for (const Command &c : walkCommands())
            QTest::addRow("%s %s", qPrintable(c.window), qPrintable(c.name)) << c.caption;
    }
    void everyCommandHasItsLetter()
    {
        QFETCH(QString, caption);
        const QString bare = QString(caption).remove(QLatin1Char('&'));
        for (const auto &[word, letter] : kLetters)
            if (bare == word)
                QCOMPARE(QKeySequence::mnemonic(caption).toString(), QKeySequence(Qt::ALT | letter.unicode()).toString());
    }

    // The walk reaches the command array of each window that has one:
    // REFRESH, SAVE, DELETE and EXIT as cmd 0 to 3, or as the window names
    // them.
    void theWalkFindsEveryCommandArray()
    {
        const QList<Command> found = walkCommands();
        QList<std::pair<QString, QStringList>> windows = kNamedCommands;
        for (const QString &window : kCmdWindows)
            windows.append({window, {"cmd_0", "cmd_1", "cmd_2", "cmd_3"}});
        for (const auto &[window, names] : windows)
            for (int i = 0; i < 4; ++i) {
                const QString &name = names[i];
                const bool there = std::any_of(found.cbegin(), found.cend(), [&](const Command &c) {
                    return c.window == window && c.name == name
                           && QString(c.caption).remove(QLatin1Char('&')) == kLetters[i].first;
                });
                QVERIFY2(there, qPrintable(window + QLatin1Char(' ') + name));
            }
    }
};

QTEST_MAIN(tst_altletters)
#include "tst_altletters.moc"
