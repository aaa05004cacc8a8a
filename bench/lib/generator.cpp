/*
 * Fills a pharmacy database with simulated purchases, sales, returns and payments drawn from a
 * seeded random engine, so that benchmarks run on repeatable data. ensureDatabase is the way in:
 * it compares a key built from the options with the one stored in bench_marker, and on a match
 * reuses what is there. Otherwise generate simulates everything in memory, writes it to a SQLite
 * file table by table, and the marker row follows last. For a server setting that file is made or
 * reused first, then streamed across by copyToServer. The simulated documents point at one another
 * by vector index, so bills, purchase lines and invoices must keep their order once such an index
 * is taken.
 */
#include "generator.h"

#include "data/databasefile.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "masters/serverrows.h"
#include "platform/docpaid.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>

namespace benchgen {

namespace {

// The connection name shared by the generated file and the server copy's target. A QSqlDatabase or
// query still alive under this name must be gone before removeDatabase is called on it, hence the
// inner blocks around its users.
constexpr const char *kConnection = "BenchGenerator";
// Part of the options key. Changing the way rows are drawn or written without changing this text
// would let databases made the earlier way pass as current.
constexpr const char *kVersion = "pharmacy-10y-v4";

using Rng = std::mt19937_64;

void progress(const char *what, const QElapsedTimer &t)
{
    std::fprintf(stderr, "  [%6.1f s] %s\n", t.elapsed() / 1000.0, what);
}

// Turns a failed statement into an exception carrying the SQL and the driver's text, so generation
// stops at the first error and never reaches the marker row.
void run(QSqlDatabase &d, const QString &sql)
{
    QSqlQuery q(d);
    if (!q.exec(sql))
        throw std::runtime_error(("SQL failed: " + sql + ": " + q.lastError().text()).toStdString());
}

// A prepared insert bound by position, run once per row.
class Insert {
public:
    Insert(QSqlDatabase &d, const QString &table, const QStringList &cols) : m_q(d)
    {
        QStringList marks;
        QStringList quoted;
        for (const QString &c : cols) {
            marks << QStringLiteral("?");
            // Column names are quoted because several of them, such as "return" and "free", could
            // otherwise clash with SQL words, and mixed-case names stay as written.
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
        }
        const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!m_q.prepare(sql))
            throw std::runtime_error(("prepare failed: " + sql + ": " + m_q.lastError().text()).toStdString());
        m_n = int(cols.size());
    }
    // Values go in at the next position, so a chain of << must follow the order of the column list
    // given to the constructor. Returning the object is what lets a whole row be written as one
    // chain.
    Insert &operator<<(const QVariant &v)
    {
        m_q.bindValue(m_i++, v);
        return *this;
    }
    void exec()
    {
        // A row with a value missing or one too many stops here, for example seven values for
        // eight columns, instead of being sent with the wrong bindings.
        if (m_i != m_n)
            throw std::runtime_error("wrong number of values for an insert");
        if (!m_q.exec())
            throw std::runtime_error(("insert failed: " + m_q.lastError().text()).toStdString());
        // Back to the first position for the next row; the statement stays prepared, which is what
        // makes the bulk load quick.
        m_i = 0;
    }

private:
    QSqlQuery m_q;
    int m_i = 0;
    int m_n = 0;
};

// One write transaction per table.
class TableTx {
public:
    // BEGIN runs on construction, so one object must end before the next is made on the same
    // connection: SQLite does not nest plain transactions.
    explicit TableTx(QSqlDatabase &d) : m_d(d) { run(m_d, QStringLiteral("BEGIN")); }
    void commit()
    {
        run(m_d, QStringLiteral("COMMIT"));
        // Reached only when COMMIT succeeded, since run throws otherwise; a failed COMMIT
        // therefore still leads the destructor to its ROLLBACK.
        m_done = true;
    }
    ~TableTx()
    {
        if (!m_done) {
            // Runs when an insert threw and commit was not reached. The result is ignored on
            // purpose here: a destructor that threw while another exception unwinds would end the
            // program.
            QSqlQuery q(m_d);
            q.exec(QStringLiteral("ROLLBACK"));
        }
    }

private:
    // A reference, so the connection object must outlive the transaction.
    QSqlDatabase &m_d;
    bool m_done = false;
};

// The whole text is compared for equality, so a change in its layout makes existing databases
// count as outdated. Each arg call fills the lowest-numbered place still open, %10 last, so the
// calls must stay in this order. With no last day set the key says "today" rather than the date,
// and a file made on an earlier day still matches.
QString optionsKey(const Options &o)
{
    return QStringLiteral("%1 med=%2 sup=%3 cus=%4 pl=%5 inv=%6 il=%7 y=%8 seed=%9 last=%10")
        .arg(QLatin1String(kVersion))
        .arg(o.medicines)
        .arg(o.suppliers)
        .arg(o.customers)
        .arg(o.purchaseLines)
        .arg(o.invoices)
        .arg(o.invoiceLines)
        .arg(o.years)
        .arg(qulonglong(o.seed))
        .arg(o.lastDay.isValid() ? o.lastDay.toString(Qt::ISODate) : QStringLiteral("today"))
        // A file made with another schema (a column or index added since) is
        // made again, so a benchmark never measures yesterday's tables.
        + QStringLiteral(" schema=") + db::schemaFingerprint();
}

// ------------------------------------------------------------ master data

struct Medicine {
    // The code stays empty until makeMedicines has sorted the list by name and numbers it.
    QString code, name, uom;
    double rlvl = 0, reqty = 0;
    // The relative chance of being drawn, for purchase lines and sale lines alike; makeMedicines
    // sets it above 0 and at most 1.
    double weight = 1;
    double baseRate = 1;  // purchase rate of one unit
    double avgSale = 1;   // units on an average sale line
    bool strips = false;  // sold by the tablet / capsule
};

// The three sums start at 0, grow in generate once the documents are final, and are written to the
// columns recpts (billed), paymts (paid) and return (returned).
struct Supplier {
    QString name;
    double billed = 0, paid = 0, returned = 0;
};

// The type decides how the customer's invoices behave: cash or credit, which series, and whether
// the sale goes at purchase rate or at mrp. The sums end in recpts (billed) and paymts (received).
struct Customer {
    // The text in stored is what the customer, salemain and receipt tables hold as cusname, so it
    // must be unique; name is the part before the tag and number.
    QString stored, name, type, address;
    int id = 0;
    double billed = 0, received = 0;
};

const char *const kStems[] = {
    "PARACETAMOL", "AMOXICILLIN", "AZITHROMYCIN", "CIPROFLOXACIN", "METFORMIN", "AMLODIPINE", "ATENOLOL",
    "OMEPRAZOLE", "PANTOPRAZOLE", "RANITIDINE", "CETIRIZINE", "LORATADINE", "IBUPROFEN", "DICLOFENAC",
    "ASPIRIN", "CLOPIDOGREL", "ATORVASTATIN", "ROSUVASTATIN", "LOSARTAN", "TELMISARTAN", "ENALAPRIL",
    "FUROSEMIDE", "SPIRONOLACTONE", "HYDROCHLOROTHIAZIDE", "GLIMEPIRIDE", "GLICLAZIDE", "INSULIN",
    "LEVOTHYROXINE", "PREDNISOLONE", "DEXAMETHASONE", "HYDROCORTISONE", "SALBUTAMOL", "BUDESONIDE",
    "MONTELUKAST", "DOXYCYCLINE", "CEFIXIME", "CEFTRIAXONE", "CEFUROXIME", "METRONIDAZOLE", "FLUCONAZOLE",
    "ACICLOVIR", "ONDANSETRON", "DOMPERIDONE", "METOCLOPRAMIDE", "LOPERAMIDE", "ALBENDAZOLE",
    "IVERMECTIN", "CHLOROQUINE", "ARTESUNATE", "FOLIC ACID", "FERROUS SULPHATE", "CALCIUM CARBONATE",
    "VITAMIN D3", "VITAMIN B COMPLEX", "ZINC SULPHATE", "ORS", "TRAMADOL", "MORPHINE", "DIAZEPAM",
    "ALPRAZOLAM", "SERTRALINE", "FLUOXETINE", "AMITRIPTYLINE", "CARBAMAZEPINE", "PHENYTOIN",
    "VALPROATE", "LEVETIRACETAM", "HALOPERIDOL", "OLANZAPINE", "RISPERIDONE", "WARFARIN", "HEPARIN",
    "ENOXAPARIN", "DIGOXIN", "AMIODARONE", "NITROGLYCERIN", "ISOSORBIDE", "PROPRANOLOL", "METOPROLOL",
    "CARVEDILOL", "NIFEDIPINE", "DILTIAZEM", "GENTAMICIN", "AMIKACIN", "VANCOMYCIN", "MEROPENEM",
    "PIPERACILLIN", "LINEZOLID", "CLINDAMYCIN", "ERYTHROMYCIN", "NORFLOXACIN", "OFLOXACIN",
    "LEVOFLOXACIN", "NITROFURANTOIN", "TAMSULOSIN", "FINASTERIDE", "SILDENAFIL", "ESOMEPRAZOLE",
    "SUCRALFATE", "LACTULOSE", "BISACODYL", "MEBENDAZOLE", "CHLORPHENIRAMINE", "PROMETHAZINE",
    "BETAMETHASONE", "MUPIROCIN", "CLOTRIMAZOLE", "KETOCONAZOLE", "TIMOLOL", "TROPICAMIDE",
    "XYLOMETAZOLINE", "NORMAL SALINE", "DEXTROSE", "RINGER LACTATE", "POTASSIUM CHLORIDE",
    "SODIUM BICARBONATE", "MAGNESIUM SULPHATE", "OXYTOCIN", "MISOPROSTOL", "LIDOCAINE", "BUPIVACAINE",
    "PROPOFOL", "KETAMINE", "ATROPINE", "ADRENALINE", "NORADRENALINE", "DOPAMINE", "DOBUTAMINE",
    "FENTANYL", "PETHIDINE", "NALOXONE", "NEOSTIGMINE", "VECURONIUM", "SUXAMETHONIUM", "MANNITOL",
    "ALBUMIN", "TRANEXAMIC ACID", "VITAMIN K", "QUININE", "PRIMAQUINE", "RIFAMPICIN", "ISONIAZID",
    "PYRAZINAMIDE", "ETHAMBUTOL", "ZIDOVUDINE", "TENOFOVIR", "EFAVIRENZ", "OSELTAMIVIR"};

const char *const kSyllables[] = {"A",  "BE", "CA", "DO", "FE", "GLU", "LI", "MO",  "NO", "PA", "RA", "SE", "TA",
                                  "VI", "ZO", "CIN", "FLO", "XA", "KEN", "TRI", "MAX", "CEF", "NEX", "PRO",
                                  "ROL", "SAN", "TOR", "VAL", "ZY", "QUI", "HEM", "ORA", "UNI", "YL",  "WIN"};

// avgSale and rate are both per unit sold: for a strip form that is one tablet or capsule, not the
// strip.
struct Form {
    const char *name;
    const char *uom;
    bool strips;
    double avgSale;
    double rate;
};
// The order counts: makeMedicines draws a form by position from a list of ten weights, so a form
// added, removed or moved here needs the same change there.
const Form kForms[] = {{"TAB", "STRIP", true, 14, 2.5},  {"CAP", "STRIP", true, 12, 4.0},
                       {"SYP", "BOTTLE", false, 1.3, 45}, {"INJ", "VIAL", false, 3, 60},
                       {"OINT", "TUBE", false, 1.1, 55},  {"DROPS", "BOTTLE", false, 1.1, 35},
                       {"SUSP", "BOTTLE", false, 1.2, 50}, {"CREAM", "TUBE", false, 1.1, 65},
                       {"INFUSION", "BOTTLE", false, 4, 40}, {"INHALER", "UNIT", false, 1, 180}};
const char *const kStrengths[] = {"5MG",   "10MG",  "20MG", "25MG",  "40MG",  "50MG",  "100MG", "150MG", "200MG",
                                  "250MG", "400MG", "500MG", "650MG", "1G",   "2ML",   "5ML",   "10ML",  "100ML",
                                  "500ML", "0.5%",  "1%",    "2%",    "1MG",   "2MG",   "4MG",   "8MG",   "75MG"};

const char *const kFirstNames[] = {"RAVI",  "ANITA", "SURESH", "LAKSHMI", "MOHAN", "PRIYA",  "ABDUL", "MARY",
                                   "JOSEPH", "FATIMA", "RAJESH", "DEEPA",  "ARUN",  "SHEELA", "VINOD", "GEETHA",
                                   "THOMAS", "AMINA",  "KRISHNA", "SUMA",  "BIJU",  "REKHA",  "SAJI",  "USHA"};
const char *const kLastNames[] = {"KUMAR", "NAIR",  "PILLAI", "MENON", "THOMAS", "VARGHESE", "KHAN",
                                  "JOSE",  "RAO",   "REDDY",  "IYER",  "DAS",    "SHARMA",   "GEORGE",
                                  "MATHEW", "BABU", "PRASAD", "RAJ",   "SINGH",  "PAUL"};
const char *const kDepartments[] = {"CASUALTY",  "ICU",        "OPERATION THEATRE", "PAEDIATRIC WARD",
                                    "MATERNITY", "ORTHO WARD", "MEDICAL WARD",      "SURGICAL WARD",
                                    "DIALYSIS",  "CARDIOLOGY", "ONCOLOGY",          "NEUROLOGY"};
const char *const kSupplierWords[] = {"MEDI",  "PHARMA", "HEALTH", "CARE",  "LIFE",  "GENE",  "BIO",
                                      "CURE",  "REMEDY", "VITAL",  "NOVA",  "PRIME", "UNITED", "SOUTH",
                                      "KERALA", "MALABAR", "COCHIN", "TRAVANCORE", "ROYAL", "CITY"};
const char *const kSupplierKinds[] = {"DISTRIBUTORS", "AGENCIES", "TRADERS", "ENTERPRISES", "DRUG HOUSE", "MEDICALS"};

// The array's length is taken from its type, so a table can grow without another edit. Each call
// takes a number from the engine, and a longer table changes the data made from the same seed.
template <size_t N> const char *pick(Rng &rng, const char *const (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Makes n medicines with distinct names, then gives them codes, popularity and reorder levels. The
// loop ends only when n different names were found, so n must stay well below the number of names
// the tables can form.
QVector<Medicine> makeMedicines(Rng &rng, int n)
{
    QVector<Medicine> meds;
    QSet<QString> names;
    std::uniform_real_distribution<double> u(0, 1);
    while (meds.size() < n) {
        // The weights add up to 100, so they read as percentages by position in kForms: 30 for
        // TAB, 18 for CAP, down to 2 for INHALER.
        const Form &f = kForms[std::discrete_distribution<int>({30, 18, 12, 14, 5, 5, 5, 4, 5, 2})(rng)];
        QString base;
        if (u(rng) < 0.45) {
            base = QString::fromLatin1(pick(rng, kStems));
        } else {
            // Two or three syllables: u is below 1, so int(u * 2) is 0 or 1.
            const int parts = 2 + int(u(rng) * 2);
            for (int i = 0; i < parts; ++i)
                base += QString::fromLatin1(pick(rng, kSyllables));
        }
        const QString name = base + QLatin1Char(' ') + QString::fromLatin1(pick(rng, kStrengths)) + QLatin1Char(' ')
                             + QString::fromLatin1(f.name);
        // A repeated name is thrown away and drawn afresh. The draws spent on it are still the
        // same for the same seed, so the result stays repeatable.
        if (names.contains(name))
            continue;
        names.insert(name);
        Medicine m;
        m.name = name;
        m.uom = QString::fromLatin1(f.uom);
        m.strips = f.strips;
        m.avgSale = f.avgSale;
        // The form's rate times a factor from 0.4 up to 2.6; a TAB at 2.5 thus costs between 1.00
        // and 6.50 a tablet.
        m.baseRate = util::roundTo(f.rate * (0.4 + 2.2 * u(rng)), 2);
        meds.append(m);
    }
    // Codes in name order, as a pharmacy numbers its master when it starts.
    std::sort(meds.begin(), meds.end(), [](const Medicine &a, const Medicine &b) { return a.name < b.name; });
    // A shuffled list of ranks, so that popularity has nothing to do with the alphabetical codes.
    // Without it the names starting with A would be the best sellers.
    std::vector<int> order(size_t(meds.size()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < meds.size(); ++i) {
        Medicine &m = meds[i];
        // Five digits with leading zeros, so the first medicine is M00001 and text order equals
        // number order up to 99999.
        m.code = QStringLiteral("M%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        // How often a medicine moves: a long tail of slow movers.
        const int rank = order[size_t(i)] + 1;
        // Rank 1 gets weight 1, rank 10 about 0.14 and rank 100 about 0.02.
        m.weight = 1.0 / std::pow(double(rank), 0.85);
        // The reorder level follows popularity. Rank 100 with weight 0.02 gives 20 + 80 = 100
        // tablets, or 2 + 8 = 10 bottles; rank 1 would give 4020 tablets, which the next line cuts
        // to 1000.
        m.rlvl = m.strips ? std::round(20 + 400 * m.weight * 10) : std::round(2 + 40 * m.weight * 10);
        m.rlvl = std::min(m.rlvl, m.strips ? 1000.0 : 100.0);
        m.reqty = m.rlvl * 2;
    }
    return meds;
}

// Each pass adds one supplier, so this ends after n passes even when the words run out of fresh
// combinations.
QVector<Supplier> makeSuppliers(Rng &rng, int n)
{
    QVector<Supplier> sups;
    QSet<QString> names;
    while (sups.size() < n) {
        QString name = QString::fromLatin1(pick(rng, kSupplierWords)) + QString::fromLatin1(pick(rng, kSupplierWords))
                       + QLatin1Char(' ') + QString::fromLatin1(pick(rng, kSupplierKinds));
        // The suffix is the supplier's own position, which rises with each pass, so the name
        // becomes unique without another draw. Uniqueness matters because bills, payments and
        // returns refer to a supplier by name.
        if (names.contains(name))
            name += QStringLiteral(" %1").arg(sups.size() + 1);
        names.insert(name);
        sups.append({name});
    }
    return sups;
}

// The hospital departments come first and the people after them. generate relies on that when it
// weights customers by position, so the order must not change.
QVector<Customer> makeCustomers(Rng &rng, int n)
{
    QVector<Customer> cus;
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < n; ++i) {
        Customer c;
        c.id = i + 1;
        // Drawn before the branch, so departments use up a number too although they ignore it;
        // moving it would shift the draws that follow.
        const double r = u(rng);
        if (i < int(std::size(kDepartments))) {
            c.type = QStringLiteral("Others");
            c.name = QString::fromLatin1(kDepartments[i]);
            c.stored = c.name + QStringLiteral(" ") + QString::number(c.id);
        } else {
            c.name = QString::fromLatin1(pick(rng, kFirstNames)) + QLatin1Char(' ') + QString::fromLatin1(pick(rng, kLastNames));
            const char *tag;
            // Of the customers who are not departments, about 62 % are out-patients, 33 %
            // in-patients and 5 % VOSK.
            if (r < 0.62) {
                c.type = QStringLiteral("Out-Patient");
                tag = "(O)";
            } else if (r < 0.95) {
                c.type = QStringLiteral("In-Patient");
                tag = "(I)";
            } else {
                c.type = QStringLiteral("VOSK");
                tag = "(V)";
            }
            // Names drawn from such short lists repeat often; the number at the end is what keeps
            // the stored name unique.
            c.stored = c.name + QLatin1Char(' ') + QLatin1String(tag) + QLatin1Char(' ') + QString::number(c.id);
        }
        c.address = QStringLiteral("Ward Road %1").arg(1 + i % 97);
        cus.append(c);
    }
    return cus;
}

// ------------------------------------------------------------ documents

struct PurchaseLine {
    // The indexes stay valid because neither bills nor medicines are reordered after the purchase
    // lines are made.
    int bill = 0;     // index into bills
    int med = 0;      // index into medicines
    QString batch;
    // Kept as one integer so that comparing two numbers compares two months: 20270301 stands for
    // March 2027 and is below 20270401.
    int etd = 0;      // yyyymm01
    // qty is what was paid for; free came on top and has no charge, but it is sold like the rest.
    double qty = 0, free = 0, rate = 0, mrp = 0;
    // What is on the shelf is qty + free - issues - returned. The simulation keeps this at zero or
    // above, since a sale or return takes at most what is left.
    double issues = 0, returned = 0;
    // Becomes pflag in purgrid. A sale, a return and a payment of the bill each set it.
    bool sold = false;
};

// A bill owns a run of neighbouring purchase lines, from firstLine on for lines entries. Sorting
// or removing entries of that vector would give bills the wrong lines.
struct Bill {
    // The bill's index plus 1.
    qint64 billno = 0;
    int supplier = 0;
    QDate date;
    int firstLine = 0, lines = 0;
    QString type;
};

// An invoice's number in the database is its index plus 1 and is not stored here; seriesNo is a
// second number, counted from 1 within each series.
struct Invoice {
    // Days since the first day of the simulated period, 0 for that day itself.
    int day = 0;
    // An index into the customers, one less than the customer's id.
    int customer = 0;
    char series = 'A';
    qint64 seriesNo = 0;
    bool cash = true;
    double total = 0;
};

struct SaleLine {
    int invoice = 0;
    int pline = 0;
    // Quantity and rate are single precision. The amount is computed from these same narrowed
    // values that are later written, so the stored rate, quantity and amount belong together.
    float qty = 0;
    float rate = 0;
};

// A sale line's amount as the invoice stores it: its rate x its quantity (no VAT).
double saleAmountOf(const SaleLine &s) { return util::roundTo(double(s.rate) * double(s.qty), 2); }

// Made with pline and date alone; debit stays 0 until a later pass in generate, as it depends on
// the returned quantity already being set on the purchase line.
struct ReturnLine {
    int pline = 0;
    QDate date;
    double debit = 0; // what it debits: rate x quantity, within what the bill was paid for it
};

// A receipt against an invoice, or a payment of a purchase bill.
struct Voucher {
    int doc = 0; // index into invoices or bills
    QDate date;
    double amount = 0;
};

// The window the generated bills are stored by (purmain.billform): the bill
// without excise, which adds its net rounded to the rupee to the supplier's
// billed total.
const QString kBillForm = QStringLiteral("purbill3");

// A purchase line's amount and VAT (5 % of it) as the bill stores them.
double lineAmountOf(const PurchaseLine &l) { return util::roundTo(l.rate * l.qty, 2); }
// Takes the rounded line amount, not rate times quantity again, so the VAT agrees with the stored
// amount: 120.00 gives 6.00.
double lineVatOf(double amount) { return util::roundTo(amount * 0.05, 2); }

// A bill's totals as its window works them out: the total and VAT the sums
// of its lines', rounded after each addition; the net total (ntotamt) to the
// paisa; and what the save adds to the supplier's billed total, the net to
// the rupee (a half to the even rupee). The bill's tax amount is 0: its net
// holds the lines' VAT alone.
struct BillTotals {
    double total = 0, vat = 0, net = 0, supplier = 0;
};

BillTotals billTotals(const Bill &b, const QVector<PurchaseLine> &plines)
{
    BillTotals t;
    for (int k = 0; k < b.lines; ++k) {
        const double amount = lineAmountOf(plines[b.firstLine + k]);
        t.total = util::roundTo(t.total + amount, 2);
        t.vat = util::roundTo(t.vat + lineVatOf(amount), 2);
    }
    t.net = util::roundTo(t.total + t.vat, 2);
    t.supplier = doccore::roundRupeeHalfEven(t.net);
    return t;
}

// What the purchase return of all that is left of a line debits: its rate
// x the quantity, within what its bill was paid for it (free strips come
// back within their line's share), as a return's save works it out.
double returnDebit(const PurchaseLine &l, const Bill &b, const QVector<PurchaseLine> &plines,
                   const QString &medcode, const QList<QString> &codes)
{
    // The bill is rebuilt as the rows doccore reads from the database, so the debit follows
    // doccore's rules instead of a second set kept here. The caller must pass the codes in the
    // order of the bill's lines and must have set l.returned.
    const BillTotals tot = billTotals(b, plines);
    doccore::BillRows rows;
    rows.header = {kBillForm, 0.0, 0.0, tot.vat, 0.0, 0.0, 0.0};
    for (int k = 0; k < b.lines; ++k) {
        const PurchaseLine &o = plines[b.firstLine + k];
        const double amount = lineAmountOf(o);
        // The closing 5.0 is the same percentage lineVatOf uses and generate writes as kst; if one
        // changes, the others must follow.
        rows.lines.append({k + 1, codes[k], o.batch, o.qty, o.free, amount, lineVatOf(amount), 0.0, 0.0, 0.0, QVariant(),
                           o.rate, 5.0});
    }
    const doccore::SoldLines paid = doccore::billPaid(rows);
    const doccore::Pick p = doccore::pickLine(paid, 0, doccore::paidKey(medcode, l.batch));
    // When no line of the bill matches the medicine and batch, the debit is plainly quantity times
    // rate, without the upper bound.
    if (p.index < 0)
        return util::roundTo(l.returned * l.rate, 2);
    const doccore::SoldLine &s = paid[p.index];
    // The smaller of two sums wins: the returned quantity at the line's rate, and the bound for
    // that quantity. Both are compared in the small unit before the result is turned back.
    return doccore::toRupees(std::min(doccore::toPaise(l.returned * s.rate), doccore::boundOf(s, l.returned)));
}

// For example 20270301 becomes 03/2027: dividing by 100 gives 202703, whose last two digits are
// the month, and dividing by 10000 gives the year.
QString expiryText(int etd) { return QStringLiteral("%1/%2").arg(etd / 100 % 100, 2, 10, QLatin1Char('0')).arg(etd / 10000); }

// Two letters and four digits, such as ab0042. Nothing checks for repeats; a batch is told apart
// by its purchase line, not by its code.
QString batchCode(Rng &rng)
{
    static const char letters[] = "abcdefghjkmnprstuvwxyz";
    // The array's size counts the closing zero byte, so the last letter sits at size minus 2.
    std::uniform_int_distribution<int> l(0, int(sizeof(letters)) - 2);
    std::uniform_int_distribution<int> dgt(0, 9999);
    return QStringLiteral("%1%2%3").arg(QLatin1Char(letters[l(rng)])).arg(QLatin1Char(letters[l(rng)]))
        .arg(dgt(rng), 4, 10, QLatin1Char('0'));
}

// The indexes and triggers dropped for the bulk load (recreate: the
// statements that make them again, the triggers last). The triggers' monthly
// movement and each day's sums are filled once after the load
// (fillStockMonths, fillDaySums), not row by row.
void dropIndexes(QSqlDatabase &d, QStringList &recreate)
{
    QSqlQuery q(d);
    // Entries without SQL text are the indexes SQLite makes itself for keys and unique columns;
    // those cannot be dropped. The sort expression is 0 for an index and 1 for a trigger, which
    // puts triggers last in recreate.
    q.exec(QStringLiteral("select type, name, sql from sqlite_master where type in ('index', 'trigger') and sql is not null "
                          "order by type = 'trigger'"));
    // The DROP statements are gathered first and run after the query is finished, because SQLite
    // refuses to drop objects while a statement is still reading the schema table.
    QStringList drops;
    while (q.next()) {
        drops << QStringLiteral("DROP %1 \"%2\"").arg(q.value(0).toString().toUpper(), q.value(1).toString());
        recreate << q.value(2).toString();
    }
    q.finish();
    for (const QString &sql : drops)
        run(d, sql);
}

// A connection for reading a benchmark database of either engine, closed
// (not thrown) when the file or the server's database is not there.
QSqlDatabase openReading(const QString &name, const QString &path)
{
    if (db::isServerSetting(path)) {
        try {
            return db::openConnection(name, path);
        } catch (const db::DbError &) {
            // The false asks for the handle without opening it again; callers look at isOpen and
            // treat a closed connection as nothing found.
            return QSqlDatabase::database(name, false);
        }
    }
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    d.setDatabaseName(path);
    d.open();
    return d;
}

} // namespace

QString ownFilePath()
{
    // A folder of the account's own, which the programs' rule for a
    // database's folder takes (the temporary folder, shared by every
    // account, never holds a database).
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Used on a system that reports no cache location.
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    const QString folder = QDir(cache).filePath(QStringLiteral("pharmacy-bench"));
    // Access is limited to the owner each time the path is asked for, so a folder that existed
    // before is set as well. If the folder cannot be made the path is still returned, and opening
    // the file is what reports it.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(folder).filePath(QStringLiteral("pharma_bench_10y.db"));
}

// An empty variable counts as not set. ensureDatabase takes either a file path or a server
// setting, so the variable can choose the engine.
QString defaultPath()
{
    const QByteArray env = qgetenv("PHARMA_BENCH_DB");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return ownFilePath();
}

// The SQLite file that a server database is copied from. The variable has to name a file and not a
// server setting, because ensureDatabase calls itself with this path and relies on the second call
// taking the file branch.
QString sourceFilePath()
{
    const QByteArray env = qgetenv("PHARMA_BENCH_SQLITE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return ownFilePath();
}

// Returns the reason a path may not be used, or an empty string when it may. Server settings pass
// without a check here.
QString refusal(const QString &path)
{
    if (db::isServerSetting(path))
        return {};
    const QFileInfo file(path);
    // exists() follows links and is false for a link whose target is gone. The second test sends
    // such a link to the check for existing files instead of treating it as a new one.
    if (!file.exists() && !file.isSymLink())
        return db::newDatabaseRefusal(path);
    return db::checkDatabaseFile(path).refusal;
}

// Counts the rows of the main tables. A database that cannot be opened leaves the summary as it
// was created, without an exception.
Summary describe(const QString &path)
{
    Summary s;
    {
        // The inner block matters: the connection object and the queries must be destroyed before
        // removeDatabase, or Qt warns that the connection is still in use.
        QSqlDatabase d = openReading(QStringLiteral("BenchDescribe"), path);
        if (d.isOpen()) {
            auto count = [&](const QString &sql) {
                QSqlQuery q(d);
                // A query that fails, for instance on a missing table, counts as 0.
                return (q.exec(sql) && q.next()) ? q.value(0).toLongLong() : 0;
            };
            s.medicines = count(QStringLiteral("select count(*) from product"));
            s.suppliers = count(QStringLiteral("select count(*) from supplier"));
            s.customers = count(QStringLiteral("select count(*) from customer"));
            s.purchaseBills = count(QStringLiteral("select count(*) from purmain"));
            s.purchaseLines = count(QStringLiteral("select count(*) from purgrid"));
            // Lines with something still on the shelf; a leftover sent back in full no longer
            // counts.
            s.linesWithStock = count(QStringLiteral("select count(*) from purgrid where (qty + \"free\" - issues - \"return\") > 0"));
            s.invoices = count(QStringLiteral("select count(*) from salemain"));
            s.invoiceLines = count(QStringLiteral("select count(*) from salegrid"));
            s.purchaseReturnLines = count(QStringLiteral("select count(*) from purchretgrid"));
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("BenchDescribe"));
    return s;
}

namespace {

// True only when the marker table exists, has a row and that row's key is equal to the wanted one.
// A run that broke off has no such row and so counts as not complete.
bool isComplete(const QString &path, const QString &key)
{
    // Opening a missing path through SQLite would create an empty file there, so absence is
    // settled before the connection is made.
    if (!db::isServerSetting(path) && !QFile::exists(path))
        return false;
    bool ok = false;
    {
        QSqlDatabase d = openReading(QStringLiteral("BenchCheck"), path);
        if (d.isOpen()) {
            QSqlQuery q(d);
            ok = q.exec(QStringLiteral("select options from bench_marker")) && q.next() && q.value(0).toString() == key;
            q.finish();
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("BenchCheck"));
    return ok;
}

// Works in three stages: draw the masters and documents in memory, add up the running totals, then
// write. Totals are complete before the first row is written, so each row is inserted once and not
// updated afterwards. The order of the random draws is part of the result: an extra draw early on
// changes everything after it.
void generate(QSqlDatabase &d, const Options &o, const QDate &lastDay)
{
    QElapsedTimer t;
    t.start();
    // The engine gives the same numbers everywhere, but the standard leaves the distributions and
    // std::shuffle to each library, so one seed gives equal data only with the same library.
    Rng rng(o.seed);
    std::uniform_real_distribution<double> u(0, 1);

    // Speed is bought with durability: with no sync and no journal, a crash can leave the file
    // unusable. That is acceptable because such a file lacks the marker and is deleted and made
    // again by the next call.
    run(d, QStringLiteral("PRAGMA synchronous = OFF"));
    run(d, QStringLiteral("PRAGMA journal_mode = OFF"));
    // A negative cache size is counted in KiB, so this allows about 200 MB.
    run(d, QStringLiteral("PRAGMA cache_size = -200000"));
    run(d, QStringLiteral("PRAGMA temp_store = MEMORY"));
    db::createSchema(d);
    db::seedReferenceData(d);
    QStringList indexes;
    // Must come after createSchema, which makes the indexes, and before the first insert. The list
    // is needed again at the end, where the statements are run back.
    dropIndexes(d, indexes);
    progress("schema", t);

    // Both ends count. One year ending on 31 December starts on 1 January, which makes 365 days,
    // or 366 in a leap year.
    const QDate firstDay = lastDay.addYears(-o.years).addDays(1);
    const int days = int(firstDay.daysTo(lastDay)) + 1;

    QVector<Medicine> meds = makeMedicines(rng, o.medicines);
    QVector<Supplier> sups = makeSuppliers(rng, o.suppliers);
    QVector<Customer> cus = makeCustomers(rng, o.customers);
    std::vector<double> medWeights;
    for (const Medicine &m : meds)
        medWeights.push_back(m.weight);
    std::discrete_distribution<int> pickMed(medWeights.begin(), medWeights.end());
    // Each medicine is bought mostly from a few regular suppliers.
    std::vector<std::array<int, 3>> medSuppliers(size_t(meds.size()));
    // Three draws that may fall on the same supplier, which then counts as more regular. At least
    // one supplier is needed, since the range would otherwise end at -1.
    for (auto &s : medSuppliers)
        for (int &x : s)
            x = std::uniform_int_distribution<int>(0, int(sups.size()) - 1)(rng);
    progress("masters", t);

    // Purchase bills: about ten lines each, spread over the years, a little
    // heavier in the first month while the shelves are stocked.
    QVector<Bill> bills;
    QVector<PurchaseLine> plines;
    plines.reserve(o.purchaseLines);
    {
        std::vector<int> billDays;
        int total = 0;
        std::vector<int> counts;
        while (total < o.purchaseLines) {
            // Three to seventeen lines a bill, ten on average. The last bill takes whatever is
            // left, perhaps one or two, so the sum is exactly the number asked for.
            const int n = std::min(o.purchaseLines - total, 3 + std::uniform_int_distribution<int>(0, 14)(rng));
            counts.push_back(n);
            total += n;
        }
        // One bill in fifty is put into the first 30 days on top of those that fall there by
        // chance.
        for (size_t i = 0; i < counts.size(); ++i)
            billDays.push_back(u(rng) < 0.02 ? std::uniform_int_distribution<int>(0, 29)(rng)
                                             : std::uniform_int_distribution<int>(0, days - 1)(rng));
        // Sorting the days makes bill numbers rise with the date and puts the purchase lines in
        // date order, which the sales loop depends on when it shelves them.
        std::sort(billDays.begin(), billDays.end());
        for (size_t i = 0; i < counts.size(); ++i) {
            Bill b;
            b.billno = qint64(i) + 1;
            b.date = firstDay.addDays(billDays[i]);
            b.lines = counts[i];
            b.firstLine = int(plines.size());
            b.type = u(rng) < 0.8 ? QStringLiteral("Credit") : QStringLiteral("Cash");
            // The bill's supplier: the regular supplier of its first medicine.
            const int firstMed = pickMed(rng);
            b.supplier = medSuppliers[size_t(firstMed)][std::uniform_int_distribution<int>(0, 2)(rng)];
            QSet<int> onBill;
            for (int k = 0; k < b.lines; ++k) {
                int med = k == 0 ? firstMed : pickMed(rng);
                // A medicine appears once on a bill, so the loop draws until it finds a new one.
                // With up to seventeen lines there must be at least that many medicines, or it
                // would not end.
                while (onBill.contains(med))
                    med = pickMed(rng);
                onBill.insert(med);
                const Medicine &m = meds[med];
                PurchaseLine l;
                l.bill = int(bills.size());
                l.med = med;
                // Enough for about thirty sale lines.
                double qty = 30.0 * m.avgSale * (0.7 + 0.8 * u(rng));
                // Tablets are bought in tens, the rest in whole units, never fewer than 10 or 1.
                // At 14 tablets a sale the quantity lies between about 290 and 630.
                qty = m.strips ? std::max(10.0, std::round(qty / 10) * 10) : std::max(1.0, std::round(qty));
                l.qty = qty;
                // About one line in eight brings a tenth more for free: 420 bought gives 42.
                l.free = u(rng) < 0.12 ? std::floor(qty / 10) : 0;
                // Each purchase varies by up to 5 % around the medicine's base rate, kept to four
                // decimals since a single tablet costs little.
                l.rate = util::roundTo(m.baseRate * (0.95 + 0.1 * u(rng)), 4);
                l.mrp = util::roundTo(l.rate * 1.25, 2);
                const QDate exp = b.date.addMonths(12 + std::uniform_int_distribution<int>(0, 24)(rng));
                // Expiry is 12 to 36 months after the bill, moved to the first of its month: year
                // 2027 and month 3 give 20270000 + 300 + 1.
                l.etd = exp.year() * 10000 + exp.month() * 100 + 1;
                l.batch = batchCode(rng);
                plines.append(l);
            }
            bills.append(b);
        }
        // A few batches come again on a later bill (same batch code and expiry).
        QHash<int, int> lastOfMed;
        // Runs after all bills exist so that a line can look back at the medicine's previous one.
        // lastOfMed holds the index of that line and is updated after the comparison, or a line
        // would find itself.
        for (int i = 0; i < plines.size(); ++i) {
            PurchaseLine &l = plines[i];
            auto it = lastOfMed.constFind(l.med);
            if (it != lastOfMed.constEnd() && u(rng) < 0.04) {
                const PurchaseLine &prev = plines[*it];
                // The earlier batch is reused only if it still has more than 120 days to run on
                // the new bill's date; otherwise the delivery would arrive nearly expired.
                if (bills[l.bill].date.daysTo(QDate(prev.etd / 10000, prev.etd / 100 % 100, 1)) > 120) {
                    l.batch = prev.batch;
                    l.etd = prev.etd;
                }
            }
            lastOfMed[l.med] = i;
        }
    }
    progress("purchase bills", t);

    // Invoices per day: growing over the years, quieter on Sundays; sales
    // start once the first month's stock is in.
    QVector<Invoice> invoices;
    invoices.reserve(o.invoices);
    QVector<SaleLine> slines;
    slines.reserve(o.invoiceLines);
    {
        const int startDay = 30;
        std::vector<double> cum;
        double sum = 0;
        for (int dd = startDay; dd < days; ++dd) {
            const QDate day = firstDay.addDays(dd);
            // Trade grows each year by 6 % of the starting level, so after ten years a weekday
            // weighs 1.6; Sundays, day 7 in Qt, count half.
            sum += (1.0 + 0.06 * (dd / 365.0)) * (day.dayOfWeek() == 7 ? 0.5 : 1.0);
            cum.push_back(sum);
        }
        std::vector<int> perDay(cum.size());
        int given = 0;
        for (size_t i = 0; i < cum.size(); ++i) {
            // Rounding the running total instead of each day keeps the sum exact. Five invoices
            // over three equal days have the marks 1.67, 3.33 and 5, rounded to 2, 3 and 5, which
            // gives 2, 1 and 2.
            const int upTo = int(std::llround(cum[i] / sum * o.invoices));
            perDay[i] = upTo - given;
            given = upTo;
        }
        const double linesPerInvoice = double(o.invoiceLines) / o.invoices;

        // Stock of every medicine: its batches by expiry, earliest first.
        std::vector<std::vector<int>> active(size_t(meds.size()));
        // The first purchase line not yet on the shelf; it only moves forward, so each line is
        // shelved once.
        int nextLine = 0;
        qint64 seriesCount[3] = {0, 0, 0};
        std::vector<double> cusWeights;
        // The departments at the front weigh 400 each and buy far more often than a person, whose
        // weight falls slowly from below 1 with the position.
        for (int i = 0; i < cus.size(); ++i)
            cusWeights.push_back(i < int(std::size(kDepartments)) ? 400.0 : 1.0 / std::pow(double(i + 1), 0.3));
        std::discrete_distribution<int> pickCus(cusWeights.begin(), cusWeights.end());

        for (int dd = 0; dd < days; ++dd) {
            const QDate day = firstDay.addDays(dd);
            // The day's purchases are on the shelf before its sales.
            while (nextLine < plines.size() && bills[plines[nextLine].bill].date <= day) {
                const PurchaseLine &l = plines[nextLine];
                auto &v = active[size_t(l.med)];
                // upper_bound puts a batch behind those with the same expiry, so equal ones are
                // sold in the order they arrived and the list stays sorted by expiry.
                auto pos = std::upper_bound(v.begin(), v.end(), l.etd,
                                            [&](int etd, int idx) { return etd < plines[idx].etd; });
                v.insert(pos, nextLine);
                ++nextLine;
            }
            // Placed after the shelving so that deliveries of the first 30 days are in stock when
            // sales begin.
            if (dd < startDay)
                continue;
            // A batch is sold until a month before its expiry month.
            const QDate cutoff = day.addMonths(1);
            // On a day in March the cutoff is April: a batch expiring in April is no longer sold,
            // one expiring in May still is.
            const int cutoffEtd = cutoff.year() * 10000 + cutoff.month() * 100 + 1;
            const int n = perDay[size_t(dd - startDay)];
            for (int k = 0; k < n; ++k) {
                Invoice inv;
                inv.day = dd;
                inv.customer = pickCus(rng);
                const Customer &c = cus[inv.customer];
                const bool vosk = c.type == QLatin1String("VOSK");
                // Out-patients pay cash, departments and in-patients buy on credit, and VOSK
                // customers do either with equal chance; for them alone a number is drawn here.
                inv.cash = c.type == QLatin1String("Out-Patient") || (vosk && u(rng) < 0.5);
                // Series C goes to VOSK whether cash or credit; for the others A is cash and B is
                // credit.
                inv.series = vosk ? 'C' : (inv.cash ? 'A' : 'B');
                // The index this invoice will have if it is kept. That holds because nothing else
                // is appended to invoices before it is.
                const int invIndex = int(invoices.size());
                // Lines of the invoice: 1 to 5, about three on average.
                int want = std::max(1, int(std::lround(linesPerInvoice + (u(rng) - 0.5) * 4.0)));
                const qint64 linesLeft = qint64(o.invoiceLines) - slines.size();
                const qint64 invLeft = qint64(o.invoices) - invoices.size();
                // The last invoice takes all the lines still missing.
                if (invLeft <= 1)
                    want = int(std::max<qint64>(1, linesLeft));
                // Leaves at least one line for each invoice still to come: with 10 lines and 9
                // invoices left, this one may have 10 - 8 = 2.
                want = int(std::min<qint64>(want, std::max<qint64>(1, linesLeft - (invLeft - 1))));
                QSet<int> used;
                int made = 0;
                // Tries can fail because a medicine is already on the invoice or out of stock, so
                // there are six for each wanted line. An invoice may end up shorter than planned,
                // but the loop cannot run forever.
                for (int a = 0; a < want * 6 && made < want; ++a) {
                    const int med = pickMed(rng);
                    if (used.contains(med))
                        continue;
                    auto &v = active[size_t(med)];
                    // Drop sold-out and no-longer-saleable batches from the front.
                    while (!v.empty()) {
                        const PurchaseLine &l = plines[v.front()];
                        // Returns are not subtracted because they are simulated only after all the
                        // sales.
                        const double left = l.qty + l.free - l.issues;
                        // Erasing for good is right here: the cutoff moves only forward and a
                        // batch is not refilled. As the list is sorted by expiry, the first usable
                        // batch ends the search.
                        if (left <= 0 || l.etd <= cutoffEtd)
                            v.erase(v.begin());
                        else
                            break;
                    }
                    if (v.empty())
                        continue;
                    PurchaseLine &l = plines[v.front()];
                    const Medicine &m = meds[med];
                    // Tablets vary from 0.3 to 1.7 times the average, so 14 gives 4 to 24; other
                    // forms vary from 0.5 to 1.5 times, so 4 infusions give 2 to 6.
                    double need = m.strips ? std::round(m.avgSale * (0.3 + 1.4 * u(rng)))
                                           : std::max(1.0, std::round(m.avgSale * (0.5 + u(rng))));
                    need = std::max(1.0, need);
                    // A line takes from one batch and is cut to what that batch still holds, which
                    // keeps issues from passing qty + free.
                    const double q = std::min(need, l.qty + l.free - l.issues);
                    l.issues += q;
                    l.sold = true;
                    used.insert(med);
                    SaleLine s;
                    s.invoice = invIndex;
                    s.pline = v.front();
                    s.qty = float(q);
                    // VOSK customers pay the purchase rate, everyone else the mrp, which is a
                    // quarter more.
                    s.rate = float(vosk ? l.rate : l.mrp);
                    // The invoice's total is the sum of its lines' amounts.
                    inv.total = util::roundTo(inv.total + saleAmountOf(s), 2);
                    slines.append(s);
                    ++made;
                }
                // An invoice for which nothing was in stock is dropped before it gets a number, so
                // neither the index nor the series has a gap. The number of invoices can therefore
                // end below the one asked for.
                if (made == 0)
                    continue;
                inv.total = util::roundTo(inv.total, 2);
                inv.seriesNo = ++seriesCount[inv.series - 'A'];
                invoices.append(inv);
                if (slines.size() >= o.invoiceLines)
                    break;
            }
        }
    }
    progress("sales simulated", t);

    // Expired leftovers: most go back to their supplier, some stay on the shelf.
    QVector<ReturnLine> rlines;
    {
        const QDate monthStart(lastDay.year(), lastDay.month(), 1);
        // In the same form as etd, so the two compare directly; a batch expiring in the current
        // month is not yet a leftover.
        const int nowEtd = util::mtd(monthStart);
        for (int i = 0; i < plines.size(); ++i) {
            PurchaseLine &l = plines[i];
            const double left = l.qty + l.free - l.issues;
            // Three out of four expired leftovers go back. The chance is drawn only for lines that
            // passed the first two tests.
            if (left > 0 && l.etd < nowEtd && u(rng) < 0.75) {
                // Returned within the first three weeks of the month in which the batch expires.
                QDate when = QDate(l.etd / 10000, l.etd / 100 % 100, 1).addDays(std::uniform_int_distribution<int>(0, 20)(rng));
                if (when > lastDay)
                    when = lastDay;
                // The whole remainder goes back, so nothing of this line stays on the shelf.
                l.returned = left;
                l.sold = true;
                rlines.append({i, when});
            }
        }
        // The order by date is needed when writing, where neighbouring lines with the same date
        // are gathered into one return document.
        std::sort(rlines.begin(), rlines.end(), [](const ReturnLine &a, const ReturnLine &b) { return a.date < b.date; });
        // A separate pass after the selection, because returnDebit reads the returned quantity set
        // above.
        for (ReturnLine &r : rlines) {
            const PurchaseLine &l = plines[r.pline];
            const Bill &b = bills[l.bill];
            QList<QString> codes;
            for (int k = 0; k < b.lines; ++k)
                codes << meds[plines[b.firstLine + k].med].code;
            r.debit = returnDebit(l, b, plines, meds[l.med].code, codes);
        }
    }

    // The money: a cash invoice is paid at the counter (its receipt on the
    // day), a credit invoice mostly paid within six weeks; a bill is paid,
    // mostly, a month after it came. What is not due by the last day is
    // still owed. Drawn from a generator of their own, so the documents
    // above stay as they were.
    QVector<Voucher> receipts, payments;
    {
        // The separate engine is seeded from the same seed, so the payments are as repeatable as
        // the documents.
        Rng money(o.seed ^ 0x6d6f6e6579ULL);
        std::uniform_int_distribution<int> later(7, 45);
        for (int i = 0; i < invoices.size(); ++i) {
            const Invoice &inv = invoices[i];
            const QDate date = firstDay.addDays(inv.day + (inv.cash ? 0 : later(money)));
            // Credit customers pay 96 %, so an invoice of 100.00 leaves 4.00 owing; a cash invoice
            // is settled in full.
            const double amount = inv.cash ? inv.total : util::roundTo(inv.total * 0.96, 2);
            if (date <= lastDay && amount > 0)
                receipts.append({i, date, amount});
        }
        for (int i = 0; i < bills.size(); ++i) {
            const QDate date = bills[i].date.addDays(30);
            // The bill's rupee total less 3 %: for 158 the payment is 153.26 and 4.74 stays owed
            // to the supplier.
            const double amount = util::roundTo(billTotals(bills[i], plines).supplier * 0.97, 2);
            if (date <= lastDay && amount > 0)
                payments.append({i, date, amount});
        }
        auto byDate = [](const Voucher &a, const Voucher &b) { return a.date < b.date; };
        // Voucher numbers are given by position later, so sorting makes them rise with the date.
        // The stable sort keeps documents of one day in their own order.
        std::stable_sort(receipts.begin(), receipts.end(), byDate);
        std::stable_sort(payments.begin(), payments.end(), byDate);
    }

    // Running totals, each grown by what the document's save adds to it: a
    // bill its stored net total, a receipt its amount (no discount), a
    // payment its amount, a purchase return each line's amount.
    for (const Bill &b : bills)
        sups[b.supplier].billed += billTotals(b, plines).supplier;
    // After this loop the sold flags are final; purgrid must be written later than this, or paid
    // bills would lack them.
    for (const Voucher &p : payments) {
        sups[bills[p.doc].supplier].paid += p.amount;
        // A payment flags its bill's lines.
        for (int k = 0; k < bills[p.doc].lines; ++k)
            plines[bills[p.doc].firstLine + k].sold = true;
    }
    for (const ReturnLine &r : rlines) {
        const PurchaseLine &l = plines[r.pline];
        sups[bills[l.bill].supplier].returned += r.debit;
    }
    for (const Invoice &inv : invoices)
        cus[inv.customer].billed += inv.total;
    for (const Voucher &r : receipts)
        cus[invoices[r.doc].customer].received += r.amount;

    // ---------------------------------------------------------- writing
    const QString logger = QStringLiteral("admin");
    {
        // The transaction is declared before the insert in this and the following blocks, so the
        // prepared statement is destroyed first and is no longer open when the transaction ends by
        // a ROLLBACK.
        TableTx tx(d);
        Insert ins(d, QStringLiteral("product"), {"medcode", "medname", "mftr", "genname", "uom", "rlvl", "reqty", "store"});
        const char *const stores[] = {"Refrigerator", "Shelf1", "Shelf2", "Shelf3", "Shelf4"};
        for (int i = 0; i < meds.size(); ++i) {
            const Medicine &m = meds[i];
            // The generic name is the first word of the name alone: FOLIC ACID 5MG TAB gives
            // FOLIC.
            ins << m.code << m.name << QStringLiteral("MFR %1").arg(1 + i % 180) << m.name.section(QLatin1Char(' '), 0, 0)
                << m.uom << m.rlvl << m.reqty << QString::fromLatin1(stores[i % 5]);
            ins.exec();
        }
        tx.commit();
    }
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("supplier"), {"supname", "address", "licno", "phone", "fax", "cstno", "kstno", "opbal", "recpts", "paymts", "return"});
        for (int i = 0; i < sups.size(); ++i) {
            const Supplier &s = sups[i];
            // The columns read differently from what they hold: recpts takes what the supplier
            // billed and paymts what was paid. The opening balance is 0, so what is owed follows
            // from these sums.
            ins << s.name << QStringLiteral("Market Road %1").arg(i + 1) << QStringLiteral("Dl-%1").arg(1000 + i)
                << QStringLiteral("0484-%1").arg(200000 + i * 37) << QString() << QStringLiteral("Cst%1").arg(i)
                << QStringLiteral("Kst%1").arg(i) << 0.0 << util::roundTo(s.billed, 2) << util::roundTo(s.paid, 2)
                << util::roundTo(s.returned, 2);
            ins.exec();
        }
        tx.commit();
    }
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("customer"), {"cusname", "cusid", "address", "phone", "isdoc", "opbal", "custype", "recpts", "paymts", "return"});
        for (const Customer &c : cus) {
            // As with suppliers, recpts holds what was billed and paymts what was received. No
            // sales returns are simulated, so return is 0.
            ins << c.stored << c.id << c.address << double(9400000000LL + c.id) << QStringLiteral("No") << 0.0 << c.type
                << util::roundTo(c.billed, 2) << util::roundTo(c.received, 2) << 0.0;
            ins.exec();
        }
        tx.commit();
    }
    progress("masters written", t);
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("purmain"), {"billno", "logger", "purdate", "supname", "PurchaseType", "totamt", "discount", "tax",
                                                  "vatamount", "exeduty", "refno", "lotheramt", "aotheramt", "ntotamt", "mtd", "billform"});
        for (const Bill &b : bills) {
            const BillTotals tot = billTotals(b, plines);
            ins << b.billno << logger << util::isoDate(b.date) << sups[b.supplier].name << b.type << tot.total << 0.0 << 0.0
                << tot.vat << 0.0 << QStringLiteral("INV/%1").arg(b.billno) << 0.0 << 0.0 << tot.net << util::mtd(b.date) << kBillForm;
            ins.exec();
        }
        tx.commit();
    }
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("purgrid"), {"billno", "medcode", "medname", "rate", "qty", "free", "cst", "kst", "others", "amount",
                                                  "mrp", "excise", "discountper", "mftr", "batch", "expiry", "mtd", "etd", "issues",
                                                  "return", "pflag"});
        for (const PurchaseLine &l : plines) {
            const Medicine &m = meds[l.med];
            const Bill &b = bills[l.bill];
            const double amount = lineAmountOf(l);
            // The mftr column takes the line's VAT amount, not a maker's name. pflag is the text
            // true, or NULL for a line that was neither sold, returned nor paid.
            ins << b.billno << m.code << m.name << l.rate << l.qty << l.free << 0.0 << 5.0 << 0.0 << amount << l.mrp << 0.0 << 0.0
                << lineVatOf(amount) << l.batch << expiryText(l.etd) << util::mtd(b.date) << l.etd << l.issues
                << l.returned << (l.sold ? QVariant(QStringLiteral("true")) : QVariant(QMetaType(QMetaType::QString)));
            ins.exec();
        }
        tx.commit();
    }
    progress("purchases written", t);
    {
        // One purchase return per supplier and day, its lines the expired leftovers.
        TableTx tx(d);
        Insert head(d, QStringLiteral("purchretmain"), {"retno", "logger", "retdt", "supname", "billno", "totamt", "taxamt", "mtd"});
        Insert line(d, QStringLiteral("purchretgrid"), {"retno", "medcode", "medname", "prate", "pqty", "batch", "rqty", "amount", "reson", "mtd", "billno"});
        qint64 retno = 0;
        int i = 0;
        // Each pass of the outer loop writes one return document from a run of neighbouring lines
        // with the same date and supplier: suppliers 4, 4, 7 on one day give two documents.
        while (i < rlines.size()) {
            const QDate date = rlines[i].date;
            const int sup = bills[plines[rlines[i].pline].bill].supplier;
            int j = i;
            double total = 0;
            ++retno;
            while (j < rlines.size() && rlines[j].date == date && bills[plines[rlines[j].pline].bill].supplier == sup) {
                const PurchaseLine &l = plines[rlines[j].pline];
                const double amount = rlines[j].debit;
                total += amount;
                // The purchased quantity includes the free units, because the returned quantity
                // may include them too.
                line << retno << meds[l.med].code << meds[l.med].name << l.rate << (l.qty + l.free) << l.batch << l.returned
                     << amount << QStringLiteral("E") << util::mtd(date) << bills[l.bill].billno;
                line.exec();
                ++j;
            }
            // Written after its lines because the total is known only then. The bill number is
            // that of the first line; the others carry their own in purchretgrid.
            head << retno << logger << util::isoDate(date) << sups[sup].name << bills[plines[rlines[i].pline].bill].billno
                 << util::roundTo(total, 2) << 0.0 << util::mtd(date);
            head.exec();
            // Continues behind the run just written. The inner loop takes at least line i itself,
            // so the outer loop always advances.
            i = j;
        }
        tx.commit();
    }
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("salemain"), {"invno", "seriesno", "series", "cusname", "custype", "address", "docname", "saltype",
                                                   "saledate", "mtd", "totamt", "discount", "discountRemark", "logger"});
        for (int i = 0; i < invoices.size(); ++i) {
            const Invoice &inv = invoices[i];
            const Customer &c = cus[inv.customer];
            const QDate date = firstDay.addDays(inv.day);
            // invno is the index plus 1, the same rule the salegrid and tblSeries rows use;
            // seriesno is letter and number together, such as A17.
            ins << qint64(i + 1) << QStringLiteral("%1%2").arg(QLatin1Char(inv.series)).arg(inv.seriesNo)
                << QString(QLatin1Char(inv.series)) << c.stored << c.type << c.address << QStringLiteral("DR. %1").arg(1 + i % 40)
                << (inv.cash ? QStringLiteral("Cash") : QStringLiteral("Credit")) << util::isoDate(date) << util::mtd(date)
                << inv.total << 0.0 << QString() << logger;
            ins.exec();
        }
        tx.commit();
    }
    progress("invoices written", t);
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("salegrid"), {"invno", "sinvno", "medcode", "medname", "batch", "sbatch", "rate", "expiry", "cst",
                                                   "others", "qty", "amount", "mtd", "jst"});
        for (const SaleLine &s : slines) {
            const Invoice &inv = invoices[s.invoice];
            const PurchaseLine &l = plines[s.pline];
            const Medicine &m = meds[l.med];
            // batch joins the batch code and the bill number, as in ab0042,17, which tells apart
            // two deliveries of one batch; sbatch holds the code alone.
            ins << qint64(s.invoice + 1) << QStringLiteral("%1%2").arg(QLatin1Char(inv.series)).arg(inv.seriesNo) << m.code << m.name
                << l.batch + QLatin1Char(',') + QString::number(bills[l.bill].billno) << l.batch << double(s.rate)
                << expiryText(l.etd) << 0.0 << 0.0 << double(s.qty) << saleAmountOf(s)
                << util::mtd(firstDay.addDays(inv.day)) << 0.0;
            ins.exec();
        }
        tx.commit();
    }
    progress("invoice lines written", t);
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("receipt"), {"voucherno", "logger", "recdate", "cusname", "custype", "invno", "mode",
                                                  "amount", "discount", "mtd"});
        for (int i = 0; i < receipts.size(); ++i) {
            const Voucher &r = receipts[i];
            const Invoice &inv = invoices[r.doc];
            const Customer &c = cus[inv.customer];
            // The receipt names its invoice by the series text such as B12, not by the plain
            // number kept in salemain.invno.
            ins << qint64(i + 1) << logger << util::isoDate(r.date) << c.stored << c.type
                << QStringLiteral("%1%2").arg(QLatin1Char(inv.series)).arg(inv.seriesNo) << QStringLiteral("Cash") << r.amount
                << 0.0 << util::mtd(r.date);
            ins.exec();
        }
        tx.commit();
    }
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("payments"), {"voucherno", "logger", "PurchaseBill", "paydate", "supname", "mode", "amount", "mtd"});
        for (int i = 0; i < payments.size(); ++i) {
            const Voucher &p = payments[i];
            const Bill &b = bills[p.doc];
            ins << qint64(i + 1) << logger << b.billno << util::isoDate(p.date) << sups[b.supplier].name << QStringLiteral("Cash")
                << p.amount << util::mtd(p.date);
            ins.exec();
        }
        tx.commit();
    }
    progress("receipts and payments written", t);
    // One pass over all invoices for each series. fldid is the number within the series and
    // fldInvno the invoice's overall number, so either leads to the other.
    for (char series : {'A', 'B', 'C'}) {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("tblSeries%1").arg(QLatin1Char(series)), {"fldid", "fldInvno", "fldSeriesNo"});
        for (int i = 0; i < invoices.size(); ++i) {
            const Invoice &inv = invoices[i];
            if (inv.series != series)
                continue;
            ins << inv.seriesNo << qint64(i + 1) << QStringLiteral("%1%2").arg(QLatin1Char(series)).arg(inv.seriesNo);
            ins.exec();
        }
        tx.commit();
    }
    {
        TableTx tx(d);
        Insert ins(d, QStringLiteral("tblPharmacy"), {"fldName", "fldAddress"});
        ins << QStringLiteral("GENERAL HOSPITAL PHARMACY") << QStringLiteral("Hospital Road, Ernakulam");
        ins.exec();
        tx.commit();
    }
    // The indexes first: the months are then summed from the sale lines'
    // (medname, mtd, qty) index without a sort; the triggers last.
    for (const QString &sql : indexes)
        if (!sql.startsWith(QLatin1String("CREATE TRIGGER")))
            run(d, sql);
    progress("indexes built", t);
    // Both fills must run before the triggers return: they read complete tables and write the sums
    // in one go.
    db::fillStockMonths(d);
    db::fillDaySums(d);
    // SQLite keeps the opening words of a stored statement in capitals, so this comparison finds
    // each trigger whatever the schema's own spelling.
    for (const QString &sql : indexes)
        if (sql.startsWith(QLatin1String("CREATE TRIGGER")))
            run(d, sql);
    // Gathers the statistics the query planner works from, which is why it follows the index
    // builds.
    run(d, QStringLiteral("ANALYZE"));
    progress("monthly and yearly stock and the days' sums filled", t);
}


