// Bank deposits, numbered petty expenses and the petty-cash list as the
// accounts staff drive them, and the report files these windows print.

#include <QDir>
#include <QFile>
#include <QtTest>

#include "accounts/accountscore.h"
#include "accounts/frmbank.h"
#include "accounts/petty_expenses_delete_frm.h"
#include "accounts/petty_expenses_frm.h"
#include "accounts/register_accounts.h"
#include "accounts/windowkit.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "report/report.h"

using namespace accounts;
using namespace accountstest;

// Drives the windows through their buttons and boxes, then compares stored rows, message texts and
// recorded report runs with what is expected. Window types are registered once; init() then gives
// every test, and every data row of a test, a new database and message script, which cleanup()
// takes down, so no test relies on rows left by another. Frmbank serves both numbered books,
// opened under two names, so a rule checked on one often matters to the other. Two tests go below
// the windows: one calls updateNumbered() directly, the other runs the report files through
// ReportControl.
class tst_bankpetty : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    // Stands in for the message boxes: it keeps the texts shown and replies from a queue of
    // answers. With nothing queued, a question is answered so that the action goes ahead, as the
    // update tests rely on.
    std::unique_ptr<ui::ScriptedMessages> m_msgs;

    // Add, then the entry's boxes as a user types them; the remarks box left last.
    static void typeEntry(Frmbank *w, const QString &id, const QString &name, const QString &amount,
                          const QString &remarks = "by cash")
    {
        // Add comes first because it fills the number box and moves the focus to the date.
        w->Cmdadd()->click();
        enterText(w->medt(), "05/03/2024");
        enterText(w->Combo1(), id);
        // The focus is placed by hand, as entering an id can fill the name and move on; the typed
        // name has to land in this box either way.
        w->Text(2)->setFocus();
        enterText(w->Text(2), name);
        enterText(w->Text(3), amount);
        enterText(w->Text(4), remarks);
    }

