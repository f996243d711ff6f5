// The login's rules that need no database: version order, the weak
// password rule, where an update's entries may land, the digest bytes.

#include "app/login/LoginService.h"
#include "app/login/UpdateInstaller.h"
#include "common/install/PasswordDigest.h"

#include <QTest>

// This class has no global data, so each slot runs once.
class TestLoginRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versions_data();
    void versions();
    void weakPasswords_data();
    void weakPasswords();
    void confinedPaths_data();
    void confinedPaths();
    void accentedPasswordDigest();
};

void TestLoginRules::accentedPasswordDigest()
{
    // The bytes hashed are Windows-1252 ("ã" 0xE3, "á" 0xE1, "€" 0x80), as
    // the stored digests were made, never UTF-8.
    QCOMPARE(passwordDigest(QStringLiteral("pão d'água€"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")).toHex(),
             QByteArray("c1ffa0356f7201899196009452a2c2c59eb59b72"));
}

void TestLoginRules::versions_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<int>("expected");
    // compareVersions(current, published) returns 1 when the first is newer and -1 when it is
    // older. The fraction is compared as a number, so 8.01 is 8.0100 and above 8.0002, and 8.00020
    // equals it. Empty or non-numeric text compares as equal.
    QTest::newRow("same") << "8.0002" << 0;
    QTest::newRow("older") << "8.0001" << 1;
    QTest::newRow("newer") << "8.0003" << -1;
    QTest::newRow("short fraction") << "8.01" << -1;
    QTest::newRow("ten sorts above eight") << "10.0000" << -1;
    QTest::newRow("seven") << "7.9999" << 1;
    QTest::newRow("trailing zeros") << "8.00020" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("text") << "nova" << 0;
}

void TestLoginRules::versions()
{
    QFETCH(QString, published);
    QFETCH(int, expected);
    QCOMPARE(LoginService::compareVersions(QStringLiteral("8.0002"), published), expected);
    // Swapping the arguments must negate the result in every row.
    QCOMPARE(LoginService::compareVersions(published, QStringLiteral("8.0002")), -expected);
}

void TestLoginRules::weakPasswords_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("weak");
    // Equality to the login is case-sensitive, while "mudar" counts anywhere in the password and
    // in any case.
    QTest::newRow("equal to login") << "MARIA" << "MARIA" << true;
    QTest::newRow("login case differs") << "MARIA" << "maria" << false;
    QTest::newRow("mudar") << "MARIA" << "mudar" << true;
    QTest::newRow("MuDaR inside") << "MARIA" << "xxMuDaR1" << true;
    QTest::newRow("strong") << "MARIA" << "Ç@sa-forte" << false;
}

void TestLoginRules::weakPasswords()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, weak);
    QCOMPARE(LoginService::isWeakPassword(login, password), weak);
}

void TestLoginRules::confinedPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // confinedPath returns an empty string for a refused name. Anything that climbs out of the
    // root, is absolute, uses a backslash or a drive, or is empty is refused.
    QTest::newRow("plain") << "talvenor" << true;
    QTest::newRow("folder") << "doc/leia.txt" << true;
    QTest::newRow("dot dot") << "../x" << false;
    QTest::newRow("inner dot dot") << "a/../../x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("drive") << "C:/x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLoginRules::confinedPaths()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const QString path = UpdateInstaller::confinedPath(QStringLiteral("/tmp/raiz"), name);
    QCOMPARE(!path.isEmpty(), accepted);
    // The root is checked with the slash included, so a sibling such as /tmp/raizX would not pass.
    if (accepted)
        QVERIFY(path.startsWith(QLatin1String("/tmp/raiz/")));
}

QTEST_MAIN(TestLoginRules)
#include "tst_loginrules.moc"
