// The report control: report files, selection, title entries, print file and
// print program, errors, preview and PDF.

#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "platform/session.h"
#include "tst_reportfiles.h"

#include <QApplication>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Records whether the hourglass was up when each message was shown.
class CursorAtMessages : public ui::ScriptedMessages {
public:
    // The cursor is noted before the call is passed on, so each entry tells how things stood when
    // the message came up. The answer is the one scripted in the base class.
    ui::Answer show(const QString &text, const QString &title, ui::Icon icon, ui::Buttons buttons) override
    {
        // overrideCursor() is null when no override cursor is set, so any override counts here,
        // whatever its shape.
        hourglass << (QApplication::overrideCursor() != nullptr);
        return ui::ScriptedMessages::show(text, title, icon, buttons);
    }
    // One entry for each message, in the order shown. Comparing it with a list of one false
    // therefore checks two things: a single message came, and the cursor was gone by then.
    QList<bool> hourglass;
};

// A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test goes on.
// An older file of the name is truncated, and the bytes are on disk when f goes out of scope, so a
// report may be read straight after the call.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives a null string, which compares equal to an empty one. A test
// that must tell a missing file from an empty one asks QFile::exists() instead.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The medicine codes of a report's rows, built without a window; the error
// in their place when it cannot be built.
QStringList builtCodes(const QByteArray &file, const QString &name)
{
    // The parser and the builder share this one string. The document is not built when parsing
    // fails, so the text is that of the step that failed first.
    QString error;
    const auto def = report::parseDefinition(file, name, &error);
    const auto doc = def ? report::buildDocument(*def, QString(), {}, &error) : std::nullopt;
    if (!doc)
        return {QStringLiteral("error: ") + error};
    // The codes keep the order of the document's rows, so comparing the list checks the sorting as
    // well as the selection.
    QStringList codes;
    for (int r = 0; r < doc->rows.size(); ++r)
        codes << doc->value(r, QStringLiteral("product.medcode")).toString();
    return codes;
}

} // namespace

// Qt Test runs each private slot as a test. One whose name ends in _data supplies the rows for the
// slot of the same name, and init() and cleanup() run around every such row, so no row sees the
// database contents of another.
class tst_reportengine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void billToPrintFileThenPrintProgram();
    void failedPrintStartsNothing_data();
    void failedPrintStartsNothing();
    void selectionReachesTheRows_data();
    void selectionReachesTheRows();
    void dateRangesIncludeBothEnds_data();
    void dateRangesIncludeBothEnds();
    void textDatesComparedAsDates_data();
    void textDatesComparedAsDates();
    void propertiesStayUntilSetOrReset();
    void titleComesFromTheFormulaEntry();
    void scratchRowsReadInsideTheTransaction();
    void damagedReportFiles_data();
    void damagedReportFiles();
    void fileNameCaseAndBackslash();
    void pdfOfManyPages();
    void pdfMadeBesideTheNameAndRenamedOverIt_data();
    void pdfMadeBesideTheNameAndRenamedOverIt();
    void previewWindowOpensMaximised();
    void previewLaidOutAsTheRowsCome_data();
    void previewLaidOutAsTheRowsCome();
    void hourglassWhileTheReportRuns();
    void previewOfABigReportHasEveryRow_data();
    void previewOfABigReportHasEveryRow();
    void readingThatFailsOnTheWayIsAnError_data();
    void readingThatFailsOnTheWayIsAnError();
    void emptyValuesSortFirst();
    void caseFreeTestsInTheQuery_data();
    void caseFreeTestsInTheQuery();
    void rowsToComeAreWrittenWhileTheFirstPageShows_data();
    void rowsToComeAreWrittenWhileTheFirstPageShows();

private:
    // Owned by the fixture: made in init(), deleted and set to null in cleanup(). The helpers
    // below use it unchecked, so they may be called only between the two.
    fixture::TempDatabase *m_db = nullptr;
    // The path of a file in the test database's folder. Tests write reports here and then name
    // them through db::applicationFolder() or report::reportPath(), so they depend on those
    // leading to this same folder.
    QString rpt(const QString &name) const { return QDir(m_db->folder()).filePath(name); }
    // Each line is a medicine's name, its quantity and its rate, in that order.
    void addBill(int billno, const QString &supplier, const QList<std::tuple<QString, double, double>> &lines);
};

// The database comes first because rpt() takes its folder from it, and the report files can be
// written only after that.
void tst_reportengine::init()
{
    m_db = new fixture::TempDatabase;
    // These return references to state that outlives a test. Clearing them here as well covers a
    // test that set a name and stopped at a failed check before it could clear it.
    session::pharmacyName().clear();
    session::pharmacyAddress().clear();
    m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road, Kottayam"));
    // The three report files are written again for each test, so a test may replace or add files
    // without touching the next one's.
    writeFile(rpt(QStringLiteral("testbill.rpt")), kBill);
    writeFile(rpt(QStringLiteral("products.rpt")), kProducts);
    writeFile(rpt(QStringLiteral("scratch.rpt")), kScratch);
}

// Previews that a test left open, for instance by stopping at a failed check, go before the
// database does.
void tst_reportengine::cleanup()
{
    for (auto *w : report::openPreviews())
        delete w;
    delete m_db;
    m_db = nullptr;
}

void tst_reportengine::addBill(int billno, const QString &supplier, const QList<std::tuple<QString, double, double>> &lines)
{
    // The bill's net amount is the sum of quantity times rate: for 12 at 1.5 and 3 at 20.25 it is
    // 18 + 60.75 = 78.75, the figure the printed bill is checked for.
    double total = 0;
    for (const auto &l : lines)
        total += std::get<1>(l) * std::get<2>(l);
    // The day is stored twice, as ISO text in purdate and as the number 20241205 in mtd. A test
    // that changes purdate alone leaves mtd on the old day.
    m_db->exec(QStringLiteral("insert into purmain (billno, purdate, supname, ntotamt, mtd) values (?, '2024-12-05', ?, ?, 20241205)"),
               {billno, supplier, total});
    // The lines hang on the bill by its number alone, and the medicine is stored by name, so no
    // product row is needed for a bill to print.
    for (const auto &l : lines)
        m_db->exec(QStringLiteral("insert into purgrid (billno, medname, qty, rate, amount) values (?, ?, ?, ?, ?)"),
                   {billno, std::get<0>(l), std::get<1>(l), std::get<2>(l), std::get<1>(l) * std::get<2>(l)});
}

