// A clerk's day through the program's own windows, on the books named by
// --db (a copy the program may write: it adds a user for the day, saves a
// sale, a bill, a return each way and a voucher of each kind, and writes a
// backup it restores): the log-in with its alerts; every window of the
// Inputs, Masters, Queries, Graphs and Tools menus opened as the menu opens
// it; the newest and the oldest sale, bill and return loaded as the counter
// loads them; a new sale, bill, sales return, purchase return, money
// receipt, payment, bank deposit and petty expense typed key by key up to
// SAVE; the pick lists with and without a typed beginning; the first and
// the last record of each master window; the query window's statements and
// the chart over a month and over the whole books; every report of the
// report tree over a month and over the whole books, and every report of the
// Outputs menu, each to its first page and whole; Backup and Restore. Each
// act's time is printed with the goal it is held to, and on a server, after
// the day, the statements that took each act's time (from
// pg_stat_statements where the server has it loaded, else from the server's
// log of slow statements when it can be read back); at the end the day's
// peak memory of the program and, on a server on this machine, of the
// server's processes of the books.
//
//   bench_clerkday --db=PATH|postgresql:... [--small] [--only=REGEX] [--server-log=FILE]
//
// --small makes (or reuses) the two-year pharmacy of the suites at PATH,
// for trying the program out. --only keeps the acts whose name matches.
//
// Every act prints one line "ACT<tab>goal<tab>ms<tab>reference ms<tab>name"
// (reference -1 where the act has none), which both-engines.sh reads to set
// the file and the server side by side. Goals: "open" a window opened
// (under 100 ms); "quick" a load, a save, a keystroke's answer (under
// 50 ms); "list" a list within 1.3 times its query; "page" a report's first
// page (under 1 s); "whole" a whole report within 1.5 times its query (a
// list or a whole report within 50 ms is not held to its query); "long" no
// goal of its own (the log-in, Backup, Restore): only the
// server's, within 1.5 times the file's or under 15 ms where the file's is
// under 10.

#include "benchmain.h"
#include "saleinvoice.h"

#include "accounts/frmbank.h"
#include "accounts/frmmoneyreceipt.h"
#include "accounts/payments.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/password.h"
#include "data/textutil.h"
#include "masters/backuprestore.h"
#include "masters/masterrecordform.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "purchase/purchbill.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "reports/chartdata.h"
#include "reports/graphs.h"
#include "reports/query.h"
#include "reports/querystatement.h"
#include "reports/register_reports.h"
#include "reports/reporttree.h"
#include "sales/allsales.h"
#include "sales/frmNewSalesReturn.h"
#include "sales/invoicecore.h"
#include "shell/application.h"
#include "shell/brelune.h"
#include "shell/login.h"
#include "shell/outputsmenu.h"
#include "stock/purchret.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace {

// ------------------------------------------------------------------ acts

// A statement the server ran during an act: its time and runs, and its text
// (read from pg_stat_statements once, at the end of the day, by its id).
struct Spent {
    QString queryid;
    double ms = 0;
    qint64 calls = 0;
    QString text;
};
using SpentList = std::vector<Spent>;

struct Act {
    QString name;
    QString goal;
    double ms = 0;
    double refMs = -1;
    QStringList said;       // the messages the program showed during the act
    SpentList statements;   // on a server: what took the time
};

std::vector<Act> g_acts;
bool g_awaitingWindow = false;
QList<QPointer<ui::Form>> g_driven; // the windows openThrough drives, outermost first
QStringList g_closedWindows;
QRegularExpression g_only;
ui::ScriptedMessages *g_msgs = nullptr;

double since(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

bool wanted(const QString &name) { return !g_only.isValid() || g_only.pattern().isEmpty() || g_only.match(name).hasMatch(); }

// Whether the act meets its own goal on this engine (the server's goal
// against the file is both-engines.sh's).
bool meets(const Act &a)
{
    if (a.goal == QLatin1String("open"))
        return a.ms < 100;
    if (a.goal == QLatin1String("quick"))
        return a.ms < 50;
    if (a.goal == QLatin1String("page"))
        return a.ms < 1000;
    // A list or a whole report that comes within a keystroke's 50 ms is
    // not held to its query: below that the window's own drawing is most
    // of it.
    if (a.goal == QLatin1String("list"))
        return a.refMs < 0 || a.ms <= 1.3 * a.refMs || a.ms < 50;
    if (a.goal == QLatin1String("whole"))
        return a.refMs < 0 || a.ms <= 1.5 * a.refMs || a.ms < 50;
    return true;
}

// ------------------------------------------------------------------ memory

// A process's peak resident memory (VmHWM) and its private memory now
// (RssAnon), in kB, from /proc/PID/status ("self" for this program); -1
// where it cannot be read.
struct ProcMemory {
    qint64 peakKb = -1;
    qint64 privateKb = -1;
};

ProcMemory procMemory(const QString &pid)
{
    ProcMemory m;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const auto kb = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong(); };
        if (line.startsWith("VmHWM:"))
            m.peakKb = kb();
        else if (line.startsWith("RssAnon:"))
            m.privateKb = kb();
    }
    return m;
}

// ------------------------------------------------------------------ the server's statements

// What the server spent its time on between two moments: pg_stat_statements
// read before and after (on a connection of its own), the statements whose
// time grew most; or, where the server has not loaded the extension, its log
// of statements over 10 ms (asked of every session of the books' database)
// read back through the server from where it had got to, the lines of the
// sessions of these books alone. The log is the file the server names
// (pg_current_logfile) or the one --server-log names (a server that writes
// its log to its standard error).
class ServerStatements {
    // Every statement's time and runs so far, without its text: the
    // extension's view reads its whole file of texts at each reading (tens
    // of milliseconds of the server's, before and after every act, which
    // slowed the act after it), the function called with false does not.
    static constexpr const char *kTotals =
        "SELECT queryid::text, total_exec_time, calls FROM pg_stat_statements(false) "
        "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database())";

public:
    // Before the program's own connection opens: the sessions opened after
    // this log their slow statements.
    void open(const QString &setting, const QString &logFile)
    {
        if (!setting.startsWith(QLatin1String(db::kPostgresPrefix)))
            return;
        try {
            m_db = db::openServerActivityConnection(QStringLiteral("clerkday-statements"), setting);
        } catch (const db::DbError &e) {
            m_how = QStringLiteral("no connection for the statements: ") + e.description();
            return;
        }
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
        if (q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_statements(false)"))) {
            m_how = QStringLiteral("pg_stat_statements");
            m_extension = true;
            // The entries of databases dropped since (the copies of days
            // before) would fill the extension's room, and it would then
            // drop the day's least run statements, texts and all, before
            // texts() reads them. Where the role may not, they stay.
            q.exec(QStringLiteral("SELECT pg_stat_statements_reset(0, d, 0) FROM (SELECT DISTINCT dbid AS d FROM "
                                  "pg_stat_statements(false) WHERE dbid NOT IN (SELECT oid FROM pg_database)) AS gone"));
            return;
        }
        const QString why = q.lastError().text().simplified();
        if (q.exec(QStringLiteral("SELECT pg_current_logfile()")) && q.next() && !q.value(0).isNull())
            m_log = q.value(0).toString();
        if (m_log.isEmpty())
            m_log = logFile;
        QString database;
        if (q.exec(QStringLiteral("SELECT current_database()")) && q.next())
            database = q.value(0).toString();
        if (m_log.isEmpty() || database.isEmpty()) {
            m_how = QStringLiteral("no record of statements: pg_stat_statements (%1), and the server writes no log "
                                   "file (--server-log names the file its standard error goes to)")
                        .arg(why);
            m_log.clear();
            return;
        }
        const QString quoted = QLatin1Char('"') + QString(database).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                               + QLatin1Char('"');
        if (!q.exec(QStringLiteral("ALTER DATABASE %1 SET log_min_duration_statement = 10").arg(quoted))) {
            m_how = QStringLiteral("no record of statements: pg_stat_statements (%1), log_min_duration_statement "
                                   "(%2)")
                        .arg(why, q.lastError().text().simplified());
            m_log.clear();
            return;
        }
        m_how = QStringLiteral("the server's log %1, statements over 10 ms (pg_stat_statements: %2)").arg(m_log, why);
    }
    QString how() const { return m_how; }

    struct Mark {
        std::map<QString, std::pair<double, qint64>> totals; // queryid: time, calls
        qint64 logAt = -1;
    };

    Mark mark()
    {
        Mark m;
        if (!m_db.isValid())
            return m;
        QSqlQuery q(m_db);
        if (m_extension) {
            if (q.exec(QString::fromLatin1(kTotals)))
                while (q.next())
                    m.totals[q.value(0).toString()] = {q.value(1).toDouble(), q.value(2).toLongLong()};
        } else if (!m_log.isEmpty()) {
            q.prepare(QStringLiteral("SELECT size FROM pg_stat_file(?)"));
            q.addBindValue(m_log);
            if (q.exec() && q.next())
                m.logAt = q.value(0).toLongLong();
        }
        return m;
    }

