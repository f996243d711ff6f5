// Session values that need no database: the session number, an open
// request's defaults, the login options' storage, rights, server texts and digests.

#include "common/Errors.h"
#include "common/install/PasswordDigest.h"
#include "common/db/ServerAddress.h"
#include "common/session/OpenRequest.h"
#include "common/session/SessionState.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSessionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionId_data();
    void sessionId();
    void openRequestDefaults();
    void optionsSurviveARestart();
    void storedServerHasNoPassword_data();
    void storedServerHasNoPassword();
    void rightsNeedAnExactS();
    void serverAddress_data();
    void serverAddress();
    void digestUsesWindows1252();
};

void TestSessionState::sessionId_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << QStringLiteral("0");
    QTest::newRow("noon") << QDateTime(QDate(1900, 1, 1), QTime(12, 0)) << QStringLiteral("25000000000");
    // 46005 days and 10:30:15.123 = 0.437675034722... of a day
    QTest::newRow("today") << QDateTime(QDate(2025, 12, 14), QTime(10, 30, 15, 123))
                           << QStringLiteral("460054376750347");
}

void TestSessionState::sessionId()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(SessionState::makeSessionId(when), expected);
}

void TestSessionState::openRequestDefaults()
{
    OpenRequest r;
    QVERIFY(r.cloneConnection);
    QCOMPARE(r.reportShowPreview, QLatin1Char('S'));
    QCOMPARE(r.reportToPdf, QLatin1Char('N'));
    QCOMPARE(r.recordKeyToOpen, 0);
    QVERIFY(r.sharedConnection == nullptr);
    SessionState s;
    s.sessionId = QStringLiteral("460054376750347");
    QCOMPARE(s.dataApplicationName(), QStringLiteral("KOLMARI-DB 460054376750347"));
    QCOMPARE(s.dictionaryApplicationName(), QStringLiteral("KOLMARI-DD 460054376750347"));

    r.setParamValue(1, QString(60, QLatin1Char('x')));
    r.setParamValue(11, QStringLiteral("fora"));
    QCOMPARE(r.paramValue(1).size(), 50);
    QVERIFY(r.paramValue(11).isEmpty());
}

void TestSessionState::optionsSurviveARestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("opcoes.ini"));
    {
        SessionOptions o;
        o.setEdit(1, QStringLiteral("MARIA"));
        o.setEdit(2, QStringLiteral("segredo"));
        o.setEdit(12, QStringLiteral("3"));
        o.setEdit13Top(120);
        o.setCheckBox(1, true);
        o.setCheckBox(10, true);
        QSettings settings(file, QSettings::IniFormat);
        o.save(settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    SessionOptions o;
    o.load(settings);
    QCOMPARE(o.login(), QStringLiteral("MARIA"));
    QCOMPARE(o.fixedCompany(), QStringLiteral("3"));
    QCOMPARE(o.edit13Top(), 120);
    QVERIFY(o.swapTabAndEnter());
    QVERIFY(o.autoCommit());
    QVERIFY(!o.ediAgent());
    // The password is never an option.
    QVERIFY(o.edit(2).isEmpty());
    QVERIFY(!settings.allKeys().join(QLatin1Char(' ')).contains(QStringLiteral("Edit2")));
    QVERIFY(settings.childGroups().contains(QStringLiteral("TFAcesso")));
}

void TestSessionState::storedServerHasNoPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("pg") << "pg://joao:segredo@servidor/loja" << "pg://joao@servidor/loja";
    QTest::newRow("uri with port and options") << "postgresql://joao:segredo@servidor:5433/loja?sslmode=require"
                                               << "postgresql://joao@servidor:5433/loja?sslmode=require";
    QTest::newRow("no password") << "pg://joao@servidor/loja" << "pg://joao@servidor/loja";
    QTest::newRow("folder") << "/srv/talvenor/dados" << "/srv/talvenor/dados";
    QTest::newRow("not an address") << "pg://joao:segredo@" << "pg://joao@";
    QTest::newRow("empty") << "" << "";
}