private Q_SLOTS:
    void initTestCase() { registerWindows(); }
    void init()
    {
        // Qt Test calls init() before each test function and again for each data row, so numbering
        // starts from empty tables every time.
        m_db = std::make_unique<fixture::TempDatabase>();
        m_msgs = std::make_unique<ui::ScriptedMessages>();
        session::userName() = "clerk";
        // PHARMA_SOURCE_DIR has to be a string literal, since the compiler joins it to "/rpt/".
        // The copies keep their names, so a report is still found by its plain file name.
        for (const char *name : {"pettyexpensesnew.rpt", "PettyExpenceReport.rpt", "petty_expenses.rpt", "bankdetail.rpt",
                                 "paymentreport.rpt"})
            QFile::copy(QString(PHARMA_SOURCE_DIR "/rpt/") + name, QDir(m_db->folder()).filePath(name));
    }
    void cleanup()
    {
        // Windows go first, while the database and messages they use still exist. Windows closed
        // through deleteLater() would otherwise wait for an event loop, so the pending deletions
        // are carried out here, before the two resets below.
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_msgs.reset();
        m_db.reset();
    }

    void bankDepositAddedAndNumbered()
    {
        auto *w = open<Frmbank>("Frmbank");
        QCOMPARE(w->windowTitle(), QString("Bank Details"));
        // A freshly opened window has nothing to save or update, and the number can't be typed
        // until Show is used.
        QVERIFY(!w->Text(1)->isEnabled() && !w->cmdsave()->isEnabled() && !w->cmdupdate()->isEnabled());
        // The print button exists only when the form is opened as Frmpettyexp; the bank form
        // returns null, so callers must not use it there.
        QVERIFY(!w->Command1());
        QCOMPARE(w->medt()->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(focused(), w->Cmdadd());
        w->Cmdadd()->click();
        QCOMPARE(w->Text(1)->text(), QString("1"));
        QCOMPARE(focused(), w->medt());
        // Written behind the open window, after Add has already shown 1. The next Add must read
        // the table again: the highest number is 12, so it gives 13.
        m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, mtd) "
                   "values (12, '2024-03-01', 'Sbi01', 'STATE BANK', 10, 20240301)");
        // Stray spaces and lower case are deliberate: the id is stored trimmed with its case kept,
        // the name trimmed and in capitals.
        typeEntry(w, "  Sbi01 ", " state bank ", "1500");
        // A stored id fills the bank name.
        QCOMPARE(focused(), w->cmdsave());
        QVERIFY(w->cmdsave()->isEnabled());
        QCOMPARE(w->Text(1)->text(), QString("13"));
        // The id was stored after the window opened, so finding it at index 0 shows that the list
        // was refilled since.
        QCOMPARE(w->Combo1()->findText("Sbi01"), 0);
        w->cmdsave()->click();
        QCOMPARE(m_msgs->texts(), QStringList({"RECORD SAVED"}));
        QSqlQuery q = db::exec("select sno, edate, bankid, bankname, totamt, remarks, mtd from bankmast where sno = 13");
        QVERIFY(q.next());
        // The last value is the date as one number, year * 10000 + month * 100 + day: 5 March 2024
        // gives 20240305.
        const QVariantList expected{13, "2024-03-05", "Sbi01", "STATE BANK", 1500, "by cash", 20240305};
        // Compared as strings, so that an integer here and a real or text column from the database
        // still match.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        // Saving empties the number and disables Save, which prevents a second click from storing
        // the entry twice; the date stays for the next entry of the same day.
        QVERIFY(!w->cmdsave()->isEnabled());
        QCOMPARE(w->Text(1)->text(), QString());
        QCOMPARE(w->medt()->displayText(), QString("05/03/2024"));
        // A further entry without Add takes the next number, not 0.
        enterText(w->Combo1(), "Hdfc");
        enterText(w->Text(2), "hdfc bank");
        enterText(w->Text(3), "abc");
        // click() does nothing on a disabled button, so leaving the remarks box has to enable Save
        // again even though Add was not used.
        enterText(w->Text(4), "");
        w->cmdsave()->click();
        QCOMPARE(m_db->scalar("select totamt from bankmast where sno = 14").toDouble(), 0.0);
        QCOMPARE(m_db->count("bankmast", "sno = 0"), 0);
    }

    void requiredBoxesAndDates()
    {
        auto *w = open<Frmbank>("Frmbank");
        // Leaves the id empty but everything else filled, so that the save can be stopped by that
        // box alone.
        typeEntry(w, "", "x", "5");
        w->cmdsave()->click();
        QCOMPARE(focused(), w->Combo1());
        w->Combo1()->setEditText("id");
        w->Text(2)->setFocus();
        w->Text(3)->clear();
        w->cmdsave()->click();
        QCOMPARE(focused(), w->Text(3));
        // An empty box is pointed out by moving the focus to it, without a message; only the bad
        // date below brings one.
        QVERIFY(m_msgs->shown.isEmpty());
        w->Text(3)->setText("5");
        // This is the date box's mask with no digits typed, so it is not an empty string and has
        // to be refused as a date.
        w->medt()->setText("  /  /    ");
        w->cmdsave()->click();
        QCOMPARE(m_msgs->texts(), QStringList({"Invalid date"}));
        QCOMPARE(m_db->count("bankmast"), 0);
    }

    void recallAndUpdate()
    {
        m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, remarks, mtd) "
                   "values (4, '2024-03-01', 'Sbi01', 'STATE BANK', 250.5, 'fd', 20240301)");
        auto *w = open<Frmbank>("Frmbank");
        w->cmsahow()->click();
        QVERIFY(w->Text(1)->isEnabled());
        QCOMPARE(focused(), w->Text(1));
        // Enter on an empty number neither looks anything up nor lets the user leave the box.
        enterText(w->Text(1), "");
        QCOMPARE(focused(), w->Text(1));
        enterText(w->Text(1), "9");
        QCOMPARE(m_msgs->texts(), QStringList({"Please enter correct Sno"}));
        QCOMPARE(w->Text(1)->text(), QString());
        // A number with trailing letters must not be read as 4, which is stored; it gets its own
        // message, different from the one for an unknown number.
        enterText(w->Text(1), "4x");
        QCOMPARE(m_msgs->lastText(), QString("Not matched"));
        enterText(w->Text(1), "4");
        QCOMPARE(w->medt()->displayText(), QString("01/03/2024"));
        QCOMPARE(w->Combo1()->currentText(), QString("Sbi01"));
        QCOMPARE(w->Text(2)->text(), QString("STATE BANK"));
        QCOMPARE(w->Text(3)->text(), QString("250.5"));
        // An update stopped by an empty box keeps the stored entry.
        w->Text(2)->clear();
        enterText(w->Text(4), "fd renewed");
        // After a recall the last box leads to Update; after Add it leads to Save.
        QCOMPARE(focused(), w->cmdupdate());
        w->cmdupdate()->click();
        QCOMPARE(focused(), w->Text(2));
        QCOMPARE(m_db->scalar("select bankname from bankmast where sno = 4").toString(), QString("STATE BANK"));
        w->Text(2)->setText("sbi");
        // Clears the texts so that the next comparison covers this click only.
        m_msgs->clear();
        w->cmdupdate()->click();
        QCOMPARE(m_msgs->texts(), QStringList({"ARE YOU SURE YOU WANT TO UPDATE THE RECORD ?", "RECORD SAVED"}));
        QCOMPARE(m_db->count("bankmast", "sno = 4"), 1);
        QCOMPARE(m_db->scalar("select bankname from bankmast where sno = 4").toString(), QString("SBI"));
        QCOMPARE(m_db->scalar("select remarks from bankmast where sno = 4").toString(), QString("fd renewed"));
        QVERIFY(w->Text(1)->isEnabled());
        m_msgs->clear();
        // The first update emptied the number box, so this one has nothing to act on. The question
        // is asked before the number is checked, hence two messages.
        w->cmdupdate()->click();
        QCOMPARE(m_msgs->texts(), QStringList({"ARE YOU SURE YOU WANT TO UPDATE THE RECORD ?", "PLEASE Enter the Sno"}));
        // clear() drops the texts shown but not the queued answer: the No given here still reaches
        // the question, and the update ends there without asking for a number.
        m_msgs->answer({ui::Answer::No});
        m_msgs->clear();
        w->cmdupdate()->click();
        QCOMPARE(m_msgs->texts(), QStringList({"ARE YOU SURE YOU WANT TO UPDATE THE RECORD ?"}));
    }

    // Update rewrites only the entry recalled with Show: after Add, the
    // number in the box may meanwhile hold another workstation's entry.
    void updateActsOnlyOnRecalledEntry_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("idCol");
        QTest::addColumn<QString>("nameCol");
        // The same form and steps run against both books; only the table and its id and name
        // columns differ.
        QTest::newRow("bank") << "Frmbank" << "bankmast" << "bankid" << "bankname";
        QTest::newRow("petty") << "Frmpettyexp" << "pettyexp" << "paidto" << "narration";
    }
    void updateActsOnlyOnRecalledEntry()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, idCol);
        QFETCH(QString, nameCol);
        // Table and column names go in through arg() because a bound parameter can stand only for
        // a value; the four question marks take number, id, name and amount.
        const QString insert = QString("insert into %1 (sno, edate, %2, %3, totamt, remarks, mtd) "
                                       "values (?, '2024-03-01', ?, ?, ?, 'r', 20240301)")
                                   .arg(table, idCol, nameCol);
        m_db->exec(insert, {4, "Id4", "FOURTH", 40});
        auto *w = open<Frmbank>(window);
        // Show and a recall make Update available.
        w->cmsahow()->click();
        enterText(w->Text(1), "4");
        enterText(w->Text(4), "recalled");
        QVERIFY(w->cmdupdate()->isEnabled());
        w->cmdupdate()->click();
        QCOMPARE(m_db->scalar(QString("select remarks from %1 where sno = 4").arg(table)).toString(),
                 QString("recalled"));
        // Add shows 5; another workstation saves its own 5 meanwhile.
        w->Cmdadd()->click();
        QCOMPARE(w->Text(1)->text(), QString("5"));
        m_db->exec(insert, {5, "Other", "OTHER DESK", 99});
        enterText(w->medt(), "05/03/2024");
        enterText(w->Combo1(), "Mine");
        w->Text(2)->setFocus();
        enterText(w->Text(2), "my entry");
        enterText(w->Text(3), "12");
        enterText(w->Text(4), "new");
        QVERIFY(w->cmdupdate()->isEnabled()); // it stays enabled once enabled
        m_msgs->clear();
        w->cmdupdate()->click();
        QCOMPARE(m_msgs->texts(), QStringList({"ARE YOU SURE YOU WANT TO UPDATE THE RECORD ?",
                                               "Please Show the entry to Update. A new entry is written with Save"}));
        // The refusal must leave exactly the other desk's row: neither a second number 5 nor its
        // name replaced by MY ENTRY.
        QCOMPARE(m_db->count(table, "sno = 5"), 1);
        QCOMPARE(m_db->scalar(QString("select %1 from %2 where sno = 5").arg(nameCol, table)).toString(),
                 QString("OTHER DESK"));
        // The typed entry is still there, to be saved.
        QCOMPARE(w->Text(2)->text(), QString("my entry"));
        QCOMPARE(w->Combo1()->currentText(), QString("Mine"));
    }

    // The core never adds an entry through an update.
    void updateNeedsAStoredEntry()
    {
        // The fields are number, date, id, name, amount and remarks. All are well formed, so the
        // refusal can only come from number 7 not being in the empty table.
        NumberedEntry e{"7", "05/03/2024", "Id", "NAME", "10", "x"};
        const SaveResult r = updateNumbered(NumberedBook::bank(), e);
        QCOMPARE(int(r.status), int(SaveResult::Refused));
        QCOMPARE(r.text, QString("Please enter correct Sno"));
        QCOMPARE(m_db->count("bankmast"), 0);
    }

    void pettyExpenseIsFormattedAndPrinted()
    {
        // Must exist before anything is printed, as it collects the runs that the checks below
        // read.
        report::RecordedRuns runs;
        auto *w = open<Frmbank>("Frmpettyexp");
        QCOMPARE(w->windowTitle(), QString("Petty Expenses"));
        QVERIFY(w->Command1()->isEnabled());
        typeEntry(w, "Ram", "tea for staff", "5");
        // The petty window rewrites the amount with two decimals, 5 to 5.00, whereas the bank
        // window shows a stored 250.5 unchanged.
        QCOMPARE(w->Text(3)->text(), QString("5.00"));
        w->cmdsave()->click();
        QCOMPARE(m_db->scalar("select narration from pettyexp where sno = 1").toString(), QString("TEA FOR STAFF"));
        m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, mtd) "
                   "values (7, '2024-03-06', 'Shop', 'PAPER', 40, 20240306)");
        // Printing goes by the number in the box, not by the entry last saved: two entries are
        // stored, 1 and 7, and only 7 may reach the report.
        w->Text(1)->setText("7");
        w->Command1()->click();
        QCOMPARE(runs.runs.size(), 1);
        QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
        QCOMPARE(runs.runs[0].selectionFormula, QString("{pettyexp.sno} = 7"));
        // The value is a whole assignment to bdate; its quoted part becomes the title of the
        // printed document, as checked below.
        QCOMPARE(runs.runs[0].formulas.value(3003), QString("bdate ='Pettey expenses sno 7'"));
        QCOMPARE(runs.runs[0].windowState, int(report::Maximised));
        QCOMPARE(runs.runs[0].document.rows.size(), 1);
        QCOMPARE(runs.runs[0].document.title, QString("Pettey expenses sno 7"));
        // A recall shows the amount formatted.
        w->cmsahow()->click();
        enterText(w->Text(1), "7");
        QCOMPARE(w->Text(3)->text(), QString("40.00"));
        // No number, no print.
        w->Text(1)->clear();
        w->Command1()->click();
        QCOMPARE(m_msgs->lastText(), QString("PLEASE Enter the Sno"));
        QCOMPARE(runs.runs.size(), 1);
    }

    void pettyCashEntry()
    {
        report::RecordedRuns runs;
        m_db->exec("insert into paid_to_table (paid_to) values ('Ram')");
        // An old payment that must stay out of today's print. Its payee is not in paid_to_table,
        // so it must not appear in the list either.
        m_db->exec("insert into petty_expenses (p_paid_to, p_description, p_amount, p_date, p_time) "
                   "values ('Old', 'x', 9, '2020-01-01', '10:00:00 AM')");
        auto *w = open<petty_expenses_frm>("petty_expenses_frm");
        QCOMPARE(w->windowTitle(), QString("Petty expenses"));
        QCOMPARE(w->size(), QSize(ui::twips(4500), ui::twips(3150)));
        QCOMPARE(focused(), w->Combo1());
        QCOMPARE(w->Combo1()->count(), 1);
        QCOMPARE(w->Combo1()->currentText(), QString());
        enter(w->Combo1());
        QCOMPARE(focused(), w->Combo1());
        // Entering an unknown payee stores it; entering it a second time must not add a duplicate.
        enterText(w->Combo1(), "Auto Driver");
        enterText(w->Combo1(), "Auto Driver");
        QCOMPARE(m_db->count("paid_to_table", "paid_to = 'Auto Driver'"), 1);
        // Zero, empty, non-numeric and negative amounts are all refused with the same message, so
        // only an amount above zero can be saved.
        for (const char *amount : {"0", "", "abc", "-5"}) {
            w->Text2()->setText(amount);
            w->Text1()->setText("fare");
            w->Command(1)->click();
            QCOMPARE(m_msgs->lastText(), QString("Provide all data"));
        }
        w->Text2()->setText("45");
        w->Text1()->setText("  ");
        w->Command(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Provide all data"));
        // Only the old payment from the start is there: none of the five refused attempts wrote a
        // row.
        QCOMPARE(m_db->count("petty_expenses"), 1);
        w->Combo1()->setEditText("Auto Driver");
        w->Text1()->setText("fare");
        w->Command(1)->click();
        QCOMPARE(m_msgs->lastText(), QString("Data saved"));
        QSqlQuery q = db::exec("select p_paid_to, p_description, p_amount, p_date from petty_expenses where id > 1");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Auto Driver"));
        QCOMPARE(q.value(2).toDouble(), 45.0);
        QCOMPARE(q.value(3).toString(), util::isoDate(QDate::currentDate()));
        // Returning to the payee box empties it.
        w->Text1()->setFocus();
        w->Combo1()->setFocus();
        QCOMPARE(w->Combo1()->currentText(), QString());
        QCOMPARE(w->Combo1()->count(), 2);
        // Print shows today's payments only.
        w->Command(3)->click();
        QCOMPARE(runs.runs.size(), 1);
        QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
        const QString today = QDate::currentDate().toString("yyyy,MM,dd");
        // Both %1 markers are replaced by the one argument, giving a range that starts and ends
        // today.
        QCOMPARE(runs.runs[0].selectionFormula,
                 QString("{petty_expenses.p_date} in Date(%1) to Date(%1)").arg(today));
        QCOMPARE(runs.runs[0].document.rows.size(), 1);
    }

    void pettyCashRemoval()
    {
        report::RecordedRuns runs;
        // One payment falls on the last day of the range chosen below and one on the day after,
        // which tests that the end date is included and nothing beyond it.
        m_db->exec("insert into petty_expenses (p_paid_to, p_description, p_amount, p_date, p_time) values "
                   "('Ram', 'tea', 5, '2024-03-05', '10:15:00 AM'), ('Ram', 'tea', 6, '2024-03-06', '10:15:00 AM')");
        auto *w = open<petty_expenses_delete_frm>("petty_expenses_delete_frm");
        QCOMPARE(w->windowTitle(), QString("Petty expenses_delete"));
        QCOMPARE(w->DTPicker(1)->date(), QDate::currentDate());
        QCOMPARE(w->DTPicker(2)->date(), QDate::currentDate());
        w->DTPicker(1)->setDate(QDate(2024, 3, 1));
        w->DTPicker(2)->setDate(QDate(2024, 3, 5));
        w->Command(5)->click();
        QCOMPARE(runs.runs.size(), 1);
        QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
        QCOMPARE(runs.runs[0].selectionFormula, QString("{petty_expenses.p_date}in Date(2024,03,01) to Date(2024,03,05)"));
        QCOMPARE(runs.runs[0].windowState, int(report::Normal));
        QCOMPARE(runs.runs[0].document.rows.size(), 1);
        const QString hardCopy = "Have you taken a hard copy of the expenses. Click 'Yes' to delete";
        // Answers are used in order. The first click takes No and stops after one question; the
        // second takes Yes, then No at the final question. That makes three texts and no deletion.
        m_msgs->answer({ui::Answer::No, ui::Answer::Yes, ui::Answer::No});
        w->Command(6)->click();
        w->Command(6)->click();
        QCOMPARE(m_msgs->texts(), QStringList({hardCopy, hardCopy, "Are you sure?"}));
        QCOMPARE(m_db->count("petty_expenses"), 2);
        m_msgs->clear();
        // The queue is now used up, so both questions are accepted and the deletion runs.
        w->Command(6)->click();
        QCOMPARE(m_msgs->texts(), QStringList({hardCopy, "Are you sure?"}));
        // The printed range goes; a later day's payment stays.
        QCOMPARE(m_db->count("petty_expenses"), 1);
        QCOMPARE(m_db->scalar("select p_date from petty_expenses").toString(), QString("2024-03-06"));
    }

    // The report files of the bank, payment and petty-expense reports read
    // the fields the requests name.
    void reportFilesRun_data()
    {
        // The row counts follow from the two rows per table inserted in reportFilesRun(). For
        // bankmast, 5 March and 5 April against a March selection leave 1.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");
        QTest::newRow("bank details") << "bankdetail.rpt"
                                      << "{bankmast.edate} in Date(2024,03,01) to Date(2024,03,31)"
                                      << "bdate ='Bank Details Between 01/03/2024 and 31/03/2024'" << 1;
        // An empty selection filters nothing, so both payments are printed.
        QTest::newRow("payments") << "paymentreport.rpt" << "" << "" << 2;
        // There is no space between the closing brace and "in", as in the formula the removal
        // window sends; the selection must be understood with or without it.
        QTest::newRow("petty expenses between dates") << "pettyexpensesnew.rpt"
                                                      << "{pettyexp.edate}in Date(2024,03,01) to Date(2024,03,05)"
                                                      << "" << 1;
        // The same report file with the other way of writing a range, comparisons against dates
        // between # signs. Both 5 and 20 March lie within it, hence 2 rows.
        QTest::newRow("petty expenses listing") << "pettyexpensesnew.rpt"
                                                << "{pettyexp.edate} >= #2024-03-01#  And {pettyexp.edate} <= #2024-03-31#"
                                                << "Bdate = 'Reports between 01/03/2024  and 31/03/2024'" << 2;
        QTest::newRow("petty-cash list") << "PettyExpenceReport.rpt"
                                         << "{petty_expenses.p_date} in Date(2024,03,05) to Date(2024,03,05)" << "" << 1;
    }
    void reportFilesRun()
    {
        QFETCH(QString, file);
        QFETCH(QString, selection);
        QFETCH(QString, title);
        QFETCH(int, rows);
        // All four tables are filled for every data row, so a report reading the wrong table would
        // still find rows; the selection and count tell them apart.
        m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, mtd) values "
                   "(1, '2024-03-05', 'S', 'SBI', 10, 20240305), (2, '2024-04-05', 'S', 'SBI', 20, 20240405)");
        m_db->exec("insert into payments (voucherno, paydate, supname, PurchaseBill, amount, mtd) values "
                   "(1, '2024-03-05', 'XYZ', 1, 10, 20240305), (2, '2024-03-06', 'ABC', 2, 20, 20240306)");
        m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, mtd) values "
                   "(1, '2024-03-05', 'Ram', 'TEA', 5, 20240305), (2, '2024-03-20', 'Ram', 'PAPER', 6, 20240320)");
        m_db->exec("insert into petty_expenses (p_paid_to, p_description, p_amount, p_date, p_time) values "
                   "('Ram', 'tea', 5, '2024-03-05', '10:15:00 AM'), ('Ram', 'tea', 5, '2024-03-06', '10:15:00 AM')");
        report::RecordedRuns runs;
        report::ReportControl cr;
        cr.setReportFileName(report::reportPath(file));
        cr.setSelectionFormula(selection);
        // The title formula is set only where the data row has one; the other reports have to run
        // without it.
        if (!title.isEmpty())
            cr.setFormula(3003, title);
        QVERIFY(cr.run());
        QCOMPARE(runs.runs.size(), 1);
        QCOMPARE(runs.runs[0].document.rows.size(), rows);
        // Rendering to text goes one step past counting rows: the laid-out document must give some
        // output.
        QVERIFY(!report::renderText(runs.runs[0].document).isEmpty());
    }
};

// Supplies main(), which creates the application object and runs the private slots. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(tst_bankpetty)
#include "tst_bankpetty.moc"