// Two bills are stored and one is selected, so the exact text compared below also shows that
// nothing of the other bill gets in. The second print then takes both, to check the page breaks.
void tst_reportengine::billToPrintFileThenPrintProgram()
{
    addBill(1, QStringLiteral("ALPHA DRUGS"), {{QStringLiteral("ASPIRIN"), 10, 2}});
    addBill(2, QStringLiteral("BETA PHARMA"), {{QStringLiteral("PARACETAMOL 500"), 12, 1.5}, {QStringLiteral("CROCIN"), 3, 20.25}});
    const QString printFile = QDir(m_db->folder()).filePath(QStringLiteral("dosprint.txt"));

    ui::ScriptedMessages msgs;
    // Stands ready before the print so that the start of the print program is recorded, and its
    // program and arguments can be read back afterwards.
    printing::RecordedLaunches launches;
    report::ReportControl cr1;
    cr1.setPrintFileName(printFile);
    // The path is joined with a backslash on purpose: the report has to be found with that
    // separator too.
    cr1.setReportFileName(db::applicationFolder() + QStringLiteral("\\testbill.rpt"));
    cr1.setSelectionFormula(QStringLiteral("{purmain.billno}=2"));
    QVERIFY(report::printThroughPrintFile(cr1));
    QVERIFY(msgs.shown.isEmpty());

    // The page is 48 characters wide. The rule, the right-justified date and the column heads all
    // end at that width.
    const QString rule(48, QLatin1Char('-'));
    // The head lines are centred with the odd space left over on the right: CITY PHARMACY has 13
    // letters, 35 columns are spare, and 17 of them stand in front. The date is today's, so it is
    // put together at run time, while the bill's own date is fixed.
    const QString expected = QStringLiteral("                 CITY PHARMACY\n"
                                            "              Main Road, Kottayam\n"
                                            "                 PURCHASE BILL\n")
                             + QStringLiteral("Date: %1").arg(util::dmy(QDate::currentDate())).rightJustified(48) + QLatin1Char('\n')
                             + rule + QLatin1Char('\n')
                             + QStringLiteral("Medicine                Qty      Rate     Amount\n") + rule + QLatin1Char('\n')
                             + QStringLiteral("Bill No 2  Date 05/12/2024  BETA PHARMA\n"
                                              "PARACETAMOL 500        12.0    1.5000      18.00\n"
                                              "CROCIN                  3.0   20.2500      60.75\n"
                                              "                                Total      78.75\n"
                                              "Net Amount: 78.75\n"
                                              "\n");
    // The whole file is compared, so a change in column widths, decimals or blank lines shows here
    // even if every figure is right.
    QCOMPARE(readFile(printFile), expected);
    QCOMPARE(launches.launches.size(), 1);
    // The program is looked for in the application folder and gets one argument, the full path of
    // the print file.
    QCOMPARE(launches.launches.first().program, QDir(db::applicationFolder()).filePath(QStringLiteral("prntyp")));
    QCOMPARE(launches.launches.first().arguments, QStringList{printFile});

    // Without a selection every bill prints, each on its own page.
    cr1.setSelectionFormula(QString());
    // The control still holds its print file and report names from the first print; only the
    // selection was changed.
    QVERIFY(report::printThroughPrintFile(cr1));
    const QString all = readFile(printFile);
    // One form feed for two bills: it stands between the pages, and none follows the last.
    QCOMPARE(all.count(QLatin1Char('\f')), 1);
    // Bill 1 holds ASPIRIN and bill 2 CROCIN, so their places on either side of the form feed show
    // that each bill has its own page and that they come in order.
    QVERIFY(all.indexOf(QStringLiteral("ASPIRIN")) < all.indexOf(QLatin1Char('\f')));
    QVERIFY(all.indexOf(QStringLiteral("CROCIN")) > all.indexOf(QLatin1Char('\f')));
    // Two also shows that the file was written anew: added to the first print's text, the name
    // would stand there three times.
    QCOMPARE(all.count(QStringLiteral("CITY PHARMACY")), 2); // the head again on the second page
}

// One row fails before any report is read, the other only when the formula meets the report's
// fields.
void tst_reportengine::failedPrintStartsNothing_data()
{
    // The column names must match the QFETCH names in the test, in spelling and in type. The last
    // one holds a part of the message, not the whole of it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing report file") << QStringLiteral("Purchasebill.rpt") << QStringLiteral("{purmain.billno}=2")
                                         << QStringLiteral("Purchasebill.rpt");
    QTest::newRow("formula the report rejects") << QStringLiteral("testbill.rpt") << QStringLiteral("{purmain.nothere}=2")
                                                << QStringLiteral("no field {purmain.nothere}");
}

// Whatever the cause, a failed print shows one message and leaves nothing else behind: no program
// started and no print file.
void tst_reportengine::failedPrintStartsNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, formula);
    QFETCH(QString, says);
    const QString printFile = QDir(m_db->folder()).filePath(QStringLiteral("dosprint.txt"));
    ui::ScriptedMessages msgs;
    printing::RecordedLaunches launches;
    report::ReportControl cr1;
    cr1.setPrintFileName(printFile);
    // A path is made for the missing report as well, so the failure comes from the print itself
    // and its message can name the file.
    cr1.setReportFileName(report::reportPath(file));
    cr1.setSelectionFormula(formula);
    QVERIFY(!report::printThroughPrintFile(cr1));
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.first().title, QStringLiteral("ERROR"));
    QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
    QVERIFY2(msgs.shown.first().text.contains(says), qPrintable(msgs.shown.first().text));
    QVERIFY(launches.launches.isEmpty());
    // Not even an empty file may stay, since a print program started later would take it for a
    // finished report.
    QVERIFY(!QFile::exists(printFile));
}

// The levels of the four medicines are 5, 10, 30 and 40 in the order of their codes; the expected
// codes follow from these.
void tst_reportengine::selectionReachesTheRows_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("all") << QString() << QStringList{"A1", "B2", "C3", "D4"};
    QTest::newRow("text compares without case") << QStringLiteral("{product.medname} = 'paracetamol'") << QStringList{"A1"};
    // A doubled quote inside a formula's text stands for one quote, so this asks for D'SOUZA BALM.
    QTest::newRow("quote inside a name") << QStringLiteral("{product.medname} = 'D''SOUZA BALM'") << QStringList{"C3"};
    // With the doubled quotes read as single ones, the whole of X' OR '1'='1 is one name to look
    // for. No medicine has it, so no row comes; read as a condition, it would have brought all
    // four.
    QTest::newRow("injection finds nothing") << QStringLiteral("{product.medname} = 'X'' OR ''1''=''1'") << QStringList{};
    // The first test leaves 10, 30 and 40, and the second drops 30. The "not" applies to the whole
    // comparison after it, not to the field alone.
    QTest::newRow("numbers") << QStringLiteral("{product.rlvl} >= 10 and not {product.rlvl} = 30") << QStringList{"B2", "D4"};
    // The small c3 finds C3, as texts compare without case, and both medicines are under 100 with
    // levels of 5 and 30.
    QTest::newRow("or with parentheses") << QStringLiteral("({product.medcode} = 'A1' or {product.medcode} = 'c3') and {product.rlvl} < 100")
                                         << QStringList{"A1", "C3"};
}