void TestSessionState::storedServerHasNoPassword()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("opcoes.ini"));
    {
        // A file another tool left readable by everyone.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    SessionOptions o;
    o.setEdit(3, typed);
    {
        QSettings settings(file, QSettings::IniFormat);
        o.save(settings);
    }
    // The session keeps what was typed: it is what it connected with.
    QCOMPARE(o.server(), typed);
    QSettings settings(file, QSettings::IniFormat);
    SessionOptions again;
    again.load(settings);
    QCOMPARE(again.server(), stored);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("segredo"));
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                         | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void TestSessionState::rightsNeedAnExactS()
{
    CurrentUser user;
    QCOMPARE(user.userId(), 0);
    QVERIFY(!user.hasRight(QStringLiteral("ERP")));
    // Build a one-row result the way a query would hand it over.
    struct OneRow : Cursor
    {
        bool done = false;
        bool next() override { return !std::exchange(done, true); }
        int columnCount() const override { return 4; }
        QString columnName(int c) const override
        {
            return QStringList{QStringLiteral("USUARIO"), QStringLiteral("ERP"), QStringLiteral("CRM"),
                               QStringLiteral("DASHBOARD")}
                .value(c);
        }
        QVariant value(int c) const override
        {
            return QVariantList{7, QStringLiteral("S"), QStringLiteral("s"), QString()}.value(c);
        }
    } row;
    user.load(RowSet::readAll(row));
    QCOMPARE(user.userId(), 7);
    QVERIFY(user.hasRight(QStringLiteral("erp")));
    QVERIFY(!user.hasRight(QStringLiteral("CRM")));
    QVERIFY(!user.hasRight(QStringLiteral("NAO_EXISTE")));
    QVERIFY(user.text(QStringLiteral("DASHBOARD")).isEmpty());
}

void TestSessionState::serverAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("detail"); // folder or host:port/database user

    QTest::newRow("folder") << "/srv/talvenor/" << true << false << "/srv/talvenor";
    QTest::newRow("sqlite prefix") << "sqlite:/srv/t" << true << false << "/srv/t";
    QTest::newRow("pg") << "pg://kolmari@db.loja:5433/erp" << true << true << "db.loja:5433/erp kolmari";
    QTest::newRow("pg default port") << "pg://db/erp" << true << true << "db:5432/erp ";
    QTest::newRow("uri") << "postgresql://u:p@127.0.0.1/erp?sslmode=disable" << true << true << "127.0.0.1:5432/erp u";
    QTest::newRow("windows server") << "SERVIDOR\\SQLEXPRESS" << false << false << "";
    QTest::newRow("relative") << "dados" << false << false << "";
    QTest::newRow("pg without database") << "pg://db" << false << false << "";
    QTest::newRow("other scheme") << "mysql://db/erp" << false << false << "";
    QTest::newRow("empty") << "  " << false << false << "";
}

void TestSessionState::serverAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, postgres);
    QFETCH(QString, detail);
    try {
        const ServerAddress a = ServerAddress::parse(text);
        QVERIFY(valid);
        QCOMPARE(a.backend() == Backend::Postgres, postgres);
        if (postgres) {
            QCOMPARE(QStringLiteral("%1:%2/%3 %4").arg(a.host()).arg(a.port()).arg(a.database(), a.user()), detail);
            QVERIFY(!a.displayText().contains(QStringLiteral(":p@")));
        }
        else
            QCOMPARE(a.folder(), detail);
    } catch (const UserError &e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        QVERIFY(e.message().startsWith(QStringLiteral("Servidor Inválido")));
    }
}

void TestSessionState::digestUsesWindows1252()
{
    // é is 0xE9, € is 0x80 and a character outside the code page is '?'.
    QCOMPARE(toWindows1252(QStringLiteral("é€\u4e2d")), QByteArray("\xe9\x80?"));
    // Read back one character per byte; an unassigned byte keeps its number.
    QCOMPARE(fromWindows1252("\xe9\x80\x81" "a"), QStringLiteral("é€\u0081a"));
    // sha1 of the bytes "MUDAR" + "salt"
    QCOMPARE(passwordDigest(QStringLiteral("MUDAR"), QStringLiteral("salt")).toHex(),
             QByteArray("b249bc3d9c44320f5f2dfbd9f3775162f60efa9e"));
    QCOMPARE(sha1OfWindows1252(QStringLiteral("ação")).toHex(), QByteArray("b56b17c43b9c70238c607ca12f781d7a8a86796a"));
}

QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_sessionstate.moc"