    // This bench's own statements (the program reads none of these views):
    // they ran between the acts, and are no act's time.
    static bool benchOwn(const QString &text)
    {
        for (const char *view : {"pg_stat_statements", "pg_stat_activity", "pg_stat_file", "pg_read_file"})
            if (text.contains(QLatin1String(view)))
                return true;
        return false;
    }

    // The statements that took a millisecond or more since the mark; from
    // pg_stat_statements without their texts (texts() names them at the
    // end of the day), from the log with them.
    SpentList since(const Mark &before)
    {
        SpentList spent;
        if (!m_db.isValid())
            return spent;
        QSqlQuery q(m_db);
        if (m_extension) {
            if (!q.exec(QString::fromLatin1(kTotals)))
                return spent;
            while (q.next()) {
                const auto was = before.totals.find(q.value(0).toString());
                const double ms = q.value(1).toDouble() - (was == before.totals.end() ? 0 : was->second.first);
                const qint64 calls = q.value(2).toLongLong() - (was == before.totals.end() ? 0 : was->second.second);
                if (calls > 0 && ms >= 1)
                    spent.push_back({q.value(0).toString(), ms, calls, {}});
            }
        } else if (before.logAt >= 0) {
            // The sessions of these books, by the process number each log line begins with.
            QStringList sessions;
            if (q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database()")))
                while (q.next())
                    sessions << QStringLiteral("[%1]").arg(q.value(0).toLongLong());
            q.prepare(QStringLiteral("SELECT pg_read_file(?, ?, 4000000)"));
            q.addBindValue(m_log);
            q.addBindValue(before.logAt);
            if (!q.exec() || !q.next())
                return spent;
            static const QRegularExpression duration(QStringLiteral("duration: ([0-9.]+) ms\\s+(.*)$"));
            for (const QString &l : q.value(0).toString().split(QLatin1Char('\n'))) {
                const auto m = duration.match(l);
                if (!m.hasMatch() || benchOwn(m.captured(2))
                    || std::none_of(sessions.cbegin(), sessions.cend(),
                                    [&l](const QString &p) { return l.contains(p); }))
                    continue;
                const QString text = m.captured(2).simplified().left(240);
                auto same = std::find_if(spent.begin(), spent.end(), [&text](const Spent &s) { return s.text == text; });
                if (same == spent.end())
                    spent.push_back({{}, m.captured(1).toDouble(), 1, text});
                else
                    same->ms += m.captured(1).toDouble(), ++same->calls;
            }
        }
        return spent;
    }

    // The texts of the statements pg_stat_statements holds, by id (one
    // statement has one id in every database): read once, as reading them
    // (the extension reads its whole file of texts) is many times the work
    // of reading the totals.
    std::map<QString, QString> texts()
    {
        std::map<QString, QString> out;
        if (!m_db.isValid() || !m_extension)
            return out;
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("SELECT DISTINCT ON (queryid) queryid::text, query FROM pg_stat_statements")))
            while (q.next())
                out[q.value(0).toString()] = q.value(1).toString().simplified().left(240);
        return out;
    }

    // The memory of the server processes serving these books (every session
    // of the database but this bench's own), read from /proc where the server
    // runs on this machine (a process whose name is not the server's is not
    // read): the most their private memory came to together at any sample,
    // and each one's peak resident memory, which counts the shared buffers
    // it touched.
    void sampleBackends()
    {
        if (!m_db.isValid())
            return;
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND pid <> pg_backend_pid()")))
            return;
        qint64 together = 0;
        bool any = false;
        while (q.next()) {
            const QString pid = q.value(0).toString();
            QFile comm(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("postgres")) {
                m_unreadable = true;
                continue;
            }
            const ProcMemory m = procMemory(pid);
            if (m.peakKb < 0) {
                m_unreadable = true;
                continue;
            }
            any = true;
            together += m.privateKb;
            m_backendPeakKb[pid] = std::max(m_backendPeakKb[pid], m.peakKb);
        }
        if (any)
            m_backendPrivateKb = std::max(m_backendPrivateKb, together);
    }
    // -1 where no process of the server could be read.
    qint64 backendPrivateKb() const { return m_backendPrivateKb; }
    qint64 backendPeakKb() const
    {
        qint64 most = -1;
        for (const auto &[pid, kb] : m_backendPeakKb)
            most = std::max(most, kb);
        return m_backendPeakKb.empty() ? -1 : most;
    }
    int backendCount() const { return int(m_backendPeakKb.size()); }
    bool someUnreadable() const { return m_unreadable; }
    bool isServer() const { return m_db.isValid(); }

private:
    std::map<QString, qint64> m_backendPeakKb;
    qint64 m_backendPrivateKb = -1;
    bool m_unreadable = false;
    QSqlDatabase m_db;
    QString m_how;
    QString m_log;
    bool m_extension = false;
};

ServerStatements g_server;

// Runs an act and records it: fn returns its time (and may give more acts
// through add). The messages shown and the server's statements of the
// whole run are the act's.
void add(Act a)
{
    std::printf("ACT\t%s\t%.2f\t%.2f\t%s\n", qPrintable(a.goal), a.ms, a.refMs, qPrintable(a.name));
    for (const QString &s : a.said)
        std::printf("    said: %s\n", qPrintable(s.simplified().left(200)));
    g_acts.push_back(std::move(a));
    g_server.sampleBackends();
}

struct Watch {
    ServerStatements::Mark mark = g_server.mark();
    int said = g_msgs ? int(g_msgs->shown.size()) : 0;
    int closed = int(g_closedWindows.size());
    QStringList saidSince() const
    {
        QStringList out;
        if (g_msgs)
            for (int i = said; i < g_msgs->shown.size(); ++i)
                out << g_msgs->shown[i].text;
        for (int i = closed; i < g_closedWindows.size(); ++i)
            out << QStringLiteral("(the window %1, closed)").arg(g_closedWindows[i]);
        return out;
    }
};

// spent, when given, is the server's statements taken already (before a
// reference query of the bench's own ran).
void record(const QString &name, const QString &goal, double ms, double refMs, const Watch &w,
            const std::optional<SpentList> &spent = std::nullopt)
{
    Act a{name, goal, ms, refMs, w.saidSince(), {}};
    if (spent)
        a.statements = *spent;
    else if (ms >= 10)
        a.statements = g_server.since(w.mark);
    add(std::move(a));
}

// ------------------------------------------------------------------ driving the windows

void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A key on whatever has the focus; its time until the program has answered.
double press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *f = QApplication::focusWidget();
    if (!f)
        return -1;
    QElapsedTimer t;
    t.start();
    QTest::keyClick(f, Qt::Key(key), mods);
    return since(t);
}

// Text typed on whatever has the focus; the slowest key's time.
double typeText(const QString &text)
{
    double slowest = 0;
    for (const QChar c : text) {
        QWidget *f = QApplication::focusWidget();
        if (!f)
            return -1;
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(f, QString(c));
        slowest = std::max(slowest, since(t));
    }
    return slowest;
}

// The middle of three runs of an act that can be repeated (fn returns its ms).
template <class F> double medianOfThree(F fn)
{
    double t[3];
    for (double &v : t)
        v = fn();
    std::sort(t, t + 3);
    return t[1];
}

// A timed key recorded as an act of its own.
void key(const QString &name, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Watch w;
    const double ms = press(k, mods);
    record(name, QStringLiteral("quick"), ms, -1, w);
}

void typed(const QString &name, const QString &text)
{
    Watch w;
    const double ms = typeText(text);
    record(name, QStringLiteral("quick"), ms, -1, w);
}

// Makes a shown window the active one, so that its focus events fire (a
// window that does not become so within half a second is driven all the same).
void makeActive(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w, 500))
        std::fprintf(stderr, "the window %s did not become active\n", qPrintable(w->objectName()));
}

void closeWindows()
{
    for (report::PreviewWindow *p : report::openPreviews())
        delete p;
    ui::forms().unloadAll();
    settle();
}

// Runs a command that opens a window and times it until the window is up:
// a modal window when its own loop first runs (then inside runs in that
// loop, and the window is closed after it), any other when the command has
// returned and the events it left are handled. The window's name, or empty.
struct Opened {
    double ms = -1;
    QPointer<ui::Form> form;
};

// A modal window the day does not drive (the offer to print after SAVE) is
// closed as soon as it is up, and said among the act's messages; the one
// openThrough waits for, and the one it drives, are left alone.
void closeUndrivenWindows()
{
    auto *f = qobject_cast<ui::Form *>(QApplication::activeModalWidget());
    if (g_awaitingWindow || !f || !f->isVisible() || g_driven.contains(QPointer<ui::Form>(f)))
        return;
    g_closedWindows << f->formName();
    if (!ui::forms().unload(f->formName()))
        f->done(QDialog::Rejected);
}