void tst_reportengine::selectionReachesTheRows()
{
    QFETCH(QString, formula);
    QFETCH(QStringList, codes);
    m_db->addProduct(QStringLiteral("A1"), QStringLiteral("PARACETAMOL"), 5);
    m_db->addProduct(QStringLiteral("B2"), QStringLiteral("ASPIRIN"), 10);
    m_db->addProduct(QStringLiteral("C3"), QStringLiteral("D'SOUZA BALM"), 30);
    m_db->addProduct(QStringLiteral("D4"), QStringLiteral("ZINC"), 40);
    // Has to exist before the run: the finished document is read back from it, not from the
    // control.
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("products")));
    cr.setSelectionFormula(formula);
    QVERIFY2(cr.run(), qPrintable(cr.lastError()));
    QStringList got;
    // A reference into the recorder's list, good as long as no further run is added to it.
    const report::Document &doc = runs.runs.last().document;
    for (int r = 0; r < doc.rows.size(); ++r)
        got << doc.value(r, QStringLiteral("product.medcode")).toString();
    // Order counts in this comparison, so the report's sorting is checked along with the
    // selection.
    QCOMPARE(got, codes);
    // A formula may choose rows but not change them: all four medicines are still in the table.
    QCOMPARE(m_db->count(QStringLiteral("product")), 4);
}

// Bills 1 to 5 are dated 30 November, 1 December, 5 December, 5 December at 18:30 and 6 December.
void tst_reportengine::dateRangesIncludeBothEnds_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QList<int>>("bills");
    // The word "in" follows the closing brace without a space, and the formula must be read all
    // the same. Bill 4 belongs to the range although its time lies past the midnight that begins
    // the last day.
    QTest::newRow("Date() range") << QStringLiteral("{purmain.purdate}in Date(2024,12,01) to Date(2024,12,05)") << QList<int>{2, 3, 4};
    QTest::newRow("# range") << QStringLiteral("{purmain.purdate} >= #2024-12-01# And {purmain.purdate} <= #2024-12-05#")
                             << QList<int>{2, 3, 4};
    // Equality means the whole day, so the bill with 18:30 is found beside the one without a time.
    QTest::newRow("one day") << QStringLiteral("{purmain.purdate} = #2024-12-05#") << QList<int>{3, 4};
    // Bill 4 is not after the 5th, though its text "2024-12-05 18:30:00" sorts after "2024-12-05".
    QTest::newRow("after a day") << QStringLiteral("{purmain.purdate} > #2024-12-05#") << QList<int>{5};
    QTest::newRow("before a day") << QStringLiteral("{purmain.purdate} < #2024-12-01#") << QList<int>{1};
    // A range whose ends are the wrong way round is neither turned about nor refused: the run
    // succeeds with no rows.
    QTest::newRow("from after to") << QStringLiteral("{purmain.purdate}in Date(2024,12,05) to Date(2024,12,01)") << QList<int>{};
}

void tst_reportengine::dateRangesIncludeBothEnds()
{
    QFETCH(QString, formula);
    QFETCH(QList<int>, bills);
    const QStringList dates = {"2024-11-30", "2024-12-01", "2024-12-05", "2024-12-05 18:30:00", "2024-12-06"};
    for (int i = 0; i < dates.size(); ++i) {
        addBill(i + 1, QStringLiteral("ALPHA"), {{QStringLiteral("ASPIRIN"), 1, 1}});
        // addBill() gives every bill the same day, so the day under test is put in afterwards, one
        // text for each bill number.
        m_db->exec(QStringLiteral("update purmain set purdate = ? where billno = ?"), {dates.at(i), i + 1});
    }
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("testbill")));
    cr.setSelectionFormula(formula);
    QVERIFY2(cr.run(), qPrintable(cr.lastError()));
    QList<int> got;
    const report::Document &doc = runs.runs.last().document;
    for (int r = 0; r < doc.rows.size(); ++r)
        got << doc.value(r, QStringLiteral("purmain.billno")).toInt();
    QCOMPARE(got, bills);
}

// Deleted documents keep their day as dd/mm/yyyy text: a range selects the
// rows of its days whichever way the report file declares the field, and a
// file that does not declare it refuses the comparison instead of comparing
// the text.
void tst_reportengine::textDatesComparedAsDates_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QList<int>>("ids");
    // Compared as text, this range would go wrong: "05/01/2025" lies between "01/12/2024" and
    // "13/12/2024", so row 5 would slip in.
    const QString range = QStringLiteral("{deldet.deldt} in Date(2024,12,01) to Date(2024,12,13)");
    // As text, "30/11/2024" sorts after "01/12/2024", and the one row expected here would be lost.
    const QString before = QStringLiteral("{deldet.deldt} < #2024-12-01#");
    const QString day = QStringLiteral("{deldet.deldt} = #2025-01-05#");
    // The two declarations are pieces of JSON that go inside the braces of the report's "dates".
    // This one gives only the form of the text, so the day has to be had from the text itself.
    const QString asText = QStringLiteral(R"("deldet.deldt": "dd/mm/yyyy")");
    // Here comparisons go to another field of the query, which holds the same day as a number that
    // sorts by date.
    const QString byMtd = QStringLiteral(R"("deldet.deldt": { "form": "dd/mm/yyyy", "compareBy": "deldet.mtd" })");
    QTest::newRow("range, text") << asText << range << QList<int>{2, 3};
    QTest::newRow("range, through mtd") << byMtd << range << QList<int>{2, 3};
    QTest::newRow("before, text") << asText << before << QList<int>{1};
    QTest::newRow("before, through mtd") << byMtd << before << QList<int>{1};
    QTest::newRow("one day, text") << asText << day << QList<int>{5};
    QTest::newRow("one day, through mtd") << byMtd << day << QList<int>{5};
    // With nothing declared, the "dates" object is empty. The -1 marks a run that must be refused;
    // the ids start at 1, so it cannot be a row.
    QTest::newRow("not declared") << QString() << range << QList<int>{-1};
}