// The marker row: the options the database was made with, written last.
void writeMarker(QSqlDatabase &d, const QString &key)
{
    // Serves both engines and expects the bench_marker table to exist already. It must be the last
    // write, since its row is what declares the database complete.
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO bench_marker (options, made) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

// ------------------------------------------------------------ copy to a server

// The libpq connection string of a server setting, for psql: each value
// quoted as libpq reads it.
QString connectionString(const db::ServerSetting &s)
{
    QStringList words;
    for (auto it = s.words.cbegin(); it != s.words.cend(); ++it) {
        QString v = it.value();
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // added in front of a quote would itself be doubled. The value a'b becomes 'a\'b'.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        words << it.key() + QStringLiteral("='") + v + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}

// A quote inside the name is doubled, as SQL requires. The copy is needed because replace changes
// the string it is called on.
QString quoted(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Reads the first column of every row as text and finishes before returning, so the caller may
// change the listed objects straight away.
QStringList column(QSqlDatabase &d, const QString &sql)
{
    QSqlQuery q(d);
    if (!q.exec(sql))
        throw std::runtime_error(("SQL failed: " + sql + ": " + q.lastError().text()).toStdString());
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The server's database the setting names, made on the server when it is
// not there yet (through its maintenance database "postgres"), as the
// administrator's guide makes the pharmacy's: in the locale C, where the
// server folds A to Z alone in names, as the file does.
QSqlDatabase openOrCreateServerDatabase(const QString &setting)
{
    const QString connection = QString::fromLatin1(kConnection);
    try {
        return db::openConnection(connection, setting);
    } catch (const db::DbError &missing) {
        // Reached after any failure to connect, not just a missing database. If creating it fails
        // too, the message below shows both reasons.
        db::ServerSetting s = db::parseServerSetting(setting);
        const QString name = s.value("dbname");
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // Creates a database only under a plain name of letters, digits and underscores; for
        // another name, or postgres itself, the first error is passed on unchanged.
        if (!plain.match(name).hasMatch() || name == QLatin1String("postgres"))
            throw;
        std::fprintf(stderr, "  creating the database %s on the server\n", qPrintable(name));
        {
            QSqlDatabase admin = db::openConnection(QStringLiteral("BenchCreate"), db::withDatabaseName(setting, QStringLiteral("postgres")));
            QSqlQuery q(admin);
            // PostgreSQL allows an encoding and locale different from the usual template's only
            // when copying template0.
            const bool made = q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'").arg(quoted(name)));
            // Taken before the query is finished and the connection closed, while the error text
            // is still there.
            const QString why = q.lastError().text();
            q.finish();
            admin.close();
            if (!made)
                throw std::runtime_error(("cannot create the database " + name + ": " + missing.description() + "; " + why).toStdString());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("BenchCreate"));
        return db::openConnection(connection, setting);
    }
}

// Empties a server's database for a new copy: only one that is empty or
// holds an earlier benchmark database (its marker table) is emptied.
void emptyServerDatabase(QSqlDatabase &d, const QString &setting)
{
    // Looks only at the current schema, which is also the only one dropped below.
    const QStringList tables = column(d, QStringLiteral("select table_name from information_schema.tables "
                                                        "where table_schema = current_schema()"));
    if (tables.isEmpty())
        return;
    if (!tables.contains(QStringLiteral("bench_marker")))
        throw std::runtime_error(("the database " + setting + " holds tables of its own: a benchmark database is made "
                                  "only in an empty database or over an earlier benchmark database").toStdString());
    const QString schema = quoted(column(d, QStringLiteral("select current_schema()")).value(0));
    // Dropping the schema removes its tables with their indexes and triggers in one step; it is
    // made again at once so the new tables have a place.
    run(d, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    run(d, QStringLiteral("CREATE SCHEMA %1").arg(schema));
}

// How a column's values are written into the COPY text; types other than the integer and double
// precision ones go as text.
enum class Kind { Integer, Real, Text };

// Streams every row of one table of the SQLite file into the server's table
// of the same name through psql's COPY FROM STDIN (psql started with an
// argument list, no shell). The number of rows.
qint64 copyTable(QSqlDatabase &source, QSqlDatabase &target, const QString &table, const QString &connection)
{
    QSqlQuery cols(target);
    // The server's columns decide what is read, in one order for both the select and the COPY
    // list, so the two sides need not define them in the same order.
    cols.prepare(QStringLiteral("select column_name, data_type from information_schema.columns "
                                "where table_schema = current_schema() and table_name = ? order by ordinal_position"));
    cols.addBindValue(table);
    if (!cols.exec())
        throw std::runtime_error(cols.lastError().text().toStdString());
    QStringList names;
    QVector<Kind> kinds;
    while (cols.next()) {
        names << quoted(cols.value(0).toString());
        const QString type = cols.value(1).toString();
        kinds << (type == QLatin1String("bigint") || type == QLatin1String("integer") ? Kind::Integer
                  : type == QLatin1String("double precision")                          ? Kind::Real
                                                                                         : Kind::Text);
    }
    const QString list = names.join(QLatin1Char(','));
    QSqlQuery rows(source);
    // Rows are read once from front to back, so Qt need not keep those already passed in memory.
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("select %1 from %2").arg(list, quoted(table))))
        throw std::runtime_error(("cannot read " + table + ": " + rows.lastError().text()).toStdString());
    // Fetches the first row too, which is why the loop below tests at its end. For an empty table
    // psql is not started.
    if (!rows.next())
        return 0;

    QProcess psql;
    psql.setProgram(QStringLiteral("psql"));
    // -X leaves out the user's startup file, which could change psql's behaviour, and
    // ON_ERROR_STOP makes an SQL error show in the exit code checked at the end.
    psql.setArguments({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                       QStringLiteral("-d"), connection, QStringLiteral("-c"),
                       QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quoted(table), list)});
    // Standard output passes through, while standard error is kept so that its text can go into
    // the exception.
    psql.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    psql.start();
    if (!psql.waitForStarted())
        throw std::runtime_error("cannot start psql: " + psql.errorString().toStdString());
    QByteArray buf;
    qint64 n = 0;
    const int width = int(kinds.size());
    do {
        for (int c = 0; c < width; ++c) {
            if (c > 0)
                buf += '\t';
            const QVariant v = rows.value(c);
            if (v.isNull())
                buf += "\\N";
            else if (kinds[c] == Kind::Integer)
                buf += QByteArray::number(v.toLongLong());
            else if (kinds[c] == Kind::Real)
                buf += QByteArray::number(v.toDouble(), 'g', 17);
            else
                masters::servercopy::appendCopyText(buf, v.toString().toUtf8());
        }
        buf += '\n';
        ++n;
        // Sent in pieces of about 4 MiB, so the table is never held whole as text.
        if (buf.size() > (1 << 22)) {
            psql.write(buf);
            buf.clear();
            // Waits while more than 16 MiB is still queued, so a slow server does not make memory
            // grow. The state test ends the wait if psql has stopped.
            while (psql.bytesToWrite() > (1 << 24) && psql.state() == QProcess::Running)
                psql.waitForBytesWritten(-1);
        }
    } while (rows.next());
    psql.write(buf);
    // Closing the input tells psql that the data has ended; without it COPY would go on waiting
    // and so would the next line, which has no time limit.
    psql.closeWriteChannel();
    psql.waitForFinished(-1);
    if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        throw std::runtime_error(("COPY of " + table + " failed: " + QString::fromLocal8Bit(psql.readAllStandardError()))
                                     .toStdString());
    return n;
}

// Copies the SQLite file at source into the server's database the setting
// names: the schema made by the program, every table's rows, the indexes
// built after the rows, the identity columns moved past their largest
// number, VACUUM ANALYZE, and the marker row (the table made first, so an
// interrupted copy is recognised and made again).
void copyToServer(const QString &source, const QString &setting, const QString &key)
{
    QElapsedTimer t;
    t.start();
    std::fprintf(stderr, "Copying %s into %s ...\n", qPrintable(source), qPrintable(setting));
    const QString connection = connectionString(db::parseServerSetting(setting));
    {
        QSqlDatabase src = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("BenchCopySource"));
        src.setDatabaseName(source);
        // The source is only read, so the copy cannot change the file other runs reuse.
        src.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!src.open())
            throw std::runtime_error(("cannot open " + source + ": " + src.lastError().text()).toStdString());
        QSqlDatabase d = openOrCreateServerDatabase(setting);
        try {
            emptyServerDatabase(d, setting);
            // Made before the schema and without a row: a later call then finds the table, knows
            // the database as its own and may empty it, while isComplete still says no.
            run(d, QStringLiteral("CREATE TABLE bench_marker (options TEXT, made TEXT)"));
            db::createSchema(d);
            progress("schema", t);
            QStringList indexes;
            {
                QSqlQuery q(d);
                // An index that belongs to a constraint carries the constraint's name and cannot
                // be dropped on its own, so those stay in place during the load.
                if (!q.exec(QStringLiteral("select indexname, indexdef from pg_indexes where schemaname = current_schema() "
                                           "and indexname not in (select conname from pg_constraint)")))
                    throw std::runtime_error(q.lastError().text().toStdString());
                QStringList names;
                while (q.next()) {
                    names << q.value(0).toString();
                    indexes << q.value(1).toString();
                }
                for (const QString &n : names)
                    run(d, QStringLiteral("DROP INDEX %1").arg(quoted(n)));
                // The triggers too: the file's monthly movement comes with
                // its rows, and the lines must not be counted again.
                for (const db::TriggerStatement &tr : db::keptSumTriggerStatements(true)) {
                    run(d, QStringLiteral("DROP TRIGGER %1 ON %2").arg(tr.name, tr.table));
                    // Added behind the index statements, so the triggers come back last.
                    indexes << tr.sql;
                }
            }
            const QStringList sourceTables = column(src, QStringLiteral("select name from sqlite_master where type = 'table'"));
            const QStringList tables = column(d, QStringLiteral("select table_name from information_schema.tables where "
                                                                "table_schema = current_schema() and table_type = 'BASE TABLE' "
                                                                "and table_name not in ('bench_marker', 'pharmacy_schema')"));
            for (const QString &table : tables) {
                // Compared without regard to case, because PostgreSQL folds unquoted names to
                // small letters: tblSeriesA may be listed as tblseriesa.
                const auto found = std::find_if(sourceTables.cbegin(), sourceTables.cend(), [&](const QString &n) {
                    return n.compare(table, Qt::CaseInsensitive) == 0;
                });
                // A table the file does not have stays as createSchema left it.
                if (found == sourceTables.cend())
                    continue;
                const qint64 n = copyTable(src, d, table, connection);
                if (n > 0) {
                    const QString what = QStringLiteral("%1: %2 rows").arg(table).arg(n);
                    progress(qPrintable(what), t);
                }
            }
            // Loading rows with their own numbers does not move the sequence behind an identity
            // column. Each is set so that the next number is the largest plus 1: 251 after 250,
            // and 1 for an empty table.
            QSqlQuery ids(d);
            if (!ids.exec(QStringLiteral("select table_name, column_name from information_schema.columns "
                                         "where table_schema = current_schema() and is_identity = 'YES'")))
                throw std::runtime_error(ids.lastError().text().toStdString());
            QStringList numbering;
            while (ids.next())
                numbering << QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%3), 0) + 1, false) FROM %1")
                                 .arg(quoted(ids.value(0).toString()), ids.value(1).toString(), quoted(ids.value(1).toString()));
            ids.finish();
            for (const QString &sql : numbering)
                run(d, sql);
            // Holds for this connection only and gives the index builds more memory for sorting.
            run(d, QStringLiteral("SET maintenance_work_mem = '512MB'"));
            // The server's autovacuum may be at work on a table just loaded:
            // it gives way to an index build that has waited a second (the
            // server's deadlock_timeout), so the build waits as long as it
            // takes rather than the half second of a workstation.
            run(d, QStringLiteral("SET lock_timeout = 0"));
            for (const QString &sql : indexes)
                run(d, sql);
            progress("indexes built", t);
            // Has to run outside a transaction, so none may be open on this connection here.
            run(d, QStringLiteral("VACUUM ANALYZE"));
            progress("vacuumed and analyzed", t);
            writeMarker(d, key);
        } catch (...) {
            // Both connections are closed before the error goes on. The marker row is missing
            // then, so the next call starts the copy anew.
            d.close();
            src.close();
            throw;
        }
        d.close();
        src.close();
    }
    // Only after the block, when the connection objects that used these names are gone.
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
    QSqlDatabase::removeDatabase(QStringLiteral("BenchCopySource"));
}
} // namespace

