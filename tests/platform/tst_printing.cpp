// The print file, the text receipt and the program files: the files are
// written in the user's own folder and never through a link planted there;
// a folder others can write is refused; a program file (print program,
// report file, settings file) that others can change, or that another account
// owns, or in a folder another could change, is not used; the one used is the
// one checked.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "accounts/textreceipt.h"
#include "data/db.h"
#include "data/programfile.h"
#include "fixture/fixture.h"
#include "fixture/groups.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "report/report.h"

namespace {

// The mode bits of what stands under the name (a link itself, not its target).
int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Writes the file of that kind ("print file" or "receipt") as the program
// does; false with *error when it is refused.
bool writeAs(const QString &kind, QString *error)
{
    if (kind == QLatin1String("print file"))
        return printing::writeTextFile(printing::printFilePath(), QStringLiteral("BILL 7\r\n"), error);
    accounts::TextReceiptData data;
    data.voucherNo = QStringLiteral("12");
    data.voucherDate = QStringLiteral("05/04/2024");
    data.payer = QStringLiteral("RAVI KUMAR (O) 17");
    data.amount = QStringLiteral("250");
    data.mode = QStringLiteral("Cash");
    return accounts::writeTextReceipt(data, error);
}

QString pathOf(const QString &kind)
{
    return kind == QLatin1String("print file") ? printing::printFilePath() : printing::receiptFilePath();
}

// The program's own files, by what the messages call them.
const char *const kProgramFiles[] = {"print program", "report file", "settings file"};

QString programFileName(const QString &what)
{
    if (what == QLatin1String("print program"))
        return QStringLiteral("prntyp");
    return what == QLatin1String("report file") ? QStringLiteral("Purchasebill.rpt") : QStringLiteral("pharmacy.ini");
}

// Puts a genuine file of that kind in the folder, as an install does.
bool installProgramFile(const QString &folder, const QString &what)
{
    const QString file = QDir(folder).filePath(programFileName(what));
    if (what == QLatin1String("print program"))
        return writeFile(file, "#!/bin/sh\nexit 0\n", 0755);
    if (what == QLatin1String("report file"))
        return writeFile(file, contents(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt")), 0644);
    return writeFile(file, "LicenceNumber=KL-1\n", 0644);
}

// Uses the file of that kind in the application folder as the program does:
// starts the print program on a print file, loads the report, reads the
// settings. false with *error when it is refused.
bool useProgramFile(const QString &what, QString *error)
{
    if (what == QLatin1String("print program"))
        return printing::writeTextFile(printing::printFilePath(), QStringLiteral("BILL\r\n"), error)
            && printing::startPrintProgram(printing::printFilePath(), error);
    if (what == QLatin1String("report file"))
        return report::loadDefinition(report::reportPath(QStringLiteral("Purchasebill.rpt")), error).has_value();
    try {
        return db::readSettings().value(QStringLiteral("LicenceNumber")) == QLatin1String("KL-1");
    } catch (const db::DbError &e) {
        *error = e.description();
        return false;
    }
}

bool setMode(const QString &path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

bool giveToNobody(const QString &path) { return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0; }

} // namespace

class tst_printing : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<fixture::TempDatabase> m_db;
    std::unique_ptr<printing::RecordedLaunches> m_launches;
    QByteArray m_keptTmpdir;

    QString tmp(const QString &name) const { return QDir(m_tmp->path()).filePath(name); }

    void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("print file") << "print file";
        QTest::newRow("receipt") << "receipt";
    }

private Q_SLOTS:
    void init()
    {
        // Each case has a temporary folder of its own, as the shared one.
        m_tmp = std::make_unique<QTemporaryDir>();
        m_keptTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
        QCOMPARE(QDir(QDir::tempPath()).absolutePath(), QDir(m_tmp->path()).absolutePath());
        m_db = std::make_unique<fixture::TempDatabase>();
        m_launches = std::make_unique<printing::RecordedLaunches>();
    }
    void cleanup()
    {
        m_launches.reset();
        m_db.reset();
        qputenv("TMPDIR", m_keptTmpdir);
        m_tmp.reset();
    }

    // The folder is made for the user alone, the file is readable by the
    // user alone, and the next write replaces it.
    void filesLiveInTheUsersOwnFolder_data() { kinds(); }
    void filesLiveInTheUsersOwnFolder()
    {
        QFETCH(QString, kind);
        QString error;
        QVERIFY2(writeAs(kind, &error), qPrintable(error));
        const QString folder = printing::privateFolder();
        QCOMPARE(QFileInfo(pathOf(kind)).absolutePath(), folder);
        QVERIFY(folder.startsWith(QDir(m_tmp->path()).absolutePath() + QLatin1Char('/')));
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(modeOf(pathOf(kind)), 0600);
        QVERIFY(writeAs(kind, &error));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(pathOf(kind)).fileName()});
    }

    // A link planted under the file's name is replaced, never written
    // through: the file it points to keeps its text and its mode.
    void plantedLinkIsNeverFollowed_data() { kinds(); }
    void plantedLinkIsNeverFollowed()
    {
        QFETCH(QString, kind);
        QVERIFY(printing::preparePrivateFolder());
        const QString victim = tmp(QStringLiteral("victim.txt"));
        QVERIFY(writeFile(victim, "the user's own file\n", 0644));
        QVERIFY(QFile::link(victim, pathOf(kind)));

        QString error;
        QVERIFY2(writeAs(kind, &error), qPrintable(error));
        QCOMPARE(contents(victim), QByteArray("the user's own file\n"));
        QCOMPARE(modeOf(victim), 0644);
        QCOMPARE(modeOf(pathOf(kind)), 0600);
        const QFileInfo written(pathOf(kind));
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        QVERIFY(contents(pathOf(kind)).contains(kind == QLatin1String("print file") ? "BILL 7" : "RAVI KUMAR"));
    }

    // The user's folder is refused when anyone else could write it or it is
    // not the user's own; nothing is written anywhere.
    void unsafeFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("fault");
        for (const char *k : {"print file", "receipt"}) {
            const QString kind = QString::fromLatin1(k);
            QTest::addRow("%s, world-writable folder", k) << kind << "mode 0777" << "can be written by other users";
            QTest::addRow("%s, group-writable folder", k) << kind << "mode 0770" << "can be written by other users";
            QTest::addRow("%s, link to another folder", k) << kind << "link" << "is a link";
            QTest::addRow("%s, a file in its place", k) << kind << "file" << "is not a folder";
        }
    }
    void unsafeFolderIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, planted);
        QFETCH(QString, fault);
        const QString folder = printing::privateFolder();
        const QString elsewhere = tmp(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        if (planted.startsWith(QLatin1String("mode "))) {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), planted.mid(5).toUInt(nullptr, 8)), 0);
        } else if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (planted == QLatin1String("file")) {
            QVERIFY(writeFile(folder, "planted", 0600));
        }

        QString error;
        QVERIFY(!writeAs(kind, &error));
        QVERIFY2(error.contains(fault), qPrintable(error));
        QVERIFY(error.contains(QDir::toNativeSeparators(folder)));
        QVERIFY(error.contains(QStringLiteral("nothing was written")));
        QVERIFY(!QFileInfo::exists(pathOf(kind)));
        QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(m_launches->launches.isEmpty());
    }

    // The folder's name taken first by another account (in a sticky /tmp,
    // where this account cannot remove it): the next name is taken, and the
    // other account's folder is left as it is.
    void nameTakenByAnotherAccountPassedOver_data() { kinds(); }
    void nameTakenByAnotherAccountPassedOver()
    {
        QFETCH(QString, kind);
        if (::geteuid() != 0)
            QSKIP("needs to give the folder to another user");
        const QString taken = printing::privateFolder();
        QVERIFY(QDir().mkdir(taken));
        QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
        QCOMPARE(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
        QCOMPARE(printing::privateFolder(), taken + QStringLiteral("-1"));
        QString error;
        QVERIFY2(writeAs(kind, &error), qPrintable(error));
        QCOMPARE(QFileInfo(pathOf(kind)).absolutePath(), taken + QStringLiteral("-1"));
        QVERIFY(QDir(taken).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // A print program or report file that others can change is not used,
    // with a message that says why; one only its owner can change is, when
    // the owner is the user running the program (or root).
    void programFilesOthersCanChangeAreRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("anotherOwner");
        QTest::addColumn<QString>("refusal"); // what the message says, or empty when the file is used
        const QString group = QStringLiteral("can be changed by users other than its owner (its group ");
        const QString world = QStringLiteral("can be changed by users other than its owner (everyone may write it)");
        const QString owner = QStringLiteral("who is neither you nor root");
        QTest::newRow("owner only (0644)") << 0644 << false << "";
        QTest::newRow("owner only, runnable (0755)") << 0755 << false << "";
        QTest::newRow("group-writable (0664)") << 0664 << false << group;
        QTest::newRow("group-writable, runnable (0775)") << 0775 << false << group;
        QTest::newRow("world-writable (0646)") << 0646 << false << world;
        QTest::newRow("world-writable, runnable (0757)") << 0757 << false << world;
        QTest::newRow("another account's (0644)") << 0644 << true << owner;
        QTest::newRow("another account's, runnable (0755)") << 0755 << true << owner;
    }
    void programFilesOthersCanChangeAreRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, anotherOwner);
        QFETCH(QString, refusal);
        if (anotherOwner && ::geteuid() != 0)
            QSKIP("only root can give a file to another account");
        const QString folder = m_db->folder();
        const QStringList files = {QDir(folder).filePath(QStringLiteral("prntyp")),
                                   QDir(folder).filePath(QStringLiteral("Purchasebill.rpt"))};
        QVERIFY(writeFile(files[0], "#!/bin/sh\nexit 0\n", mode_t(mode)));
        QVERIFY(writeFile(files[1], contents(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt")), mode_t(mode)));
        if (anotherOwner) {
            for (const QString &f : files)
                QCOMPARE(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0); // nobody
        }
        // A group that may write is one that other accounts share (a group
        // of the owner's alone is not others).
        if ((mode & 020) && fixture::sharedGroup() == gid_t(-1))
            QSKIP("needs a group shared with another account");
        if (mode & 020) {
            for (const QString &f : files)
                QVERIFY(fixture::giveToSharedGroup(f));
        }
        const bool used = refusal.isEmpty();

        // The print program.
        QString error;
        QVERIFY(printing::writeTextFile(printing::printFilePath(), QStringLiteral("BILL\r\n"), &error));
        QCOMPARE(printing::startPrintProgram(printing::printFilePath(), &error), used);
        QCOMPARE(m_launches->launches.size(), used ? 1 : 0);
        if (!used)
            QVERIFY2(error.contains(QStringLiteral("print program ") + files[0]) && error.contains(refusal),
                     qPrintable(error));

        // The report file.
        error.clear();
        const auto def = report::loadDefinition(report::reportPath(QStringLiteral("Purchasebill.rpt")), &error);
        QCOMPARE(def.has_value(), used);
        if (!used)
            QVERIFY2(error.contains(QStringLiteral("report file ") + files[1]) && error.contains(refusal),
                     qPrintable(error));
    }

    // A link in place of a program file, in a folder that no other account
    // may write, is followed: the file it leads to is used when every folder
    // on its way is one no other account may write too; a folder on the way
    // that others may write is refused by name, and nothing is read or run.
    void linksInPlaceOfProgramFilesLeadThroughCheckedFolders_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("target"); // "own": a file in the test's folder; "open": one in a folder all may write
        for (const char *w : kProgramFiles) {
            QTest::addRow("%s, to a file in a folder of the account's", w) << QString::fromLatin1(w) << "own";
            QTest::addRow("%s, to a file in a folder all may write", w) << QString::fromLatin1(w) << "open";
        }
    }
    void linksInPlaceOfProgramFilesLeadThroughCheckedFolders()
    {
        QFETCH(QString, what);
        QFETCH(QString, target);
        const QString own = tmp(QStringLiteral("own"));
        const QString open = tmp(QStringLiteral("open"));
        for (const QString &f : {own, open})
            QVERIFY(QDir().mkpath(f));
        QVERIFY(setMode(own, 0755));
        QVERIFY(setMode(open, 0777));
        const QString holder = target == QLatin1String("own") ? own : open;
        QVERIFY(installProgramFile(holder, what));
        const QString link = QDir(m_db->folder()).filePath(programFileName(what));
        QFile::remove(link);
        QVERIFY(QFile::link(QDir(holder).filePath(programFileName(what)), link));
        QString error;
        const bool used = useProgramFile(what, &error);
        QFile::remove(link);
        QCOMPARE(used, target == QLatin1String("own"));
        QCOMPARE(m_launches->launches.size(), used && what == QLatin1String("print program") ? 1 : 0);
        if (!used)
            QVERIFY2(error.startsWith(QStringLiteral("The folder %1, which holds the %2 %3, can be written by users other "
                                                     "than its owner (everyone may write it)")
                                          .arg(open, what, link)),
                     qPrintable(error));
    }

    // Every folder above a program file is checked as the file is: owned by
    // root or the user, written by no one else, unless it is root's and
    // sticky (as /tmp). The folders checked are the real ones: an install
    // folder reached through a link is fine, the folder the link leads to
    // is what counts. The message names the folder and what to do; nothing
    // is run or read.
    void foldersAboveProgramFilesAreChecked_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("faulty"); // the folder named, under the test's base; empty: the file is used
        QTest::addColumn<QString>("fault");
        const QString others = QStringLiteral("can be written by users other than its owner");
        const QString owner = QStringLiteral("which is neither yours nor root's");
        for (const char *w : kProgramFiles) {
            const QString what = QString::fromLatin1(w);
            QTest::addRow("%s, own folders", w) << what << "own" << "" << "";
            QTest::addRow("%s, group may write the folder", w) << what << "0775" << "app" << others;
            QTest::addRow("%s, others may write the folder", w) << what << "0777" << "app" << others;
            QTest::addRow("%s, others may write a folder above", w) << what << "open above" << "open" << others;
            QTest::addRow("%s, another account's folder", w) << what << "nobody's" << "app" << owner;
            QTest::addRow("%s, root's sticky folder", w) << what << "sticky" << "" << "";
            QTest::addRow("%s, another account's sticky folder", w) << what << "nobody's sticky" << "app" << owner;
            QTest::addRow("%s, reached through a link", w) << what << "link" << "" << "";
            QTest::addRow("%s, a link to a folder others may write", w) << what << "link to open" << "open" << others;
        }
    }
    void foldersAboveProgramFilesAreChecked()
    {
        QFETCH(QString, what);
        QFETCH(QString, layout);
        QFETCH(QString, faulty);
        QFETCH(QString, fault);
        if ((layout.contains(QLatin1String("nobody")) || layout == QLatin1String("sticky")) && ::geteuid() != 0)
            QSKIP("needs root, to give a folder to another account or to root");
        const QString base = tmp(QStringLiteral("base"));
        QVERIFY(QDir().mkpath(base));
        const bool above = layout.contains(QLatin1String("open"));
        // The folder that holds the file, and the one the program is told of.
        const QString holder = QDir(base).filePath(above ? QStringLiteral("open/app") : QStringLiteral("app"));
        QVERIFY(QDir().mkpath(holder));
        QVERIFY(setMode(holder, 0755));
        QVERIFY(installProgramFile(holder, what));
        QString app = holder;
        if (above)
            QVERIFY(setMode(QDir(base).filePath(QStringLiteral("open")), 0777));
        if (layout.startsWith(QLatin1String("link"))) {
            app = QDir(base).filePath(QStringLiteral("linked"));
            QVERIFY(QFile::link(holder, app));
        }
        if (layout.startsWith(QLatin1Char('0'))) {
            const mode_t mode = mode_t(layout.toUInt(nullptr, 8));
            QVERIFY(setMode(holder, mode));
            // A group that other accounts share (one of the owner's alone is not others).
            if ((mode & 020) && fixture::sharedGroup() == gid_t(-1))
                QSKIP("needs a group shared with another account");
            if (mode & 020)
                QVERIFY(fixture::giveToSharedGroup(holder));
        }
        if (layout.contains(QLatin1String("nobody")))
            QVERIFY(giveToNobody(holder));
        if (layout.contains(QLatin1String("sticky")))
            QVERIFY(setMode(holder, 01777));
        db::setApplicationFolder(app);

        QString error;
        const bool used = useProgramFile(what, &error);
        db::setApplicationFolder(m_db->folder());
        QCOMPARE(used, faulty.isEmpty());
        QCOMPARE(m_launches->launches.size(), used && what == QLatin1String("print program") ? 1 : 0);
        if (used)
            return;
        const QString folder = QDir(base).filePath(faulty);
        const QString where = faulty == QLatin1String("app") ? QStringLiteral("which holds") : QStringLiteral("on the way to");
        QVERIFY2(error.startsWith(QStringLiteral("The folder %1, %2 the %3 %4").arg(folder, where, what, QDir(app).filePath(programFileName(what)))),
                 qPrintable(error));
        QVERIFY2(error.contains(fault), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("only root can write")), qPrintable(error));
    }

    // A program file is used as it was opened when it was checked: the
    // report and settings read, and the print program run, are that file,
    // even when another is put under its name right after the check. The
    // print program really runs, detached, with the print file as its one
    // argument, and a print program that cannot run says why.
    void theFileCheckedIsTheFileUsed_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("swapped");
        for (const char *w : kProgramFiles) {
            QTest::addRow("%s", w) << QString::fromLatin1(w) << false;
            QTest::addRow("%s, swapped after the check", w) << QString::fromLatin1(w) << true;
        }
    }
    void theFileCheckedIsTheFileUsed()
    {
        QFETCH(QString, what);
        QFETCH(bool, swapped);
        m_launches.reset(); // the print program really runs
        const QDir app(m_db->folder());
        const QString file = app.filePath(programFileName(what));
        const QString out = tmp(QStringLiteral("printed.txt"));
        const auto text = [&](const QByteArray &who) -> QByteArray {
            if (what == QLatin1String("print program"))
                return "#!/bin/sh\nprintf '" + who + " %s\\n' \"$1\" > '" + QFile::encodeName(out) + ".part'\nmv '"
                    + QFile::encodeName(out) + ".part' '" + QFile::encodeName(out) + "'\n";
            if (what == QLatin1String("report file"))
                return contents(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"))
                    .replace("\"PURCHASE BILL\"", "\"" + who + "\"");
            return "LicenceNumber=" + who + "\n";
        };
        QVERIFY(writeFile(file, text("genuine"), 0755));
        const QString forged = app.filePath(QStringLiteral("forged"));
        QVERIFY(writeFile(forged, text("forged"), 0755));
        int hooked = 0;
        db::setProgramFileOpenedHook([&](const QString &path) {
            ++hooked;
            if (swapped && path == file)
                QCOMPARE(::rename(QFile::encodeName(forged).constData(), QFile::encodeName(file).constData()), 0);
        });

        QString error;
        QByteArray used;
        if (what == QLatin1String("print program")) {
            QVERIFY(printing::writeTextFile(printing::printFilePath(), QStringLiteral("BILL\r\n"), &error));
            QVERIFY2(printing::startPrintProgram(printing::printFilePath(), &error), qPrintable(error));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
            used = contents(out);
            QCOMPARE(used, "genuine " + QFile::encodeName(printing::printFilePath()) + "\n");
        } else if (what == QLatin1String("report file")) {
            const auto def = report::loadDefinition(report::reportPath(programFileName(what)), &error);
            QVERIFY2(def.has_value(), qPrintable(error));
            QCOMPARE(def->title, QStringLiteral("genuine"));
        } else {
            QCOMPARE(db::readSettings().value(QStringLiteral("LicenceNumber")), QStringLiteral("genuine"));
        }
        db::setProgramFileOpenedHook({});
        QCOMPARE(hooked, 1);
        QCOMPARE(contents(file), text(swapped ? "forged" : "genuine"));
    }

    void printProgramThatCannotRunSaysWhy()
    {
        m_launches.reset();
        const QString program = QDir(m_db->folder()).filePath(QStringLiteral("prntyp"));
        QVERIFY(writeFile(program, "#!/bin/sh\nexit 0\n", 0644));
        QString error;
        QVERIFY(printing::writeTextFile(printing::printFilePath(), QStringLiteral("BILL\r\n"), &error));
        QVERIFY(!printing::startPrintProgram(printing::printFilePath(), &error));
        QCOMPARE(error, QStringLiteral("The print program %1 could not be started (Permission denied).").arg(program));
        QVERIFY(QFile::remove(program));
        QVERIFY(!printing::startPrintProgram(printing::printFilePath(), &error));
        QCOMPARE(error, QStringLiteral("The print program %1 could not be started: it does not exist.").arg(program));
    }

    // The receipt's licence number and registration code come from
    // pharmacy.ini as the program checks and reads it: a file others can
    // change is refused with its message, and no receipt is written.
    void receiptHeadingComesFromTheCheckedSettings()
    {
        const QString ini = QDir(m_db->folder()).filePath(QStringLiteral("pharmacy.ini"));
        QVERIFY(writeFile(ini, "LicenceNumber = KL-77\nRegistrationCode=\"R 9\"\n", 0644));
        QString error;
        QVERIFY2(writeAs(QStringLiteral("receipt"), &error), qPrintable(error));
        const QByteArray receipt = contents(printing::receiptFilePath());
        QVERIFY2(receipt.startsWith("KL-77 ") && receipt.contains(" R 9\r\n"), receipt.constData());
        QVERIFY(QFile::remove(printing::receiptFilePath()));
        m_launches->launches.clear();

        QVERIFY(setMode(ini, 0666));
        QVERIFY(!writeAs(QStringLiteral("receipt"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("The settings file %1 can be changed by users other than its owner").arg(ini)),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(printing::receiptFilePath()));
        QVERIFY(m_launches->launches.isEmpty());
    }

    // A bill printed through the print file with a print program others can
    // change: the print file is written, the program is not started, and the
    // message says why.
    void printingShowsWhyThePrintProgramIsRefused()
    {
        m_db->addSupplier(QStringLiteral("ABC PHARMA"));
        m_db->exec(QStringLiteral("insert into purmain (billno, supname, purdate, totamt, ntotamt) "
                                  "values (3, 'ABC PHARMA', '2024-04-05', 10, 10)"));
        const QString folder = m_db->folder();
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("prntyp")), "#!/bin/sh\nexit 0\n", 0777));
        QVERIFY(QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"),
                            QDir(folder).filePath(QStringLiteral("Purchasebill.rpt"))));
        ui::ScriptedMessages msgs;
        report::ReportControl cr;
        cr.setReportFileName(report::reportPath(QStringLiteral("Purchasebill.rpt")));
        cr.setSelectionFormula(QStringLiteral("{purmain.billno}=3"));
        QVERIFY(!report::printThroughPrintFile(cr));
        QCOMPARE(cr.printFileName(), printing::printFilePath());
        QVERIFY(contents(printing::printFilePath()).contains("ABC PHARMA"));
        QVERIFY(m_launches->launches.isEmpty());
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("The print program ")));
        QVERIFY(msgs.shown[0].text.contains(QStringLiteral("(everyone may write it)")));
        QCOMPARE(msgs.shown[0].title, QStringLiteral("ERROR"));
    }
};

QTEST_MAIN(tst_printing)
#include "tst_printing.moc"