void tst_reportengine::textDatesComparedAsDates()
{
    QFETCH(QString, declared);
    QFETCH(QString, formula);
    QFETCH(QList<int>, ids);
    // The query brings deldet.mtd although no column prints it, because "compareBy" may have to
    // name it.
    const QString file = QStringLiteral(R"({
  "title": "Deleted",
  "query": "select transid as \"deldet.transid\", deldt as \"deldet.deldt\", mtd as \"deldet.mtd\" from deldet",
  "orderBy": ["deldet.transid"],
  "dates": { %1 },
  "columns": [ { "field": "deldet.transid", "heading": "No", "width": 6 }, { "field": "deldet.deldt", "heading": "On", "width": 10 } ]
})").arg(declared);
    writeFile(rpt(QStringLiteral("deleted.rpt")), file.toUtf8());
    const QList<QDate> days = {QDate(2024, 11, 30), QDate(2024, 12, 1), QDate(2024, 12, 13), QDate(2024, 12, 14),
                               QDate(2025, 1, 5)};
    // Both forms of the day are stored from the same date, so the two declarations must select the
    // same ids, 1 to 5 by place in the list.
    for (int i = 0; i < days.size(); ++i)
        m_db->exec(QStringLiteral("insert into deldet (transtype, transid, logger, deldt, mtd, deltm) "
                                  "values ('SAL', ?, 'admin', ?, ?, '10:00')"),
                   {i + 1, util::dmy(days.at(i)), util::mtd(days.at(i))});
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("deleted.rpt")));
    cr.setSelectionFormula(formula);
    // The refused case is settled first and leaves the test, since such a run brings no rows to
    // compare.
    if (ids == QList<int>{-1}) {
        QVERIFY(!cr.run());
        QVERIFY2(cr.lastError().contains(QStringLiteral("{deldet.deldt} is not declared as a date")),
                 qPrintable(cr.lastError()));
        return;
    }
    QVERIFY2(cr.run(), qPrintable(cr.lastError()));
    QList<int> got;
    const report::Document &doc = runs.runs.last().document;
    for (int r = 0; r < doc.rows.size(); ++r)
        got << doc.value(r, QStringLiteral("deldet.transid")).toInt();
    QCOMPARE(got, ids);
}

// Sets several properties once and runs twice, then checks what reset() clears. The second run
// sees only what the first one left in the control.
void tst_reportengine::propertiesStayUntilSetOrReset()
{
    m_db->addProduct(QStringLiteral("A1"), QStringLiteral("PARACETAMOL"), 5);
    m_db->addProduct(QStringLiteral("B2"), QStringLiteral("ASPIRIN"), 10);
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("products.rpt")));
    cr.setSelectionFormula(QStringLiteral("{product.medcode} = 'B2'"));
    cr.setFormula(3003, QStringLiteral("bdate ='x'"));
    // A made-up connection text must not keep the runs from succeeding.
    cr.setConnect(0, QStringLiteral("DSN=whatever"));
    cr.setWindowState(report::Maximised);
    QVERIFY(cr.setAction(1));
    QVERIFY(cr.setAction(1)); // a later run that sets nothing keeps the selection
    QCOMPARE(runs.runs.size(), 2);
    // One row of the two medicines: the second run still selected B2. Had the selection been
    // dropped after the first run, both would be here.
    QCOMPARE(runs.runs.at(1).document.rows.size(), 1);
    QCOMPARE(runs.runs.at(1).windowState, int(report::Maximised));
    // The report file name goes too, so the run after this fails for want of a file until a new
    // name is set.
    cr.reset();
    QVERIFY(cr.selectionFormula().isEmpty());
    QVERIFY(cr.formulas().isEmpty());
    QCOMPARE(cr.windowState(), int(report::Normal));
    QVERIFY(cr.reportFileName().isEmpty());
    QVERIFY(!cr.run());
    QCOMPARE(cr.lastError(), QStringLiteral("No report file is given."));
}

// Walks one control through three runs, to show where the title and the pharmacy's name come from
// each time.
void tst_reportengine::titleComesFromTheFormulaEntry()
{
    addBill(7, QStringLiteral("ALPHA"), {{QStringLiteral("ASPIRIN"), 1, 1}});
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("testbill.rpt")));
    QVERIFY(cr.run());
    QCOMPARE(runs.runs.last().document.title, QStringLiteral("PURCHASE BILL")); // no entry: the report's own title
    // The entry's text is an assignment: what stands between the outer quotes becomes the title,
    // and D''SOUZA comes out with one quote.
    cr.setFormula(3003, QStringLiteral("BDATE ='Reports for D''SOUZA Between 01/12/2024 and 13/12/2024'"));
    QVERIFY(cr.run());
    QCOMPARE(runs.runs.last().document.title, QStringLiteral("Reports for D'SOUZA Between 01/12/2024 and 13/12/2024"));
    // The session holds no name at this point, so the document has the one init() stored in the
    // database.
    QCOMPARE(runs.runs.last().document.pharmacyName, QStringLiteral("CITY PHARMACY"));
    // The call returns a reference, so this sets the session's own name, which now goes before the
    // one in the database.
    session::pharmacyName() = QStringLiteral("HOSPITAL STORE");
    QVERIFY(cr.run());
    QCOMPARE(runs.runs.last().document.pharmacyName, QStringLiteral("HOSPITAL STORE"));
    session::pharmacyName().clear();
}

void tst_reportengine::scratchRowsReadInsideTheTransaction()
{
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("scratch.rpt")));
    {
        // Not committed, so leaving the block undoes the delete and the insert. The run has to
        // read over the connection that holds the transaction, as uncommitted rows cannot be seen
        // from another.
        db::Transaction tx;
        // The quotes make this a plain table name, whatever meaning the word may have of its own
        // in SQL.
        db::exec(QStringLiteral("delete from \"temp\""));
        db::exec(QStringLiteral("insert into \"temp\" (c1, n1) values ('ROW ONE', 1.5), ('ROW TWO', 2)"));
        QVERIFY(cr.run());
        // rolled back here: the document keeps what it read
    }
    // The rows are gone from the table, so the two rows checked next can come only from the
    // document's own copy.
    QCOMPARE(m_db->count(QStringLiteral("\"temp\"")), 0);
    QCOMPARE(runs.runs.last().document.rows.size(), 2);
    // The value went in as 2 and is printed with two decimals, at the right of its column.
    QVERIFY(report::renderText(runs.runs.last().document).contains(QStringLiteral("ROW TWO                  2.00")));
}

// The rows go from a file that cannot be parsed, through one that parses but lacks a part, to
// files whose fault shows only against the query or its fields.
void tst_reportengine::damagedReportFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says");
    QTest::newRow("not JSON") << QByteArray("Crystal Reports binary \x01\x02") << QStringLiteral("is damaged");
    QTest::newRow("no columns") << QByteArray(R"({"query": "select 1 as \"a.b\""})") << QStringLiteral("no query or no columns");
    // This file is complete as JSON; it fails when its query is run, as the table does not exist.
    QTest::newRow("query fails") << QByteArray(R"({"query": "select x from nothere", "columns": [{"field": "a.b", "width": 5}]})")
                                 << QStringLiteral("cannot read its data");
    // The query gives a.b and the column asks for a.c. The message names the field asked for, so
    // the writer of the file can find it.
    QTest::newRow("column not in the query")
        << QByteArray(R"({"query": "select 1 as \"a.b\"", "columns": [{"field": "a.c", "width": 5}]})")
        << QStringLiteral("no field a.c");
    // The form is quoted in the message as it stands in the file.
    QTest::newRow("date field of an unknown form")
        << QByteArray(R"({"query": "select 1 as \"a.b\"", "columns": [{"field": "a.b", "width": 5}], "dates": {"a.b": "mm-dd-yy"}})")
        << QStringLiteral("the date field a.b has the form \"mm-dd-yy\"");
    // The form is a known one here; the field is what the query does not bring.
    QTest::newRow("date field not in the query")
        << QByteArray(R"({"query": "select 1 as \"a.b\"", "columns": [{"field": "a.b", "width": 5}], "dates": {"a.d": "yyyymmdd"}})")
        << QStringLiteral("no field a.d");
}