Opened openThrough(const std::function<void()> &command, const std::function<void(ui::Form *)> &inside = {})
{
    Opened out;
    bool modal = false;
    const bool wasAwaiting = std::exchange(g_awaitingWindow, true);
    const qsizetype wasDriven = g_driven.size();
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (modal)
            return;
        auto *f = qobject_cast<ui::Form *>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        modal = true;
        out.ms = since(clock);
        out.form = f;
        poll.stop();
        g_awaitingWindow = wasAwaiting;
        g_driven << f;
        makeActive(f);
        if (inside)
            inside(f);
        if (f && f->isVisible() && !ui::forms().unload(f->formName()))
            f->done(QDialog::Rejected);
    });
    poll.start();
    clock.start();
    command();
    g_awaitingWindow = wasAwaiting;
    if (!modal) {
        settle();
        out.ms = since(clock);
        poll.stop();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<ui::Form *>(w); f && f->isVisible() && f != ui::forms().mainWindow())
                out.form = f;
        if (out.form && inside) {
            g_driven << out.form;
            makeActive(out.form);
            inside(out.form);
        }
    }
    g_driven.resize(wasDriven);
    return out;
}

// A report run from a window: the time until its preview shows the first
// page, and until the run returns (every row read and laid out).
struct ReportRun {
    double firstMs = -1;
    double wholeMs = 0;
    bool previewed = false;
};

ReportRun runToPreview(const std::function<void()> &start)
{
    ReportRun out;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (out.firstMs < 0)
            for (report::PreviewWindow *w : report::openPreviews())
                if (w->isVisible() && w->hasFirstPage())
                    out.firstMs = since(clock);
    });
    poll.start();
    clock.start();
    start();
    settle();
    out.wholeMs = since(clock);
    poll.stop();
    out.previewed = !report::openPreviews().isEmpty();
    if (out.firstMs < 0 && out.previewed)
        out.firstMs = out.wholeMs;
    for (report::PreviewWindow *w : report::openPreviews())
        delete w;
    return out;
}

void recordReport(const QString &name, const ReportRun &r, double refMs, const Watch &w,
                  const std::optional<SpentList> &spent = std::nullopt)
{
    if (!r.previewed) {
        record(name + QStringLiteral(" (no preview)"), QStringLiteral("page"), r.wholeMs, -1, w, spent);
        return;
    }
    Act first{name + QStringLiteral(": first page"), QStringLiteral("page"), r.firstMs, -1, {}, {}};
    add(first);
    record(name + QStringLiteral(": whole"), QStringLiteral("whole"), r.wholeMs, refMs, w, spent);
}

// ------------------------------------------------------------------ the books

struct Books {
    QDate lastDay, firstDay;
    QString newestSale, oldestSale;
    QString newestBill, oldestBill;
    QString newestReturn, oldestReturn;
    // A recent invoice still owing (for the money receipt), the newest
    // bill's supplier (for the payment and the purchase return).
    QString owingInvoice, billSupplier;
    benchgen::SaleInputs sale;
};

QString text(const QString &sql)
{
    QSqlQuery q = db::exec(sql);
    return q.next() ? q.value(0).toString() : QString();
}

Books readBooks()
{
    Books b;
    b.lastDay = util::parseDmy(util::dmy(QDate::currentDate())).value_or(QDate::currentDate());
    const QString last = text(QStringLiteral("SELECT max(mtd) FROM salemain"));
    const QString first = text(QStringLiteral("SELECT min(mtd) FROM salemain"));
    if (!last.isEmpty())
        b.lastDay = QDate::fromString(last, QStringLiteral("yyyyMMdd"));
    b.firstDay = first.isEmpty() ? b.lastDay.addYears(-10) : QDate::fromString(first, QStringLiteral("yyyyMMdd"));
    b.newestSale = text(QStringLiteral("SELECT seriesno FROM salemain ORDER BY invno DESC LIMIT 1"));
    b.oldestSale = text(QStringLiteral("SELECT seriesno FROM salemain ORDER BY invno LIMIT 1"));
    b.newestBill = text(QStringLiteral("SELECT billno FROM purmain ORDER BY billno DESC LIMIT 1"));
    b.oldestBill = text(QStringLiteral("SELECT billno FROM purmain ORDER BY billno LIMIT 1"));
    b.newestReturn = text(QStringLiteral("SELECT retno FROM saleretmain ORDER BY retno DESC LIMIT 1"));
    b.oldestReturn = text(QStringLiteral("SELECT retno FROM saleretmain ORDER BY retno LIMIT 1"));
    b.owingInvoice = text(QStringLiteral(
        "SELECT seriesno FROM salemain m WHERE totamt - coalesce(discount, 0) > 1 AND NOT EXISTS "
        "(SELECT 1 FROM receipt r WHERE r.invno = m.seriesno) AND NOT EXISTS "
        "(SELECT 1 FROM saleretgrid g WHERE g.billno = m.seriesno) ORDER BY invno DESC LIMIT 1"));
    b.billSupplier = text(QStringLiteral("SELECT supname FROM purmain ORDER BY billno DESC LIMIT 1"));
    b.sale = benchgen::saleInputs();
    return b;
}

// The clerk of the day, with every right, unless the books have one.
const QString kClerk = QStringLiteral("dayclerk");
const QString kPassword = QStringLiteral("counter-day");

void addClerk()
{
    db::exec(QStringLiteral("DELETE FROM tblUserAccess WHERE fldUserName = ?"), {kClerk});
    const QStringList rights = {"Medicines",     "Suppliers",       "Customers",     "Setup",
                                "PurchaseBills", "PurchaseReturns", "PurchaseOrder", "SalesCash",
                                "SalesReturnCustomer", "ReceiptsCustomer", "Payments", "Outputs"};
    QStringList cols = {QStringLiteral("fldUserName"), QStringLiteral("fldPassword")};
    QVariantList vals = {kClerk, db::hashPassword(kPassword)};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    for (const QString &r : rights) {
        cols << r;
        vals << 1;
        marks << QStringLiteral("?");
    }
    db::exec(QStringLiteral("INSERT INTO tblUserAccess (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')), vals);
}

// ------------------------------------------------------------------ the day

shell::brelune *logIn()
{
    ui::forms().show(QStringLiteral("login"), ui::ShowMode::Free);
    auto *w = ui::forms().formAs<shell::login>(QStringLiteral("login"));
    makeActive(w);
    // The name, Enter, the password (LOGIN is enabled as the password box is entered).
    w->txt_username->setFocus();
    typeText(kClerk);
    press(Qt::Key_Return);
    typeText(kPassword);
    Watch watch;
    QElapsedTimer t;
    t.start();
    w->cmd_0->click();
    settle();
    const double ms = since(t);
    record(QStringLiteral("log in, the main window with its alerts"), QStringLiteral("long"), ms, -1, watch);
    return shell::mainWindow();
}

// The leaf items of a menu of the main window that can be chosen, in their
// order: each one's name and its path of captions ("Inputs > Sales > Returns").
std::vector<std::pair<QString, QString>> leafItems(shell::brelune *main, const QString &menu)
{
    std::vector<std::pair<QString, QString>> out;
    auto *m = main->findChild<QMenu *>(menu);
    if (!m)
        return out;
    const auto caption = [](const QString &text) { return QString(text).remove(QLatin1Char('&')).trimmed(); };
    std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &path) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                continue;
            const QString here = path + QStringLiteral(" > ") + caption(a->text());
            if (a->menu())
                walk(a->menu(), here);
            else
                out.emplace_back(a->objectName(), here);
        }
    };
    walk(m, caption(m->title()));
    return out;
}

void openMenuWindows(shell::brelune *main, const QString &menu, const QStringList &skip)
{
    for (const auto &[item, path] : leafItems(main, menu)) {
        if (skip.contains(item))
            continue;
        const QString name = QStringLiteral("open ") + path;
        if (!wanted(name))
            continue;
        Watch w;
        bool shown = true;
        const double ms = medianOfThree([&] {
            const Opened o = openThrough([&] { main->menuCommand(item); });
            shown = shown && o.form;
            closeWindows();
            return o.ms;
        });
        record(name + (shown ? QString() : QStringLiteral(" (no window)")), QStringLiteral("open"), ms, -1, w);
    }
}