// Returns the row counts and the seconds spent, with reused set when nothing had to be made.
// Failures come out as exceptions. A file at path without the matching marker is deleted and
// replaced, so the path must be one meant for the benchmark.
Summary ensureDatabase(const QString &path, const Options &options)
{
    const QString key = optionsKey(options);
    QElapsedTimer t;
    t.start();
    if (isComplete(path, key)) {
        Summary s = describe(path);
        s.reused = true;
        s.seconds = t.elapsed() / 1000.0;
        return s;
    }
    if (db::isServerSetting(path)) {
        // A server's database is the SQLite file's copy: the same rows, so
        // both engines measure one pharmacy.
        const QString source = sourceFilePath();
        // Called with the same options, so a file that already matches is reused and only the copy
        // takes time; one file can serve several servers.
        ensureDatabase(source, options);
        copyToServer(source, path, key);
        Summary s = describe(path);
        s.seconds = t.elapsed() / 1000.0;
        return s;
    }
    QFile::remove(path);
    // Fixed once and handed down, so a run that passes midnight still works with one last day.
    const QDate lastDay = options.lastDay.isValid() ? options.lastDay : QDate::currentDate();
    std::fprintf(stderr, "Generating the ten-year database at %s ...\n", qPrintable(path));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(kConnection));
        d.setDatabaseName(path);
        if (!d.open())
            throw std::runtime_error(("cannot create " + path + ": " + d.lastError().text()).toStdString());
        try {
            generate(d, options, lastDay);
            // The marker is written last: a file without it is incomplete.
            run(d, QStringLiteral("CREATE TABLE bench_marker (options TEXT, made TEXT)"));
            writeMarker(d, key);
            run(d, QStringLiteral("PRAGMA journal_mode = DELETE"));
        } catch (...) {
            // The unfinished file stays on disk; lacking its marker, it is removed and made again
            // by the next call.
            d.close();
            QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
            throw;
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
    Summary s = describe(path);
    s.seconds = t.elapsed() / 1000.0;
    return s;
}