void tst_reportengine::damagedReportFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    writeFile(rpt(QStringLiteral("bad.rpt")), content);
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("bad.rpt")));
    // The failure comes back as false from the action and is also shown as one message box, which
    // must name both the fault and the report.
    QVERIFY(!cr.setAction(1));
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.first().title, QStringLiteral("ERROR"));
    QVERIFY2(msgs.shown.first().text.contains(says), qPrintable(msgs.shown.first().text));
    QVERIFY(msgs.shown.first().text.contains(QStringLiteral("bad")));
    // A failed run is recorded as well, with ok false. Code that looks through the runs has to
    // check ok before it relies on a document.
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY(!runs.runs.first().ok);
}

// The file on disk is products.rpt. Where file names differ by case, opening the given name as it
// stands would fail, so the report has to be looked up without regard to case.
void tst_reportengine::fileNameCaseAndBackslash()
{
    report::RecordedRuns runs;
    report::ReportControl cr;
    cr.setReportFileName(db::applicationFolder() + QStringLiteral("\\PRODUCTS.RPT"));
    QVERIFY2(cr.run(), qPrintable(cr.lastError()));
    // The report's name is in small letters and without the extension, although it was asked for
    // as PRODUCTS.RPT.
    QCOMPARE(runs.runs.last().document.def.name, QStringLiteral("products"));
}

void tst_reportengine::pdfOfManyPages()
{
    // The numbers are padded to three digits, M000 to M149, so that sorting the codes as text
    // gives the order of the numbers.
    for (int i = 0; i < 150; ++i)
        m_db->addProduct(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("MEDICINE NUMBER %1").arg(i), i);
    QString error;
    const auto def = report::loadDefinition(rpt(QStringLiteral("products.rpt")), &error);
    QVERIFY2(def, qPrintable(error));
    const auto doc = report::buildDocument(*def, QString(), {}, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->rows.size(), 150);
    QVERIFY(report::pageCount(*doc) >= 3);
    // Setting this variable to an existing folder puts the PDF there to be looked at; otherwise it
    // goes beside the test database.
    const QString outDir = qEnvironmentVariableIsEmpty("PHARMA_REPORT_OUT") ? m_db->folder() : qEnvironmentVariable("PHARMA_REPORT_OUT");
    const QString pdf = QDir(outDir).filePath(QStringLiteral("products.pdf"));
    QVERIFY2(report::renderPdf(*doc, pdf, &error), qPrintable(error));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    // The opening marker alone would pass the check before this one, so the size shows that pages
    // were written after it.
    QVERIFY(f.size() > 5000);
    // The grand total of the levels: 0 + 1 + ... + 149.
    QVERIFY(report::renderText(*doc).contains(QStringLiteral("11175")));
}

// Save as PDF (and print to file, which writes the same way) makes the PDF
// as a Backup is made: a new file beside the name chosen, in a folder no
// other account may write, renamed over the name. A link under the name
// (another account's, in a folder it shares) is replaced in a folder that
// passes, and never followed; a folder that others may write is refused
// by name. The file the link points to is as it was either way.
void tst_reportengine::pdfMadeBesideTheNameAndRenamedOverIt_data()
{
    // The modes are octal, as chmod takes them.
    QTest::addColumn<int>("folderMode");
    QTest::newRow("a folder of the account's alone") << 0700;
    QTest::newRow("a folder everyone may write") << 0777;
}

void tst_reportengine::pdfMadeBesideTheNameAndRenamedOverIt()
{
    QFETCH(int, folderMode);
    QString error;
    const auto def = report::loadDefinition(rpt(QStringLiteral("products.rpt")), &error);
    QVERIFY2(def, qPrintable(error));
    const auto doc = report::buildDocument(*def, QString(), {}, &error);
    QVERIFY2(doc, qPrintable(error));
    const QString folder = QDir(m_db->folder()).filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkdir(folder));
    // Set by chmod and not left to mkdir, whose mode is cut by the process's umask: with a umask
    // of 022 a folder meant as 0777 would come out as 0755, and the second row would test nothing.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    // Stands for the file a link could lead the writer to. Its contents are compared after the
    // call, whether the PDF was made or refused.
    const QString victim = QDir(m_db->folder()).filePath(QStringLiteral("private.db"));
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("SQLite format 3") == 15);
    }
    const QString pdf = QDir(folder).filePath(QStringLiteral("receipts.pdf"));
    // The link has the PDF's name and points to the other file, so a writer that simply opened the
    // name would overwrite that file.
    QVERIFY(QFile::link(victim, pdf));
    // The bit 02 is write permission for others: 0777 has it and 0700 does not, so only the second
    // row expects a refusal.
    const bool refused = folderMode & 02;
    QCOMPARE(report::renderPdf(*doc, pdf, &error), !refused);
    QFile v(victim);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("SQLite format 3"));
    if (refused) {
        QVERIFY2(error.startsWith(QStringLiteral("The folder %1, which holds the PDF file %2, can be written by users "
                                                 "other than its owner (everyone may write it)")
                                      .arg(folder, pdf)),
                 qPrintable(error));
        // The refusal comes before the name is touched: the link is still there.
        QVERIFY(QFileInfo(pdf).isSymLink());
        // Hidden files are listed too, so a half-written file left beside the name would be found
        // even if its name began with a dot.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("receipts.pdf")});
        return;
    }
    // The rename put a plain file in the link's place. This has to be known before the mode is
    // read below, since stat() follows links.
    QVERIFY(!QFileInfo(pdf).isSymLink());
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(5), QByteArray("%PDF-"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &st), 0);
    // The mask drops the bits for the file type and keeps the permissions. What remains must be
    // read and write for the owner alone, whatever the folder allows.
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("receipts.pdf")});
}

void tst_reportengine::previewWindowOpensMaximised()
{
    for (int i = 0; i < 120; ++i)
        m_db->addProduct(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("MED %1").arg(i), i);
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("products.rpt")));
    cr.setWindowState(report::Maximised);
    QVERIFY(cr.setAction(1));
    QCOMPARE(report::openPreviews().size(), 1);
    report::PreviewWindow *w = report::openPreviews().first();
    QVERIFY(w->isVisible());
    // The window state is a set of flags, so the one bit is tested instead of the whole value.
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    QVERIFY(w->pages() >= 2);
    QCOMPARE(w->currentPage(), 0);
    if (!qEnvironmentVariableIsEmpty("PHARMA_REPORT_OUT"))
        w->grab().save(QDir(qEnvironmentVariable("PHARMA_REPORT_OUT")).filePath(QStringLiteral("preview.png")));
    // A page past the end is brought back to the last one. Pages count from 0, so with 3 pages
    // this asks for page 8 and gets page 2.
    w->setPage(w->pages() + 5);
    QCOMPARE(w->currentPage(), w->pages() - 1);
    w->setZoom(2.0);
    QCOMPARE(w->zoom(), 2.0);
    w->close();
    // The window may leave the list only after close() has returned, so events are run until it
    // has gone.
    QTRY_COMPARE(report::openPreviews().size(), 0);
}