// The sale window: the newest and the oldest invoice loaded, F1's lists,
// and a new sale typed up to SAVE.
void saleWindow(shell::brelune *main, const Books &b)
{
    openThrough([&] { main->menuCommand(QStringLiteral("allsal")); }, [&](ui::Form *f) {
        auto *w = qobject_cast<sales::allsales *>(f);
        if (!w)
            return;
        for (const auto &[which, number] : {std::pair<QString, QString>{QStringLiteral("newest"), b.newestSale},
                                            {QStringLiteral("oldest"), b.oldestSale}}) {
            if (number.isEmpty() || !wanted(QStringLiteral("load the ") + which + QStringLiteral(" sale")))
                continue;
            Watch watch;
            double show = 0, refresh = 0;
            const double load = medianOfThree([&] {
                w->Cmdshow()->setFocus();
                show = std::max(show, press(Qt::Key_Return));
                typeText(number);
                const double ms = press(Qt::Key_Return);
                w->cmd(0)->setFocus();
                refresh = std::max(refresh, press(Qt::Key_Return));
                return ms;
            });
            record(QStringLiteral("load the %1 sale (%2, Enter)").arg(which, number), QStringLiteral("quick"), load, -1,
                   watch);
            add({QStringLiteral("sale: SHOW, for the %1 (slowest of three)").arg(which), QStringLiteral("quick"), show,
                 -1, {}, {}});
            add({QStringLiteral("sale: REFRESH after the %1 (slowest of three)").arg(which), QStringLiteral("quick"),
                 refresh, -1, {}, {}});
        }
        if (wanted(QStringLiteral("sale: F1 list of invoice numbers"))) {
            w->Cmdshow()->setFocus();
            press(Qt::Key_Return);
            Watch watch;
            QElapsedTimer t;
            t.start();
            press(Qt::Key_F1);
            const double ms = since(t);
            const double ref = benchgen::medianMs([] { sales::seriesNumbers(); }, 1);
            record(QStringLiteral("sale: F1 list of invoice numbers, nothing typed"), QStringLiteral("list"), ms, ref,
                   watch);
            w->Combo5()->setEditText(QString());
            typeText(b.newestSale.left(2));
            Watch watch2;
            t.start();
            press(Qt::Key_F1);
            record(QStringLiteral("sale: F1 list of invoice numbers, \"%1\" typed").arg(b.newestSale.left(2)),
                   QStringLiteral("list"), since(t), ref, watch2);
            w->cmd(0)->setFocus();
            press(Qt::Key_Return);
        }
        if (!b.sale.complete() || !wanted(QStringLiteral("new sale")))
            return;
        // A new sale typed as at the counter: series, number, date, doctor,
        // customer type, customer, address, then one line.
        const benchgen::SaleSource &s = b.sale.sources.front();
        // The window as a clerk meets it after a sale: REFRESH gives the
        // sale type its first choice (the window opens on "Select"; the
        // loads above end with REFRESH, and without them the save would
        // stop at the sale type).
        w->cmd(0)->setFocus();
        press(Qt::Key_Return);
        w->Combo3()->setFocus();
        key(QStringLiteral("new sale: leave the series"), Qt::Key_Return);
        key(QStringLiteral("new sale: leave the number"), Qt::Key_Return);
        key(QStringLiteral("new sale: leave the date (the doctors' list)"), Qt::Key_Return);
        typed(QStringLiteral("new sale: type the doctor, slowest key"), QStringLiteral("dr rao"));
        key(QStringLiteral("new sale: leave the doctor"), Qt::Key_Return);
        w->Combo4()->setCurrentText(b.sale.custype);
        key(QStringLiteral("new sale: leave the customer type (the customers' list)"), Qt::Key_Return);
        typed(QStringLiteral("new sale: type the customer, slowest key"), b.sale.customer);
        key(QStringLiteral("new sale: leave the customer"), Qt::Key_Return);
        key(QStringLiteral("new sale: leave the address"), Qt::Key_Return);
        // The medicine pick list (F1 in the code cell), with nothing and
        // with the medicine's first letters typed.
        if (w->GTxt()->isVisible()) {
            w->GTxt()->clear();
            key(QStringLiteral("new sale: F1 medicine list, nothing typed"), Qt::Key_F1);
            press(Qt::Key_Escape);
            w->GTxt()->setFocus();
            w->GTxt()->clear();
            // The sale's list is by code: the code's beginning, a hundred-odd codes.
            const QString begun = s.medcode.left(std::max(1, int(s.medcode.size()) - 2));
            typeText(begun);
            key(QStringLiteral("new sale: F1 medicine list, \"%1\" typed").arg(begun), Qt::Key_F1);
            press(Qt::Key_Escape);
            w->GTxt()->setFocus();
            w->GTxt()->clear();
        }
        typed(QStringLiteral("new sale: type the code, slowest key"), s.medcode);
        key(QStringLiteral("new sale: leave the code (the batch grid)"), Qt::Key_Return);
        // The batches of the code: the one with stock and a later expiry is
        // taken (an expired one is refused, the cursor stays).
        for (int i = 0; i < 20 && QApplication::focusWidget() == w->medgrid(); ++i) {
            if (w->medgrid()->textMatrix(w->medgrid()->row(), 0).startsWith(s.batchText.section(QLatin1Char(','), 0, 0)))
                break;
            press(Qt::Key_Down);
        }
        key(QStringLiteral("new sale: choose the batch"), Qt::Key_Return);
        key(QStringLiteral("new sale: leave the CST"), Qt::Key_Return);
        typeText(QStringLiteral("5"));
        key(QStringLiteral("new sale: leave the VAT"), Qt::Key_Return);
        typeText(QStringLiteral("1"));
        key(QStringLiteral("new sale: leave the quantity"), Qt::Key_Return);
        key(QStringLiteral("new sale: leave the amount, no more lines"), Qt::Key_Return);
        w->cmd(1)->setFocus();
        key(QStringLiteral("new sale: SAVE"), Qt::Key_Return);
    });
    closeWindows();
}

// The purchase bill window: the newest and the oldest bill by SHOW and its number.
void billWindow(shell::brelune *main, const Books &b)
{
    if (!wanted(QStringLiteral("bill")))
        return;
    openThrough([&] { main->menuCommand(QStringLiteral("purslip")); }, [&](ui::Form *f) {
        auto *w = qobject_cast<purchase::purchbill *>(f);
        if (!w)
            return;
        for (const auto &[which, number] : {std::pair<QString, QString>{QStringLiteral("newest"), b.newestBill},
                                            {QStringLiteral("oldest"), b.oldestBill}}) {
            if (number.isEmpty())
                continue;
            Watch watch;
            const double load = medianOfThree([&] {
                w->cmd(4)->setFocus();
                press(Qt::Key_Return);
                typeText(number);
                const double ms = press(Qt::Key_Return);
                w->cmd(0)->setFocus();
                press(Qt::Key_Return);
                return ms;
            });
            record(QStringLiteral("load the %1 bill (%2, Enter)").arg(which, number), QStringLiteral("quick"), load, -1,
                   watch);
        }
        // The medicine pick list of the bill's first cell.
        w->Combo1()->setFocus();
        key(QStringLiteral("new bill: leave the supplier"), Qt::Key_Return);
        key(QStringLiteral("new bill: leave the next box"), Qt::Key_Return);
        if (QApplication::focusWidget() != w->GTxt() || !b.sale.complete())
            return;
        key(QStringLiteral("bill: F1 medicine list, nothing typed"), Qt::Key_F1);
        press(Qt::Key_Escape);
        w->GTxt()->setFocus();
        typeText(QStringLiteral("pa"));
        key(QStringLiteral("bill: F1 medicine list, \"pa\" typed"), Qt::Key_F1);
        press(Qt::Key_Escape);
        w->GTxt()->setFocus();
        if (!wanted(QStringLiteral("new bill")))
            return;
        // A new bill of one line typed up to SAVE: the medicine's name, rate,
        // quantity, free, CST, VAT and discount, the amount, S.MRP, the W/S
        // rate, the two VAT amounts, its batch and expiry.
        const auto enter = [&](const QString &name, const QString &text) {
            w->GTxt()->selectAll();
            typeText(text);
            key(QStringLiteral("new bill: leave ") + name, Qt::Key_Return);
        };
        enter(QStringLiteral("the name"), b.sale.sources.front().medname);
        const QStringList first = {QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("0"),
                                   QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("5")};
        for (int i = 0; i < first.size(); ++i)
            enter(QStringLiteral("number %1 of the line").arg(i + 1), first[i]);
        key(QStringLiteral("new bill: leave the amount"), Qt::Key_Return);
        const QStringList then = {QStringLiteral("12"), QStringLiteral("8"), QStringLiteral("0")};
        for (int i = 0; i < then.size(); ++i)
            enter(QStringLiteral("number %1 after the amount").arg(i + 1), then[i]);
        key(QStringLiteral("new bill: leave the first VAT amount"), Qt::Key_Return);
        key(QStringLiteral("new bill: leave the second VAT amount"), Qt::Key_Return);
        enter(QStringLiteral("the batch"), QStringLiteral("clerkday1"));
        enter(QStringLiteral("the expiry"), QDate::currentDate().addYears(2).toString(QStringLiteral("MM/yyyy")));
        w->cmd(1)->setFocus();
        key(QStringLiteral("new bill: SAVE"), Qt::Key_Return);
    });
    closeWindows();
}

