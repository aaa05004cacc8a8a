// Password hashing and verification.

#include "data/password.h"

#include <QtTest>

// Checks that a password hash is text that names its algorithm and that verification accepts just
// the password it was made from, apart from blanks around it. Qt Test runs each slot ending in
// _data first and then its namesake once per row, where QFETCH reads the columns by name. The
// slots share no state, so they can run in any order.
class tst_password : public QObject {
    Q_OBJECT

private slots:
    void hashIsArgon2idText()
    {
        const QString hash = db::hashPassword(QStringLiteral("secret"));
        QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!hash.contains(QStringLiteral("secret")));
    }

    void verify_data()
    {
        QTest::addColumn<QString>("password"); // as typed when it was set
        QTest::addColumn<QString>("typed");    // as typed at the log-in
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "secret" << "secret" << true;
        QTest::newRow("blanks typed around it") << "secret" << "  secret " << true;
        // The hash cannot be undone, so this row passes only if the blanks are dropped before
        // hashing; the row above needs the same for the typed text.
        QTest::newRow("blanks set around it") << " secret\t" << "secret" << true;
        QTest::newRow("inner blank kept") << "sec ret" << "secret" << false;
        QTest::newRow("case matters") << "secret" << "Secret" << false;
        QTest::newRow("shorter") << "secret" << "secre" << false;
        QTest::newRow("longer") << "secret" << "secrets" << false;
        QTest::newRow("empty typed") << "secret" << "" << false;
        QTest::newRow("not ascii") << "pässwörd€" << "pässwörd€" << true;
        // An encoding that turned both accented letters into one placeholder would make these two
        // equal.
        QTest::newRow("not ascii, other accent") << "pässwörd" << "pàsswörd" << false;
    }
    void verify()
    {
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        const QString hash = db::hashPassword(password);
        QCOMPARE(db::verifyPassword(typed, hash), matches);
        // The stored value as read back from the database.
        QCOMPARE(db::verifyPassword(typed, QVariant(hash)), matches);
    }

    void twoHashesOfOnePasswordDiffer()
    {
        const QString a = db::hashPassword(QStringLiteral("secret"));
        // The blanks do not count, so both hashes are of "secret" and differ by their salt.
        const QString b = db::hashPassword(QStringLiteral(" secret "));
        QVERIFY(a != b);
        QVERIFY(db::verifyPassword(QStringLiteral("secret"), a));
        QVERIFY(db::verifyPassword(QStringLiteral("secret"), b));
    }

    void storedValuesThatNeverVerify_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("null") << QVariant() << "secret";
        // The typed text is empty too, so a plain comparison would match here.
        QTest::newRow("null string") << QVariant(QString()) << "";
        QTest::newRow("empty") << QVariant(QStringLiteral("")) << "";
        QTest::newRow("plain text") << QVariant(QStringLiteral("secret")) << "secret";
        // The first 40 characters still begin with $argon2id$, so the prefix alone must not be
        // enough.
        QTest::newRow("cut hash") << QVariant(db::hashPassword(QStringLiteral("secret")).left(40)) << "secret";
        QTest::newRow("too long") << QVariant(QString(500, QLatin1Char('$'))) << "secret";
    }
    void storedValuesThatNeverVerify()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QVERIFY(!db::verifyPassword(typed, stored));
    }
};

QTEST_GUILESS_MAIN(tst_password)
#include "tst_password.moc"