// A big report's preview opens before its last row is read: its pages laid
// out slice by slice are the pages laid out at once, and a page shows only
// once every count on it is final (a heading without a count is final as
// it opens).
void tst_reportengine::previewLaidOutAsTheRowsCome_data()
{
    // The slice is the number of rows handed over at a time; "counted" tells whether the group
    // heading carries a count of its rows.
    QTest::addColumn<int>("slice");
    QTest::addColumn<bool>("counted");
    QTest::newRow("a row at a time") << 1 << true;
    QTest::newRow("slices of 7") << 7 << true;
    QTest::newRow("slices of 64") << 64 << true;
    QTest::newRow("a row at a time, no count") << 1 << false;
    QTest::newRow("slices of 64, no count") << 64 << false;
}

void tst_reportengine::previewLaidOutAsTheRowsCome()
{
    QFETCH(int, slice);
    QFETCH(bool, counted);
    // Three makers of 70, 5 and 90 medicines: the first runs past page 1.
    int n = 0;
    // The number n runs on across the makers: ACME has M000 to M069, BETA M070 to M074 and CIPLA
    // M075 to M164.
    for (const auto &maker : {std::pair<const char *, int>{"ACME", 70}, {"BETA", 5}, {"CIPLA", 90}})
        for (int i = 0; i < maker.second; ++i, ++n) {
            m_db->addProduct(QStringLiteral("M%1").arg(n, 3, 10, QLatin1Char('0')), QStringLiteral("MED %1").arg(n), n);
            m_db->exec(QStringLiteral("update product set mftr = ? where medcode = ?"),
                       {QString::fromLatin1(maker.first), QStringLiteral("M%1").arg(n, 3, 10, QLatin1Char('0'))});
        }
    QString error;
    auto def = report::parseDefinition(kByMaker, QStringLiteral("bymaker"), &error);
    QVERIFY2(def, qPrintable(error));
    // Replaces the heading with one that needs nothing from the rows still to come. This is why
    // def is not const here.
    if (!counted)
        def->groups[0].header = QStringList{QStringLiteral("Maker {product.mftr}")};
    const auto doc = report::buildDocument(*def, QString(), {}, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->rows.size(), 165);

    // The measure for the rest of the test: the same document laid out in one go.
    report::PreviewWindow whole(*doc);
    QVERIFY(whole.pages() >= 4);

    // Everything but the rows: the loading window gets the definition and heads first, and then
    // the rows in slices.
    report::Document start = *doc;
    start.rows.clear();
    report::PreviewWindow *w = report::PreviewWindow::beginLoading(start);
    QVERIFY(w->isLoading());
    bool firstPageSeen = false;
    for (int r = 0; r < doc->rows.size(); r += slice) {
        w->addRows(doc->rows.mid(r, slice));
        // The rows handed over so far, held to the total for the last slice: in slices of 64 it
        // goes 64, 128, 165.
        const int read = int(qMin(doc->rows.size(), qsizetype(r + slice)));
        // Page 1 carries ACME's heading, whose count is known once its 70
        // rows are in; without a count, page 1 is final once page 2 begins.
        if (read < 70 && counted)
            QVERIFY2(!w->hasFirstPage(), qPrintable(QString::number(read)));
        // Without a count, only sightings before ACME's 70 rows are complete are noted. The check
        // after the loop thus demands that page 1 was shown while its group was still growing; in
        // slices of 64 that leaves the first slice alone.
        if (read < 70 && !counted)
            firstPageSeen = firstPageSeen || w->hasFirstPage();
        if (counted)
            firstPageSeen = firstPageSeen || w->hasFirstPage();
        // Pages laid out early must not be more than the finished report has.
        QVERIFY(w->pages() <= whole.pages());
    }
    QVERIFY(firstPageSeen);
    // Having every row does not end the loading. The caller has to say so, because the window
    // cannot know that no more will come.
    QVERIFY(w->isLoading());
    w->finishLoading();
    QVERIFY(!w->isLoading());
    QCOMPARE(w->document().rows, doc->rows);
    QCOMPARE(w->pages(), whole.pages());
    // The pages are compared as pictures, so a heading, count or line break that differs is found
    // even when the number of pages agrees.
    for (int p = 0; p < whole.pages(); ++p) {
        w->setPage(p);
        whole.setPage(p);
        QCOMPARE(w->grab().toImage(), whole.grab().toImage());
    }
    delete w;

    // Started on other first rows (ties that came out in another order),
    // then laid out again on the rows of the whole reading.
    QList<QVariantList> other = doc->rows.mid(0, 80);
    // The 80 rows in reverse begin with CIPLA instead of ACME, so the layout made from them is
    // wrong from its first heading on.
    std::reverse(other.begin(), other.end());
    w = report::PreviewWindow::beginLoading(start);
    w->addRows(std::move(other));
    // Replaces the rows handed over before instead of adding to them. The remaining 85 then make
    // up 165; had the first 80 stayed, there would be 245.
    w->restartRows(doc->rows.mid(0, 80));
    w->addRows(doc->rows.mid(80));
    w->finishLoading();
    QCOMPARE(w->document().rows, doc->rows);
    QCOMPARE(w->pages(), whole.pages());
    w->setPage(1);
    whole.setPage(1);
    QCOMPARE(w->grab().toImage(), whole.grab().toImage());
    delete w;
}

// The hourglass is up while a report reads and lays out its rows, and gone
// before its window is used or an error is shown.
void tst_reportengine::hourglassWhileTheReportRuns()
{
    for (int i = 0; i < 120; ++i)
        m_db->addProduct(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("MED %1").arg(i), i);
    report::RecordedRuns runs;
    // The runs are recorded and their windows opened as well, so there is a real preview for the
    // hourglass to stand over.
    runs.showPreviews = true;
    CursorAtMessages msgs;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("products.rpt")));
    // Stays at -1 if no override cursor was up when the timer fired, or if the timer did not fire
    // at all.
    int shape = -1;
    // The timer can fire only when events are handled. The shape is checked as soon as the action
    // returns, so the run itself has to handle events while its hourglass is up.
    QTimer::singleShot(0, qApp, [&shape] {
        // The preview is painted while the run still holds it.
        if (QApplication::overrideCursor())
            shape = QApplication::overrideCursor()->shape();
    });
    QVERIFY(cr.setAction(1));
    QCOMPARE(shape, int(Qt::WaitCursor));
    // The hourglass is taken down by the time the action returns.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(runs.runs.last().document.rows.size(), 120);

    cr.setReportFileName(report::reportPath(QStringLiteral("missing.rpt")));
    QVERIFY(!cr.setAction(1));
    // Exactly one message came, for the missing report, and the hourglass was already gone when it
    // was shown.
    QCOMPARE(msgs.hourglass, QList<bool>{false});
    QVERIFY(!QApplication::overrideCursor());
}