// The sales-return window: the newest and the oldest return by its number
// (where the books have returns), and a new return of one unit of the first
// line of the newest invoice typed up to SAVE.
void salesReturnWindow(shell::brelune *main, const Books &b)
{
    if (!wanted(QStringLiteral("return")))
        return;
    openThrough([&] { main->menuCommand(QStringLiteral("transCreditReturns")); }, [&](ui::Form *f) {
        auto *w = qobject_cast<sales::frmNewSalesReturn *>(f);
        if (!w)
            return;
        for (const auto &[which, number] : {std::pair<QString, QString>{QStringLiteral("newest"), b.newestReturn},
                                            {QStringLiteral("oldest"), b.oldestReturn}}) {
            if (number.isEmpty())
                continue;
            w->cboReturnNo()->setFocus();
            w->cboReturnNo()->setCurrentText(number);
            Watch watch;
            QElapsedTimer t;
            t.start();
            w->medt()->setFocus();
            settle();
            record(QStringLiteral("load the %1 sales return (%2)").arg(which, number), QStringLiteral("quick"), since(t),
                   -1, watch);
            w->cmdRefresh()->click();
        }
        if (b.newestSale.isEmpty() || !wanted(QStringLiteral("new return")))
            return;
        w->cboReturnNo()->setFocus();
        w->cboReturnNo()->setCurrentText(QStringLiteral("New"));
        key(QStringLiteral("new return: leave the return number"), Qt::Key_Tab);
        key(QStringLiteral("new return: leave the date"), Qt::Key_Tab);
        typeText(b.newestSale);
        key(QStringLiteral("new return: leave the invoice number"), Qt::Key_Tab);
        if (QApplication::focusWidget() != w->GTxt())
            return;
        // F1: the invoice's lines in their picker, the first taken with Enter.
        {
            Watch watch;
            const Opened picker = openThrough([] { press(Qt::Key_F1); }, [](ui::Form *p) {
                if (auto *d = qobject_cast<sales::frmSalesInvoiceDetails *>(p)) {
                    d->medgrid()->setRow(1);
                    QTest::keyClick(d->medgrid(), Qt::Key_Return);
                }
            });
            record(QStringLiteral("new return: F1 the invoice's lines"), QStringLiteral("quick"), picker.ms, -1, watch);
        }
        // The window is active again after the picker, the cursor in the line.
        makeActive(w);
        if (!QTest::qWaitFor([w] { return QApplication::focusWidget() == w->GTxt(); }, 1000))
            w->GTxt()->setFocus();
        for (int i = 0; i < 6; ++i)
            key(QStringLiteral("new return: leave cell %1 of the line").arg(i + 1), Qt::Key_Return);
        typeText(QStringLiteral("1"));
        key(QStringLiteral("new return: leave the quantity"), Qt::Key_Return);
        key(QStringLiteral("new return: leave the cell after it"), Qt::Key_Return);
        key(QStringLiteral("new return: leave the CST"), Qt::Key_Return);
        key(QStringLiteral("new return: leave the VAT (the invoice's)"), Qt::Key_Return);
        key(QStringLiteral("new return: leave the amount, no more lines"), Qt::Key_Return);
        key(QStringLiteral("new return: leave the total"), Qt::Key_Tab);
        key(QStringLiteral("new return: leave the tax"), Qt::Key_Tab);
        w->cmdsave()->setFocus();
        key(QStringLiteral("new return: SAVE"), Qt::Key_Return);
    });
    closeWindows();
}

// Moves the cursor to w where the window did not send it there (said on
// the error stream: the act after it is then not quite the clerk's).
void cursorTo(QWidget *w, const QString &act)
{
    if (QApplication::focusWidget() == w)
        return;
    std::fprintf(stderr, "%s: the cursor was in %s, moved on by the bench\n", qPrintable(act),
                 QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    w->setFocus();
    settle();
}

// The purchase-return window: the newest and the oldest saved return chosen
// in its list, then a new return of one unit of the first line of the
// newest bill typed up to SAVE.
void purchaseReturnWindow(shell::brelune *main, const Books &b)
{
    if (!wanted(QStringLiteral("purchase return")))
        return;
    openThrough([&] { main->menuCommand(QStringLiteral("purret")); }, [&](ui::Form *f) {
        auto *w = qobject_cast<stock::purchret *>(f);
        if (!w)
            return;
        // The list is read as it is shown (its first page as the window
        // opens): the oldest return is found by its number, which reads the
        // list on to it, before the clock starts.
        const QString oldest = db::scalar(QStringLiteral("select min(retno) from purchretmain")).toString();
        const int n = w->cmbReturnNo()->count();
        for (const auto &[which, i] :
             {std::pair<QString, int>{QStringLiteral("oldest"), oldest.isEmpty() ? -1 : w->cmbReturnNo()->findText(oldest)},
              {QStringLiteral("newest"), 1}}) {
            if (n < 2 || i < 1 || !wanted(QStringLiteral("load the ") + which + QStringLiteral(" purchase return")))
                continue;
            Watch watch;
            QElapsedTimer t;
            t.start();
            w->cmbReturnNo()->setCurrentIndex(i);
            emit w->cmbReturnNo()->activated(i);
            settle();
            record(QStringLiteral("load the %1 purchase return (%2)").arg(which, w->cmbReturnNo()->itemText(i)),
                   QStringLiteral("quick"), since(t), -1, watch);
        }
        if (b.newestBill.isEmpty() || b.billSupplier.isEmpty() || !wanted(QStringLiteral("new purchase return")))
            return;
        // REFRESH: a new return, the cursor in its supplier box.
        w->cmd(0)->setFocus();
        key(QStringLiteral("new purchase return: REFRESH"), Qt::Key_Return);
        cursorTo(w->Combo1(1), QStringLiteral("new purchase return: the supplier"));
        w->Combo1(1)->setCurrentIndex(w->Combo1(1)->findText(b.billSupplier));
        key(QStringLiteral("new purchase return: leave the supplier (its bills)"), Qt::Key_Return);
        cursorTo(w->Combo1(2), QStringLiteral("new purchase return: the bill"));
        if (const int i = w->Combo1(2)->findText(b.newestBill); i >= 0)
            w->Combo1(2)->setCurrentIndex(i);
        else
            w->Combo1(2)->setEditText(b.newestBill);
        key(QStringLiteral("new purchase return: leave the bill (its lines)"), Qt::Key_Return);
        cursorTo(w->medgrid(), QStringLiteral("new purchase return: the bill's lines"));
        key(QStringLiteral("new purchase return: choose the bill's first line"), Qt::Key_Return);
        cursorTo(w->GTxt(), QStringLiteral("new purchase return: the quantity"));
        typeText(QStringLiteral("1"));
        key(QStringLiteral("new purchase return: leave the quantity"), Qt::Key_Return);
        key(QStringLiteral("new purchase return: leave the cell after it"), Qt::Key_Return);
        typeText(QStringLiteral("e"));
        key(QStringLiteral("new purchase return: leave the reason, no more lines"), Qt::Key_Return);
        w->cmd(1)->setFocus();
        key(QStringLiteral("new purchase return: SAVE"), Qt::Key_Return);
    });
    closeWindows();
}

// The voucher windows of the Inputs menu, each typed up to SAVE as at the
// counter: the money receipt of a recent invoice still owing (and its F1
// list of invoice numbers), a payment against the newest bill's supplier,
// a bank deposit and a petty expense (each then loaded again by its number,
// the newest and the oldest the books hold).
void voucherWindows(shell::brelune *main, const Books &b)
{
    if (!b.owingInvoice.isEmpty() && wanted(QStringLiteral("new money receipt")))
        openThrough([&] { main->menuCommand(QStringLiteral("accrecp")); }, [&](ui::Form *f) {
            auto *w = qobject_cast<accounts::Frmmoneyreceipt *>(f);
            if (!w)
                return;
            const QString act = QStringLiteral("new money receipt: ");
            cursorTo(w->Combo1(2), act + QStringLiteral("the invoice"));
            typed(act + QStringLiteral("type the invoice number, slowest key"), b.owingInvoice);
            key(act + QStringLiteral("leave the invoice number (its customer and balance)"), Qt::Key_Return);
            key(act + QStringLiteral("leave the date"), Qt::Key_Return);
            cursorTo(w->Text3(), act + QStringLiteral("the discount"));
            typeText(QStringLiteral("0"));
            key(act + QStringLiteral("leave the discount"), Qt::Key_Return);
            cursorTo(w->Text1(0), act + QStringLiteral("the amount"));
            typeText(QStringLiteral("1"));
            key(act + QStringLiteral("leave the amount"), Qt::Key_Return);
            key(act + QStringLiteral("leave the payment mode"), Qt::Key_Return);
            cursorTo(w->cmd(1), act + QStringLiteral("SAVE"));
            key(act + QStringLiteral("SAVE"), Qt::Key_Return);
            // F1 in the invoice box: every invoice number, the newest first.
            cursorTo(w->Combo1(2), act + QStringLiteral("the invoice's list"));
            Watch watch;
            QElapsedTimer t;
            t.start();
            press(Qt::Key_F1);
            const double ms = since(t);
            const double ref = benchgen::medianMs([] { accounts::seriesNumbers(); }, 1);
            record(QStringLiteral("money receipt: F1 list of invoice numbers (%1 items)").arg(w->Combo1(2)->count()),
                   QStringLiteral("list"), ms, ref, watch);
        });
    closeWindows();

    if (!b.billSupplier.isEmpty() && wanted(QStringLiteral("new payment")))
        openThrough([&] { main->menuCommand(QStringLiteral("accpayments")); }, [&](ui::Form *f) {
            auto *w = qobject_cast<accounts::payments *>(f);
            if (!w)
                return;
            const QString act = QStringLiteral("new payment: ");
            cursorTo(w->Combo1(0), act + QStringLiteral("the supplier"));
            w->Combo1(0)->setCurrentIndex(w->Combo1(0)->findText(b.billSupplier));
            key(act + QStringLiteral("leave the supplier (its balance and bills owing)"), Qt::Key_Return);
            key(act + QStringLiteral("leave the date"), Qt::Key_Return);
            cursorTo(w->Combo3(), act + QStringLiteral("the bill"));
            key(act + QStringLiteral("leave the bill (its balance)"), Qt::Key_Return);
            typeText(QStringLiteral("by the day's cash"));
            key(act + QStringLiteral("leave the first remark line"), Qt::Key_Return);
            cursorTo(w->Text1(0), act + QStringLiteral("the amount"));
            typeText(QStringLiteral("1"));
            key(act + QStringLiteral("leave the amount"), Qt::Key_Return);
            if (QApplication::activePopupWidget())
                key(act + QStringLiteral("take Cash in the payment mode's list"), Qt::Key_Return);
            key(act + QStringLiteral("leave the payment mode"), Qt::Key_Return);
            cursorTo(w->cmd(1), act + QStringLiteral("SAVE"));
            key(act + QStringLiteral("SAVE"), Qt::Key_Return);
        });
    closeWindows();

    struct Numbered {
        const char *item, *what, *table;
    };
    for (const Numbered &n : {Numbered{"mnubankdep", "bank deposit", "bankmast"},
                              Numbered{"mnupettyexpnew", "petty expense", "pettyexp"}}) {
        const QString what = QLatin1String(n.what);
        if (!wanted(QStringLiteral("new ") + what) && !wanted(QStringLiteral("load the newest ") + what))
            continue;
        openThrough([&] { main->menuCommand(QLatin1String(n.item)); }, [&](ui::Form *f) {
            auto *w = qobject_cast<accounts::Frmbank *>(f);
            if (!w)
                return;
            const QString act = QStringLiteral("new ") + what + QStringLiteral(": ");
            w->Cmdadd()->setFocus();
            key(act + QStringLiteral("Add (the next number)"), Qt::Key_Return);
            cursorTo(w->medt(), act + QStringLiteral("the date"));
            key(act + QStringLiteral("leave the date (the list of ids)"), Qt::Key_Return);
            cursorTo(w->Combo1(), act + QStringLiteral("the id"));
            typeText(QStringLiteral("CASH01"));
            key(act + QStringLiteral("leave the id"), Qt::Key_Return);
            cursorTo(w->Text(2), act + QStringLiteral("the name"));
            typeText(QStringLiteral("The day's cash"));
            key(act + QStringLiteral("leave the name"), Qt::Key_Return);
            cursorTo(w->Text(3), act + QStringLiteral("the amount"));
            typeText(QStringLiteral("1500"));
            key(act + QStringLiteral("leave the amount"), Qt::Key_Return);
            typeText(QStringLiteral("counter"));
            key(act + QStringLiteral("leave the remarks"), Qt::Key_Return);
            cursorTo(w->cmdsave(), act + QStringLiteral("SAVE"));
            key(act + QStringLiteral("SAVE"), Qt::Key_Return);
            // Show, the number, Enter: the newest and the oldest entry.
            const QString table = QLatin1String(n.table);
            for (const auto &[which, sql] :
                 {std::pair<QString, QString>{QStringLiteral("newest"), QStringLiteral("SELECT max(sno) FROM ") + table},
                  {QStringLiteral("oldest"), QStringLiteral("SELECT min(sno) FROM ") + table}}) {
                const QString sno = text(sql);
                if (sno.isEmpty())
                    continue;
                w->cmsahow()->setFocus();
                press(Qt::Key_Return);
                cursorTo(w->Text(1), QStringLiteral("load a ") + what);
                typeText(sno);
                key(QStringLiteral("load the %1 %2 (%3, Enter)").arg(which, what, sno), Qt::Key_Return);
            }
        });
        closeWindows();
    }
}

// The report as Save computes it without its window: its rows emptied,
// filled and read back in one reading, and given back once read, as Save
// gives them back: the query a tree report is held to. Rows left behind
// here would be paid for by the next report's emptying, an act the clerk
// never meets (the ten years' stock statement's 100,000 rows: some 50 ms
// of the one-medicine expiry statement after it on the file).
double treeReportQuery(reports::TreeInputs in)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tx(db::conn(), db::Transaction::Kind::Read);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    reports::fillTreeReport(in);
    benchgen::readAll(QStringLiteral("SELECT * FROM \"temp\""));
    db::releaseScratchRows(db::conn());
    tx.commit();
    return since(t);
}