// Saves a copy of the invoice numbered model under a new number, header and lines in one
// transaction, so the header is not committed without its lines. The series letter is copied as it
// is. Its own statements touch these two tables alone: no stock, customer total or series table is
// changed by them. If model does not exist, nothing is inserted and no error follows.
void saveCopyOfInvoice(const QSqlDatabase &d, qint64 model, qint64 invno, const QString &seriesno)
{
    db::Transaction tx(d);
    // The first two bound values stand in the select list as the new numbers, the third picks the
    // invoice to copy; columns left out of the list take their defaults.
    db::exec(QStringLiteral("insert into salemain (invno, seriesno, series, cusname, custype, address, docname, saltype, "
                            "saledate, mtd, totamt, discount, discountRemark, logger, tran_denied) select ?, ?, series, "
                            "cusname, custype, address, docname, saltype, saledate, mtd, totamt, discount, "
                            "discountRemark, logger, tran_denied from salemain where invno = ?"),
             {invno, seriesno, model}, d);
    db::exec(QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, "
                            "\"others\", qty, amount, mtd, jst) select ?, ?, medcode, medname, batch, sbatch, rate, "
                            "expiry, cst, \"others\", qty, amount, mtd, jst from salegrid where invno = ?"),
             {invno, seriesno, model}, d);
    tx.commit();
}

} // namespace benchgen