void tst_reportengine::previewOfABigReportHasEveryRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("analyzed");
    // The row counts lie on either side of the 20,000 rows that the first reading takes, with one
    // row at the limit and one just past it.
    QTest::newRow("within the first reading") << 4500 << false;
    QTest::newRow("just the first reading's rows") << 20000 << false;
    QTest::newRow("one row beyond the first reading") << 20001 << false;
    QTest::newRow("beyond the first reading (20,000 rows)") << 20500 << false;
    // The table's size known to the engine: a server asks for the full
    // reading before the first one.
    QTest::newRow("beyond the first reading, its size known") << 20500 << true;
}

// A big report, read whole in the preview's first reading or read on in
// slices after it: the window shows the rows of the whole reading, each
// once, in the report's order.
void tst_reportengine::previewOfABigReportHasEveryRow()
{
    QFETCH(int, rows);
    QFETCH(bool, analyzed);
    // The rows are made in a single statement, which is far quicker than adding thousands one by
    // one. Adding 100000 and cutting the first digit pads the number: 1 becomes 100001 and then
    // M00001. Text order is then number order, up to 99999 rows.
    m_db->exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                              "insert into product (medcode, medname, rlvl) "
                              "select 'M' || substr(cast(100000 + i as text), 2), 'MED ' || i, i % 7 from n"),
               {rows});
    if (analyzed)
        m_db->exec(QStringLiteral("analyze product"));
    QString error;
    const auto def = report::loadDefinition(rpt(QStringLiteral("products.rpt")), &error);
    QVERIFY2(def, qPrintable(error));
    // Read in one go without a window, to measure the sliced reading against.
    const auto doc = report::buildDocument(*def, QString(), {}, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->rows.size(), rows);

    report::RecordedRuns runs;
    runs.showPreviews = true;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("products.rpt")));
    QVERIFY(cr.setAction(1));
    // Whole rows are compared in order, so a row lost, doubled or out of place where two slices
    // meet would show.
    QCOMPARE(runs.runs.last().document.rows, doc->rows);
    QCOMPARE(report::openPreviews().size(), 1);
    report::PreviewWindow *w = report::openPreviews().first();
    // The action returns only when the last slice is in, although the window opened earlier.
    QVERIFY(!w->isLoading());
    QCOMPARE(w->document().rows, doc->rows);
    QCOMPARE(w->pages(), report::pageCount(*doc));
}

void tst_reportengine::readingThatFailsOnTheWayIsAnError_data()
{
    QTest::addColumn<bool>("preview");
    QTest::newRow("in the preview") << true;
    QTest::newRow("to a file") << false;
}

// A report whose reading fails past its first rows (here a figure that
// overflows on a medicine near the end) says it cannot read its data: it
// never shows or prints the rows read before the failure as the report.
void tst_reportengine::readingThatFailsOnTheWayIsAnError()
{
    QFETCH(bool, preview);
    // There are 20500 rows so that the reading goes past the first 20,000.
    m_db->exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20500) "
                              "insert into product (medcode, medname, rlvl) "
                              "select 'M' || substr(cast(100000 + i as text), 2), 'MED ' || i, i % 7 from n"));
    // The smallest 64-bit integer has no positive counterpart, so abs() in the query fails on this
    // row. It is written as a subtraction because its digits without the sign do not fit an
    // integer. M20400 lies past the first reading, so rows have been read before the failure.
    m_db->exec(QStringLiteral("update product set rlvl = -9223372036854775807 - 1 where medcode = 'M20400'"));
    writeFile(rpt(QStringLiteral("levels.rpt")), R"({
  "title": "Levels",
  "query": "select medcode as \"product.medcode\", abs(cast(rlvl as integer)) as \"product.rlvl\" from product",
  "orderBy": ["product.medcode"],
  "columns": [ { "field": "product.medcode", "heading": "Code", "width": 8 },
               { "field": "product.rlvl", "heading": "Level", "width": 22, "format": "#0" } ]
})");
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    runs.showPreviews = preview;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("levels.rpt")));
    const QString out = QDir(m_db->folder()).filePath(QStringLiteral("levels.txt"));
    // Without a print file name the run goes to the preview; with one it writes the text there.
    if (!preview)
        cr.setPrintFileName(out);
    QVERIFY(!cr.setAction(1));
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY2(msgs.shown.first().text.contains(QStringLiteral("cannot read its data")), qPrintable(msgs.shown.first().text));
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY(!runs.runs.first().ok);
    // A window that opened on the first rows has to go again, and it may need events to be handled
    // before it leaves the list.
    QTRY_COMPARE(report::openPreviews().size(), 0);
    // The rows read before the failure must not stay behind as a file that looks like a whole
    // report.
    QVERIFY(!QFileInfo::exists(out));
}

// A medicine without a maker stands before the makers, as the reports have
// always listed it, whichever engine sorts the rows.
void tst_reportengine::emptyValuesSortFirst()
{
    m_db->addProduct(QStringLiteral("M1"), QStringLiteral("MED 1"), 1);
    m_db->addProduct(QStringLiteral("M2"), QStringLiteral("MED 2"), 2);
    m_db->addProduct(QStringLiteral("M3"), QStringLiteral("MED 3"), 3);
    m_db->exec(QStringLiteral("update product set mftr = 'ACME' where medcode <> 'M2'"));
    // Set outright, so that the test does not depend on what addProduct() puts in the field.
    m_db->exec(QStringLiteral("update product set mftr = NULL where medcode = 'M2'"));
    // M2 comes first for its missing maker, and the other two follow by code within ACME. The
    // parentheses around the list are needed because the macro would take its commas for more
    // arguments.
    QCOMPARE(builtCodes(kByMaker, QStringLiteral("bymaker")), (QStringList{"M2", "M1", "M3"}));
}