// Every report of the report tree: its node entered (its pick list filled),
// then Save over a month and over the whole books where it takes dates.
void reportTree(shell::brelune *main, const Books &b)
{
    Opened o;
    {
        Watch w;
        o = openThrough([&] { main->Toolbar1_ButtonClick(13); });
        if (wanted(QStringLiteral("open the report tree")))
            record(QStringLiteral("open the report tree"), QStringLiteral("open"), o.ms, -1, w);
    }
    ui::Form *f = o.form;
    if (!f)
        return;
    auto *trv = f->findChild<QTreeWidget *>(QStringLiteral("Trv"));
    auto *combo = f->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
    auto *days = f->findChild<QComboBox *>(QStringLiteral("Combo1_0"));
    QLineEdit *from = f->findChild<QLineEdit *>(QStringLiteral("medt_0"));
    QLineEdit *to = f->findChild<QLineEdit *>(QStringLiteral("medt_1"));
    auto *save = f->findChild<QPushButton *>(QStringLiteral("cmd_0"));
    if (!trv || !combo || !from || !to || !save)
        return;
    QTreeWidgetItem *root = trv->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem *node = root->child(i);
        const QString key = node->data(0, Qt::UserRole).toString();
        const QString name = QStringLiteral("report tree %1 %2").arg(key, node->text(0));
        if (!wanted(name))
            continue;
        makeActive(f);
        trv->setFocus();
        trv->setCurrentItem(node);
        {
            Watch w;
            const double ms = press(Qt::Key_Return);
            settle();
            const bool listed = combo->isVisible();
            double ref = -1;
            if (listed) {
                QElapsedTimer t;
                t.start();
                reports::treePickList(key, session::queryMode());
                ref = since(t);
            }
            record(name + (listed ? QStringLiteral(": its list (%1 items)").arg(combo->count())
                                  : QStringLiteral(": entered")),
                   listed ? QStringLiteral("list") : QStringLiteral("open"), ms, ref, w);
        }
        // The pick: the first item of the list; the days: a year.
        if (days && days->isVisible())
            days->setCurrentText(QStringLiteral("365"));
        struct Period {
            QString name;
            QDate from, to;
        };
        std::vector<Period> periods;
        if (from->isVisible())
            periods = {{QStringLiteral("a month"), b.lastDay.addDays(1 - b.lastDay.day()), b.lastDay},
                       {QStringLiteral("the whole books"), b.firstDay, b.lastDay}};
        else
            periods = {{QString(), {}, {}}};
        for (const Period &p : periods) {
            // Each run starts from its node, as Save leaves the panel reset.
            if (&p != &periods.front()) {
                makeActive(f);
                trv->setFocus();
                trv->setCurrentItem(node);
                press(Qt::Key_Return);
                settle();
                if (days && days->isVisible())
                    days->setCurrentText(QStringLiteral("365"));
            }
            if (p.from.isValid()) {
                from->setText(util::dmy(p.from));
                to->setText(util::dmy(p.to));
            }
            reports::TreeInputs in;
            in.key = key;
            in.caption = node->text(0);
            in.pick = combo->currentText();
            in.days = days ? days->currentText() : QString();
            in.fromText = from->text();
            in.toText = to->text();
            in.from = p.from;
            in.to = p.to;
            in.personType = session::queryMode();
            in.today = QDate::currentDate();
            Watch w;
            const ReportRun r = runToPreview([&] { save->click(); });
            const SpentList spent = r.wholeMs >= 10 ? g_server.since(w.mark) : SpentList();
            const double ref = treeReportQuery(in);
            recordReport(name + (p.name.isEmpty() ? QString() : QStringLiteral(" over ") + p.name), r, ref, w, spent);
        }
    }
    closeWindows();
}

