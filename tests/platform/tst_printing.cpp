// The print file, the text receipt and the program files: the files are
// written in the user's own folder and never through a link planted there;
// a folder others can write is refused; a print program or report file that
// others can change, or that another account owns, is not used.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "accounts/textreceipt.h"
#include "data/db.h"
#include "fixture/fixture.h"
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
            QTest::addRow("%s, another user's folder", k) << kind << "owner" << "belongs to another user";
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
        } else {
            if (::geteuid() != 0)
                QSKIP("needs to give the folder to another user");
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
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

    // A print program or report file that others can change is not used,
    // with a message that says why; one only its owner can change is, when
    // the owner is the user running the program (or root).
    void programFilesOthersCanChangeAreRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("anotherOwner");
        QTest::addColumn<QString>("refusal"); // what the message says, or empty when the file is used
        const QString writable = QStringLiteral("group- or world-writable");
        const QString owner = QStringLiteral("who is neither you nor root");
        QTest::newRow("owner only (0644)") << 0644 << false << "";
        QTest::newRow("owner only, runnable (0755)") << 0755 << false << "";
        QTest::newRow("group-writable (0664)") << 0664 << false << writable;
        QTest::newRow("group-writable, runnable (0775)") << 0775 << false << writable;
        QTest::newRow("world-writable (0646)") << 0646 << false << writable;
        QTest::newRow("world-writable, runnable (0757)") << 0757 << false << writable;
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

    // A link in place of a program file is refused by its own name, whatever
    // it points to: a link to root's /bin/sh as the print program would run
    // the print file as a script. The settings file is checked the same way.
    void linksInPlaceOfProgramFilesAreRefused()
    {
        const QDir folder(m_db->folder());
        const QString genuine = folder.filePath(QStringLiteral("genuine.rpt"));
        QVERIFY(writeFile(genuine, contents(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt")), 0644));
        const QString settings = folder.filePath(QStringLiteral("settings.txt"));
        QVERIFY(writeFile(settings, "LicenceNumber=KL-1\n", 0644));
        struct Case {
            QString name, target, what;
        };
        const Case cases[] = {
            {QStringLiteral("prntyp"), QStringLiteral("/bin/sh"), QStringLiteral("print program")},
            {QStringLiteral("Purchasebill.rpt"), genuine, QStringLiteral("report file")},
            {QStringLiteral("pharmacy.ini"), settings, QStringLiteral("settings file")},
            {QStringLiteral("prntyp"), folder.filePath(QStringLiteral("nothing-here")), QStringLiteral("print program")},
        };
        for (const Case &c : cases) {
            const QString link = folder.filePath(c.name);
            QFile::remove(link);
            QVERIFY(QFile::link(c.target, link));
            const QString expected = QStringLiteral("The %1 %2 is a link to another file").arg(c.what, link);
            QString error;
            if (c.what == QLatin1String("print program")) {
                QVERIFY(printing::writeTextFile(printing::printFilePath(), QStringLiteral("BILL\r\n"), &error));
                QVERIFY(!printing::startPrintProgram(printing::printFilePath(), &error));
            } else if (c.what == QLatin1String("report file")) {
                QVERIFY(!report::loadDefinition(report::reportPath(c.name), &error).has_value());
            } else {
                db::closeMainConnection();
                try {
                    db::openMainConnection();
                } catch (const db::DbError &e) {
                    error = e.description();
                }
                QVERIFY(!db::isMainConnectionOpen());
            }
            QVERIFY2(error.startsWith(expected), qPrintable(c.target + QStringLiteral(": ") + error));
            QVERIFY(m_launches->launches.isEmpty());
            QVERIFY(QFile::remove(link));
        }
        db::openMainConnection();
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
        QVERIFY(msgs.shown[0].text.contains(QStringLiteral("group- or world-writable")));
        QCOMPARE(msgs.shown[0].title, QStringLiteral("ERROR"));
    }
};

QTEST_MAIN(tst_printing)
#include "tst_printing.moc"