void tst_reportengine::caseFreeTestsInTheQuery_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QStringList>("codes");
    // The whole text has to match: three spellings of Acme are found, but M4, Acme Labs, is not.
    QTest::newRow("one word") << "{nocase mftr = 'acme'}" << QStringList{"M1", "M2", "M3"};
    // Covers the marker in capitals and a test without spaces. The second half adds M7, the one
    // medicine named ZINC.
    QTest::newRow("no spaces, IN spelt small") << "{NOCASE mftr='ACME'} or {nocase medname in ('zinc')}"
                                               << QStringList{"M1", "M2", "M3", "M7"};
    // The doubled quote is one quote, so the second word finds O'NEIL.
    QTest::newRow("a list, a quote in a word") << "{nocase mftr IN ('Acme', 'o''neil')}"
                                              << QStringList{"M1", "M2", "M3", "M5"};
    // The test has to work as a condition inside a larger expression. M6, whose maker is null,
    // does not meet it and so falls to the else branch with the rest.
    QTest::newRow("a test in an expression") << "(case when {nocase mftr = 'Acme'} then 0 else 1 end) = 1"
                                            << QStringList{"M4", "M5", "M6", "M7"};
    // Letters beyond Z are the file's own: told apart by case.
    QTest::newRow("letters beyond Z") << QString::fromUtf8("{nocase mftr = '\xc3\xa4" "cme'}") << QStringList{};
}

// A query's test of a text against the file's words, letters of either case
// alike: each engine finds the same rows (a null finds none).
void tst_reportengine::caseFreeTestsInTheQuery()
{
    QFETCH(QString, test);
    QFETCH(QStringList, codes);
    const QList<std::pair<const char *, QVariant>> makers = {
        {"Acme", QStringLiteral("Acme")},           {"ACME", QStringLiteral("ACME")},
        {"acme", QStringLiteral("acme")},           {"Acme Labs", QStringLiteral("Acme Labs")},
        {"O'Neil", QStringLiteral("O'NEIL")},       {"none", QVariant(QMetaType(QMetaType::QString))},
        {"beyond Z", QString::fromUtf8("\xc3\x84" "CME")}};
    // The codes follow the places in the list: the first maker belongs to M1, the null one to M6
    // and the last to M7.
    for (int i = 0; i < makers.size(); ++i) {
        const QString code = QStringLiteral("M%1").arg(i + 1);
        m_db->addProduct(code, i == 6 ? QStringLiteral("ZINC") : QStringLiteral("MED ") + code, 1);
        m_db->exec(QStringLiteral("update product set mftr = ? where medcode = ?"), {makers.at(i).second, code});
    }
    // The test under trial is put into the query's where clause, the only placeholder in this
    // text.
    const QString file = QStringLiteral(R"({
  "title": "Makers",
  "query": "select medcode as \"product.medcode\" from product where %1",
  "orderBy": ["product.medcode"],
  "columns": [ { "field": "product.medcode", "heading": "Code", "width": 8 } ]
})").arg(test);
    // A query that fails gives its error in place of the codes, so even the row that expects no
    // codes cannot pass on an error.
    QCOMPARE(builtCodes(file.toUtf8(), QStringLiteral("makers")), codes);
}

// The late code decides where the last part's row sorts: M0000 goes before everything already
// read, M9999 after it.
void tst_reportengine::rowsToComeAreWrittenWhileTheFirstPageShows_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("late"); // the code of a medicine the last part adds
    QTest::addColumn<bool>("fails");   // the last part's writing fails
    QTest::newRow("preview") << true << "M9999" << false;
    QTest::newRow("preview, a late row sorting first") << true << "M0000" << false;
    QTest::newRow("print file") << false << "M0000" << false;
    QTest::newRow("preview, the writing fails") << true << "M9999" << true;
    QTest::newRow("print file, the writing fails") << false << "M9999" << true;
}

// A report whose rows are written in parts: a preview shows its first page
// before the last part is written, and every run ends with the rows of every
// part in the report's order (a part's rows that sort before those read
// first included); a part that fails is the run's error.
void tst_reportengine::rowsToComeAreWrittenWhileTheFirstPageShows()
{
    QFETCH(bool, preview);
    QFETCH(QString, late);
    QFETCH(bool, fails);
    // Both ends are included. Four digits keep the text order equal to the number order.
    const auto addProducts = [this](int first, int last) {
        for (int i = first; i <= last; ++i)
            m_db->addProduct(QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("MED %1").arg(i), i);
    };
    // These 80 are in the table before the run starts, so a preview has rows for its first page
    // before any part is written.
    addProducts(1, 80);
    int part = 0;
    bool firstPageUp = false;
    // Called by the run once for each part. True means that another part follows, false that this
    // was the last.
    const std::function<bool()> write = [&] {
        ++part;
        // Looks at the windows as they are at this moment, before the part is written; that is how
        // the test knows the page was up while rows were still missing.
        for (report::PreviewWindow *w : report::openPreviews())
            firstPageUp = firstPageUp || (w->isVisible() && w->hasFirstPage());
        if (part == 1) {
            addProducts(81, 150);
            return true;
        }
        // The table does not exist, so the last part fails here, and the run has to report that as
        // its own error.
        if (fails)
            db::exec(QStringLiteral("insert into no_such_table values (1)"));
        m_db->addProduct(late, QStringLiteral("LATE"), 7);
        return false;
    };
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    runs.showPreviews = preview;
    report::ReportControl cr;
    cr.setReportFileName(report::reportPath(QStringLiteral("products.rpt")));
    const QString out = QDir(m_db->folder()).filePath(QStringLiteral("products.txt"));
    if (!preview)
        cr.setPrintFileName(out);
    // The function refers to this test's locals. They are declared before the control and so
    // outlive it.
    cr.setRowsToCome(write);
    QCOMPARE(cr.setAction(1), !fails);
    // Both parts were asked for, each once, also when the second one failed.
    QCOMPARE(part, 2);
    // A run to a print file opens no window, so there the flag has to stay false.
    QCOMPARE(firstPageUp, preview);
    if (fails) {
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown.first().text.contains(QStringLiteral("cannot read its data")), qPrintable(msgs.shown.first().text));
        QTRY_COMPARE(report::openPreviews().size(), 0);
        // A failed part leaves no print file, not even one with the rows that were already there.
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    // Built after the run, when the table holds every part: 80 + 70 + 1 = 151 rows, in the
    // report's order.
    QString error;
    const auto def = report::loadDefinition(rpt(QStringLiteral("products.rpt")), &error);
    QVERIFY2(def, qPrintable(error));
    const auto whole = report::buildDocument(*def, QString(), {}, &error);
    QVERIFY2(whole, qPrintable(error));
    QCOMPARE(whole->rows.size(), 151);
    // With M0000 as the late row, this holds only if the rows already read were put in order again
    // behind it.
    QCOMPARE(runs.runs.last().document.rows, whole->rows);
    if (preview) {
        QCOMPARE(report::openPreviews().size(), 1);
        QCOMPARE(report::openPreviews().first()->pages(), report::pageCount(*whole));
    }
    // The parts are the next run's alone.
    QVERIFY(cr.setAction(1));
    // Still 2: the second run did not call the function again, as the control had let go of it
    // after the first.
    QCOMPARE(part, 2);
}

// Makes the main() that creates the application and runs the test class. The moc output is
// included after it because a class with Q_OBJECT declared in a source file needs its meta-object
// code in that same file.
QTEST_MAIN(tst_reportengine)
#include "tst_reportengine.moc"
