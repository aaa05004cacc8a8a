// A dump read while it is written: each reading hands a run the file from
// its start, waits at its end for more until it is told that nothing more
// comes, and lets go of a run that stopped reading early. Needs no server:
// the runs here are cat and head.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

#include "masters/serverdump.h"

using masters::servercopy::ClientRun;
using masters::servercopy::GrowingDump;
using masters::servercopy::runClient;

namespace {

// Bytes of every value, in a run that repeats only after many megabytes.
QByteArray pieceOf(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2654435761u * quint32(seed + 1);
    for (char &c : b) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return b;
}

ClientRun readThrough(const GrowingDump &growing, const QString &program, const QStringList &args = {})
{
    const auto reading = growing.reading();
    return runClient(program, args, {}, {}, {}, reading.get());
}

} // namespace

class TstGrowingDump : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("dump"));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // Written in pieces, with pauses (the first before anything is there),
    // more than a socket holds at once: the run reads every byte in order,
    // and ends only once the writer has ended. A reading begun after the
    // end reads the same file whole.
    void readsWhatIsWrittenUntilItEnds_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("size");
        QTest::newRow("nothing written") << 0 << 0;
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("small pieces") << 40 << 1000;
        QTest::newRow("pieces larger than the socket holds") << 12 << 700 * 1024;
    }
    void readsWhatIsWrittenUntilItEnds()
    {
        QFETCH(int, pieces);
        QFETCH(int, size);
        GrowingDump growing(m_path);
        QByteArray written;
        for (int i = 0; i < pieces; ++i)
            written += pieceOf(size, i);
        std::thread writer([&] {
            QFile f(m_path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            for (int i = 0; i < pieces; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                f.write(written.constData() + qsizetype(i) * size, size);
                f.flush();
            }
            f.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            growing.ended();
        });
        const ClientRun r = readThrough(growing, QStringLiteral("cat"));
        writer.join();
        QVERIFY2(r.finished, qPrintable(r.err));
        QCOMPARE(r.out.size(), written.size());
        QVERIFY(r.out == written);

        const ClientRun again = readThrough(growing, QStringLiteral("cat"));
        QVERIFY(again.finished);
        QVERIFY(again.out == written);
    }

    // A run that has read what it needs and ended (as pg_restore listing
    // the entries does) is let go while the file still grows, and so is
    // one that never read: neither waits for the writer's end.
    void runThatStopsEarlyIsLetGo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("read");
        QTest::newRow("reads the head") << QStringList{"-c", "100"} << 100;
        QTest::newRow("reads nothing") << QStringList{"-c", "0"} << 0;
    }
    void runThatStopsEarlyIsLetGo()
    {
        QFETCH(QStringList, args);
        QFETCH(int, read);
        GrowingDump growing(m_path);
        const QByteArray first = pieceOf(3 * 1024 * 1024, 7);
        {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
            f.write(first);
        }
        // Never ended while the run reads: the reading is let go all the same.
        const ClientRun r = readThrough(growing, QStringLiteral("head"), args);
        QVERIFY2(r.finished, qPrintable(r.err));
        QVERIFY(r.out == first.left(read));
        growing.ended();
    }
};

QTEST_MAIN(TstGrowingDump)
#include "tst_growingdump.moc"