// The visible part of a report window that a menu item shows: its frame,
// or the window itself.
QWidget *shownFrame(ui::Form *f)
{
    for (QWidget *w : f->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^Frame"))))
        if (w->isVisible() && !w->findChildren<QPushButton *>().isEmpty())
            return w;
    return f;
}

QPushButton *showButton(QWidget *frame)
{
    static const QRegularExpression show(QStringLiteral("show"), QRegularExpression::CaseInsensitiveOption);
    for (QPushButton *p : frame->findChildren<QPushButton *>())
        if (p->isVisible() && p->isEnabled() && show.match(p->text().remove(QLatin1Char('&'))).hasMatch())
            return p;
    return nullptr;
}

// The lists by which a report window chooses the kind of report (the sales
// and purchase statements: each item shows the frame of its inputs).
const QString kKindLists = QStringLiteral("^(CboReportFormula|ComboSRFormula|CboReportField|ComboPurRetType)$");

// A report window's shown frame run over a month and over the whole books
// where it takes two dates (the last day where it takes one, else once):
// each name list still at "Select" set to its first choice, then its Show
// button.
void runShownFrame(const QString &name, ui::Form *f, const Books &b)
{
    QWidget *frame = shownFrame(f);
    QPushButton *button = showButton(frame);
    if (!button)
        return;
    static const QRegularExpression formula(kKindLists);
    for (QComboBox *c : frame->findChildren<QComboBox *>())
        if (c->isVisible() && !formula.match(c->objectName()).hasMatch() && c->count() > 1 && c->currentIndex() <= 0
            && c->itemText(0) == QLatin1String("Select"))
            c->setCurrentIndex(1);
    QList<QDateEdit *> pickers;
    for (QDateEdit *d : frame->findChildren<QDateEdit *>())
        if (d->isVisible())
            pickers << d;
    QList<QLineEdit *> typedDates;
    static const QRegularExpression dateBox(QStringLiteral("date"), QRegularExpression::CaseInsensitiveOption);
    for (QLineEdit *e : frame->findChildren<QLineEdit *>())
        if (e->isVisible() && (util::parseDmy(e->text()) || dateBox.match(e->objectName()).hasMatch()))
            typedDates << e;
    struct Period {
        QString name;
        QDate from, to;
    };
    std::vector<Period> periods = {{QString(), {}, {}}};
    if (pickers.size() >= 2 || typedDates.size() >= 2)
        periods = {{QStringLiteral("a month"), b.lastDay.addDays(1 - b.lastDay.day()), b.lastDay},
                   {QStringLiteral("the whole books"), b.firstDay, b.lastDay}};
    else if (pickers.size() == 1 || typedDates.size() == 1)
        periods = {{QStringLiteral("the last day"), b.lastDay, b.lastDay}};
    for (const Period &p : periods) {
        if (p.from.isValid()) {
            if (pickers.size() >= 2) {
                pickers[0]->setDate(p.from);
                pickers[1]->setDate(p.to);
            } else if (pickers.size() == 1) {
                pickers[0]->setDate(p.to);
            }
            if (typedDates.size() >= 2) {
                typedDates[0]->setText(util::dmy(p.from));
                typedDates[1]->setText(util::dmy(p.to));
            } else if (typedDates.size() == 1) {
                typedDates[0]->setText(util::dmy(p.to));
            }
        }
        if (!button->isVisible() || !button->isEnabled())
            break;
        makeActive(f);
        Watch rw;
        const ReportRun r = runToPreview([&] { button->click(); });
        recordReport(name + (p.name.isEmpty() ? QString() : QStringLiteral(" over ") + p.name), r, -1, rw);
    }
}

// Each report a report window offers: each of its option buttons, and in
// each item of its list of kinds of report, run as runShownFrame runs it.
void runReportWindow(const QString &name, ui::Form *f, const Books &b)
{
    static const QRegularExpression formula(kKindLists);
    const auto formulas = [&](const QString &under) {
        QComboBox *list = nullptr;
        for (QComboBox *c : f->findChildren<QComboBox *>())
            if (c->isVisible() && formula.match(c->objectName()).hasMatch())
                list = c;
        if (!list) {
            runShownFrame(under, f, b);
            return;
        }
        for (int i = 1; i < list->count(); ++i) {
            if (!list->isVisible())
                break;
            list->setCurrentIndex(i);
            settle();
            runShownFrame(under + QStringLiteral(" / ") + list->itemText(i), f, b);
        }
    };
    QList<QRadioButton *> options;
    for (QRadioButton *o : f->findChildren<QRadioButton *>())
        if (o->isVisible())
            options << o;
    if (options.isEmpty()) {
        formulas(name);
        return;
    }
    for (QRadioButton *o : options) {
        o->click();
        settle();
        formulas(name + QStringLiteral(" / ") + o->text().remove(QLatin1Char('&')));
    }
}

// Every report of the Outputs menu: the window (or listing) it opens, then
// each report the window offers.
void outputsMenu(shell::brelune *main, const Books &b)
{
    for (const auto &[item, path] : leafItems(main, QStringLiteral("rep"))) {
        const QString &name = path;
        // The window's opening is an act of its own ("open " and its path);
        // its reports are played when the path itself is asked for.
        const bool reportsWanted = wanted(name);
        if (!reportsWanted && !wanted(QStringLiteral("open ") + name))
            continue;
        Watch w;
        Opened o;
        const ReportRun listing = runToPreview([&] { o = openThrough([&] { main->menuCommand(item); }); });
        if (listing.previewed) {
            recordReport(name, listing, -1, w);
        } else {
            record(QStringLiteral("open ") + name + (o.form ? QString() : QStringLiteral(" (no window)")),
                   QStringLiteral("open"), o.ms, -1, w);
            if (o.form && reportsWanted)
                runReportWindow(name, o.form, b);
        }
        closeWindows();
    }
}

// The path of captions of a menu item ("Masters > Products"), or empty.
QString menuPath(shell::brelune *main, const QString &menu, const QString &item)
{
    for (const auto &[name, path] : leafItems(main, menu))
        if (name == item)
            return path;
    return QString();
}

// The Masters menu: each window opened (as openMenuWindows does), then in
// each record window the first and the last record of its key list loaded
// (the key box entered, the key, Enter), and each list of the window with
// nothing typed and with the last item's first two letters typed, dropped
// open with F4.
void mastersMenu(shell::brelune *main)
{
    openMenuWindows(main, QStringLiteral("mas"), {});
    for (const QString &item : {QStringLiteral("masprod"), QStringLiteral("massup"), QStringLiteral("mascust"),
                               QStringLiteral("accnthead")}) {
        const QString path = menuPath(main, QStringLiteral("mas"), item);
        if (path.isEmpty() || !wanted(path))
            continue;
        openThrough([&] { main->menuCommand(item); }, [&](ui::Form *f) {
            auto *w = qobject_cast<masters::MasterRecordForm *>(f);
            QComboBox *k = w ? w->keyCombo() : nullptr;
            if (!k || k->count() == 0)
                return;
            const QString first = k->itemText(0), last = k->itemText(k->count() - 1);
            for (const auto &[which, value] : {std::pair<QString, QString>{QStringLiteral("first"), first},
                                               {QStringLiteral("last"), last}}) {
                // Back in the key box (where a window reads its keys again), then the key and Enter.
                w->cmd(masters::MasterRecordForm::Refresh)->setFocus();
                settle();
                {
                    Watch watch;
                    QElapsedTimer t;
                    t.start();
                    k->setFocus();
                    settle();
                    record(path + QStringLiteral(": enter the key box (%1 keys)").arg(k->count()),
                           QStringLiteral("quick"), since(t), -1, watch);
                }
                k->setEditText(value);
                key(path + QStringLiteral(": load the %1 record (%2, Enter)").arg(which, value), Qt::Key_Return);
            }
            for (QComboBox *c : w->findChildren<QComboBox *>()) {
                if (!c->isVisible() || !c->isEnabled() || c->count() < 2)
                    continue;
                const QString list = path + QStringLiteral(": the list %1 (%2 items)").arg(c->objectName()).arg(c->count());
                const QString begun = c->itemText(c->count() - 1).left(2);
                for (const QString &typedText : {QString(), begun}) {
                    makeActive(w);
                    c->setFocus();
                    settle();
                    if (c->isEditable()) {
                        c->setEditText(QString());
                        typeText(typedText);
                    }
                    key(list + (typedText.isEmpty() ? QStringLiteral(", nothing typed")
                                                    : QStringLiteral(", \"%1\" typed").arg(typedText)),
                        Qt::Key_F4);
                    if (QApplication::activePopupWidget())
                        press(Qt::Key_Escape);
                    settle();
                    if (!c->isEditable())
                        break;
                }
            }
        });
        closeWindows();
    }
}

// The Queries menu: each window opened; the three statements of the query
// window beside their reading.
void queriesMenu(shell::brelune *main)
{
    openMenuWindows(main, QStringLiteral("quer"), {});
    for (const auto &[item, kind] : {std::pair<QString, reports::QueryKind>{QStringLiteral("qstkst"), reports::QueryKind::Stock},
                                     {QStringLiteral("qsupbal"), reports::QueryKind::Supplier},
                                     {QStringLiteral("qcusbal"), reports::QueryKind::Customer}}) {
        const QString path = menuPath(main, QStringLiteral("quer"), item);
        if (path.isEmpty() || !wanted(path + QStringLiteral(": its statement")))
            continue;
        Watch watch;
        const Opened o = openThrough([&] { main->menuCommand(item); });
        auto *q = qobject_cast<reports::query *>(o.form.data());
        const int rows = q ? q->msfl()->rows() - 2 : 0;
        const SpentList spent = o.ms >= 10 ? g_server.since(watch.mark) : SpentList();
        const double ref = benchgen::medianMs([kind = kind] { reports::readQueryStatement(kind); }, 1);
        record(path + QStringLiteral(": its statement (%1 rows)").arg(rows), QStringLiteral("list"), o.ms, ref, watch,
               spent);
        closeWindows();
    }
}

// The Graphs menu: each window opened; the chart of the sale's medicine
// over the last month and over the whole books (against its months' rows
// read without the window), then drawn in each of its kinds.
void graphsMenu(shell::brelune *main, const Books &b)
{
    openMenuWindows(main, QStringLiteral("graph"), {});
    const QString path = menuPath(main, QStringLiteral("graph"), QStringLiteral("purvsal"));
    if (path.isEmpty() || !wanted(path + QStringLiteral(": the chart")) || !b.sale.complete())
        return;
    const QString code = b.sale.sources.front().medcode;
    openThrough([&] { main->menuCommand(QStringLiteral("purvsal")); }, [&](ui::Form *f) {
        auto *g = qobject_cast<reports::graphs *>(f);
        if (!g)
            return;
        g->Combo1()->setCurrentIndex(std::max(0, g->Combo1()->findText(code)));
        struct Period {
            QString name;
            QDate from, to;
        };
        const std::vector<Period> periods = {{QStringLiteral("a month"), b.lastDay.addDays(1 - b.lastDay.day()), b.lastDay},
                                             {QStringLiteral("the whole books"), b.firstDay, b.lastDay}};
        for (const Period &p : periods) {
            g->medt(0)->setText(util::dmy(p.from));
            g->medt(1)->setText(util::dmy(p.to));
            g->medt(1)->setFocus();
            settle();
            Watch watch;
            QElapsedTimer t;
            t.start();
            press(Qt::Key_Return);
            settle();
            const double ms = since(t);
            const SpentList spent = ms >= 10 ? g_server.since(watch.mark) : SpentList();
            const QString medcode = g->Combo1()->currentText();
            const double ref = benchgen::medianMs([&] { reports::chartRows(medcode, p.from, p.to); }, 1);
            record(path + QStringLiteral(": the chart of %1 over %2 (%3 month(s))").arg(medcode, p.name).arg(g->rows().size()),
                   QStringLiteral("whole"), ms, ref, watch, spent);
        }
        for (int i = 0; i < g->List1()->count(); ++i) {
            Watch watch;
            QElapsedTimer t;
            t.start();
            g->List1()->setCurrentRow(i);
            settle();
            record(path + QStringLiteral(": drawn as %1 over the whole books").arg(g->List1()->item(i)->text()),
                   QStringLiteral("quick"), since(t), -1, watch);
        }
    });
    closeWindows();
}

// Tools > Backup into a folder of the run's own, then Tools > Restore of it.
void backupAndRestore(shell::brelune *main, const QString &folder)
{
    for (const auto &[item, name] : {std::pair<QString, QString>{QStringLiteral("utilbackup"), QStringLiteral("Backup")},
                                     {QStringLiteral("utilrestore"), QStringLiteral("Restore")}}) {
        if (!wanted(name))
            continue;
        const Opened o = openThrough([&] { main->menuCommand(item); });
        auto *f = qobject_cast<masters::DatabaseCopyForm *>(o.form.data());
        if (!f) {
            closeWindows();
            continue;
        }
        f->setCurrentFolder(folder);
        g_msgs->answer({ui::Answer::Yes, ui::Answer::Ok});
        Watch w;
        QElapsedTimer t;
        t.start();
        f->cmdClick();
        settle();
        record(QStringLiteral("Tools > ") + name + QStringLiteral(" (every check it makes)"), QStringLiteral("long"),
               since(t), -1, w);
        closeWindows();
    }
}

// The statements that took most of the server's time in each act of 10 ms
// or more, slowest first: printed after the day, once their texts are read
// (the bench's own readings of the server's views left out).
void printStatements()
{
    if (!g_server.isServer())
        return;
    const std::map<QString, QString> texts = g_server.texts();
    bool headed = false;
    for (const Act &a : g_acts) {
        SpentList spent;
        for (Spent s : a.statements) {
            if (!s.queryid.isEmpty()) {
                const auto t = texts.find(s.queryid);
                s.text = t == texts.end()
                             ? QStringLiteral("(statement %1, its text no longer kept by the server)").arg(s.queryid)
                             : t->second;
            }
            if (!ServerStatements::benchOwn(s.text))
                spent.push_back(std::move(s));
        }
        if (spent.empty())
            continue;
        if (!headed)
            std::printf("\nthe server's statements of each act of 10 ms or more, slowest first:\n");
        headed = true;
        std::sort(spent.begin(), spent.end(), [](const Spent &x, const Spent &y) { return x.ms > y.ms; });
        std::printf("%s\n", qPrintable(a.name));
        for (size_t i = 0; i < spent.size() && i < 3; ++i)
            std::printf("    server: %.1f ms in %lld run(s): %s\n", spent[i].ms, static_cast<long long>(spent[i].calls),
                        qPrintable(spent[i].text));
    }
}

void printTable()
{
    std::printf("\n%-78s %10s %10s  %s\n", "act", "ms", "ref ms", "goal");
    int missed = 0;
    for (const Act &a : g_acts) {
        const bool met = meets(a);
        missed += met ? 0 : 1;
        std::printf("%-78s %10.1f %10s  %s %s\n", qPrintable(a.name.left(78)), a.ms,
                    a.refMs < 0 ? "-" : qPrintable(QString::number(a.refMs, 'f', 1)), qPrintable(a.goal),
                    met ? "met" : "MISSED");
    }
    std::printf("\nacts %d, missed on this engine %d\n", int(g_acts.size()), missed);
}

// The day's memory: this program's peak, and on a server the server's
// processes of these books (their private memory at its most, sampled after
// each act, and their peak resident memory with the shared buffers they
// touched). One line "MEMORY<tab>program kB<tab>server private kB<tab>server
// peak kB" for both-engines.sh (-1: none, or not readable), which holds the
// program's and the server's private memory together against the file's
// program: "memory on the server within 1.5x of the file's".
void printMemory()
{
    g_server.sampleBackends();
    const qint64 program = procMemory(QStringLiteral("self")).peakKb;
    const qint64 backendPrivate = g_server.backendPrivateKb(), backendPeak = g_server.backendPeakKb();
    std::printf("MEMORY\t%lld\t%lld\t%lld\n", program, backendPrivate, backendPeak);
    std::printf("\nmemory: this program's peak %.1f MB", program / 1024.0);
    if (g_server.isServer()) {
        if (backendPrivate < 0)
            std::printf("; the server's processes could not be read (not on this machine, or not readable)");
        else
            std::printf("; the books' server processes (%d): private %.1f MB at most together, peak resident %.1f MB "
                        "with the shared buffers touched%s; program and server private together %.1f MB",
                        g_server.backendCount(), backendPrivate / 1024.0, backendPeak / 1024.0,
                        g_server.someUnreadable() ? " (some not readable)" : "", (program + backendPrivate) / 1024.0);
    }
    std::printf("\n(goal: memory on the server within 1.5x of the file's)\n");
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    const bool small = line.takeFlag("--small");
    QString only, serverLog;
    for (auto it = line.args.begin(); it != line.args.end();) {
        if (std::strncmp(*it, "--only=", 7) == 0) {
            only = QString::fromLocal8Bit(*it + 7);
            it = line.args.erase(it);
        } else if (std::strncmp(*it, "--server-log=", 13) == 0) {
            serverLog = QString::fromLocal8Bit(*it + 13);
            it = line.args.erase(it);
        } else {
            ++it;
        }
    }
    line.count = int(line.args.size());
    g_only = QRegularExpression(only, QRegularExpression::CaseInsensitiveOption);
    shell::Application app(line.count, line.args.data());
    app.setQuitOnLastWindowClosed(false);

    if (small)
        benchgen::ensureDatabase(line.path, benchgen::smallPharmacy());
    std::printf("Books %s\n", qPrintable(line.path));
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    g_server.open(line.path, serverLog);
    if (!g_server.how().isEmpty())
        std::printf("the server's statements: %s\n", qPrintable(g_server.how()));
    db::openMainConnection(line.path);
    session::gridEditFlag() = QStringLiteral("YES");

    reports::registerEveryWindow();

    addClerk();
    const Books books = readBooks();
    std::printf("the last day %s, the first %s; sales %s .. %s, bills %s .. %s, returns %s .. %s\n",
                qPrintable(util::dmy(books.lastDay)), qPrintable(util::dmy(books.firstDay)),
                qPrintable(books.oldestSale), qPrintable(books.newestSale), qPrintable(books.oldestBill),
                qPrintable(books.newestBill), qPrintable(books.oldestReturn), qPrintable(books.newestReturn));

    // Every box the program shows is answered: its questions No unless an
    // act queues its answers.
    ui::ScriptedMessages msgs;
    msgs.setDefaultYesNo(ui::Answer::No);
    g_msgs = &msgs;

    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, &closeUndrivenWindows);
    watch.start();

    shell::brelune *main = logIn();
    if (!main) {
        std::fprintf(stderr, "the log-in did not open the main window: %s\n", qPrintable(msgs.lastText()));
        return 1;
    }
    makeActive(main);

    openMenuWindows(main, QStringLiteral("trans"), {});
    openMenuWindows(main, QStringLiteral("util"), {QStringLiteral("utilbackup"), QStringLiteral("utilrestore")});
    saleWindow(main, books);
    billWindow(main, books);
    salesReturnWindow(main, books);
    purchaseReturnWindow(main, books);
    voucherWindows(main, books);
    mastersMenu(main);
    queriesMenu(main);
    graphsMenu(main, books);
    reportTree(main, books);
    outputsMenu(main, books);

    // The generator's marker table is none of the system's: a backup that
    // holds it is refused by Restore.
    db::exec(QStringLiteral("DROP TABLE IF EXISTS bench_marker"));
    QTemporaryDir work(QDir::homePath() + QStringLiteral("/.cache/clerkday-XXXXXX"));
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    backupAndRestore(main, work.path());

    printStatements();
    printTable();
    printMemory();
    g_msgs = nullptr;
    ui::forms().unloadAll();
    return 0;
}
