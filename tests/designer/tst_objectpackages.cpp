// Object packages between two real installations and a third database, the
// package database (a SQLite file in its own folder, or a database on the
// test cluster), on both backends: a user without a package, an object
// added twice, the object list, the same digests on both backends, an
// install that replaces objects whole and leaves the others, copies no CRM
// rows and orders the DDL so a looked-up table comes first; a package
// altered row by row or digest by digest refused with nothing copied; an
// install failing half-way leaving the dictionary as it was; a file that is
// not ours, or is newer, refused at open.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/session/SessionState.h"
#include "designer/ApplyTableDdl.h"
#include "designer/ObjectPackages.h"
#include "designer/OutsideConnections.h"
#include "designer/PackageSchema.h"

#include <QFile>
#include <QTest>

// Each slot runs once per backend row from initTestCase_data; every test builds its own Env, so no
// package database or installation is shared between tests.
class TestObjectPackages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a backend. The tests call TestInstallation::forCurrentBackend, and ENV turns
    // a missing installation into a skip rather than a failure.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void addsObjectsToTheNewestPackage();
    void sameDigestsOnBothBackends();
    void installReplacesObjectsWhole();
    void damagedPackageIsRefused_data();
    void damagedPackageIsRefused();
    void failingInstallLeavesTheDictionary();
    void refusesADatabaseNotOursOrNewer();
};

namespace {

// The login that owns the packages written here. addsObjectsToTheNewestPackage also uses RUI to
// show that packages are looked up per login.
const QString kLogin = QStringLiteral("ANA");

// Installation A writes the package, installation B installs it.
struct Env
{
    std::unique_ptr<TestInstallation> a;
    std::unique_ptr<TestInstallation> b;
    std::unique_ptr<Connection> aDictionary;
    std::unique_ptr<Connection> bDictionary;
    // Holds the SQLite package file, which is PACOTES.db inside this folder. On PostgreSQL it
    // stays unused but is still removed with the Env.
    QTemporaryDir folder;
    // Set only on PostgreSQL, where makeEnv creates a fresh package database; the destructor drops
    // it only when this is non-empty.
    QString pgServer;
    // Its dbtrp is the package connection that open() rebuilds from settings.packageServer and
    // settings.packageDatabase.
    SessionState session;
    // Built by open() from installation A's dictionary and the shared package connection; the
    // tests use it to create packages and fill them.
    std::unique_ptr<ObjectPackages> source;
    // Same package connection as source, but over installation B's dictionary, so install and
    // verify write into B.
    std::unique_ptr<ObjectPackages> target;

    // The ObjectPackages objects hold references to the package connection, so they go first. Then
    // the connection is closed, so it is not open while its PostgreSQL database is dropped.
    ~Env()
    {
        source.reset();
        target.reset();
        session.dbtrp.reset();
        if (!pgServer.isEmpty())
            TestInstallation::dropPostgresDatabase(pgServer);
    }

    // Precondition: open() succeeded. After a refused open, session.dbtrp is empty, as
    // refusesADatabaseNotOursOrNewer checks.
    Connection &packages() { return *session.dbtrp; }

    // The package connection as the session opens it, made on first use.
    void open()
    {
        // If this throws a UserError, source and target are not rebuilt.
        // refusesADatabaseNotOursOrNewer calls open() again to provoke exactly that.
        OutsideConnections::reopenPackages(session);
        // source and target differ only in which dictionary they read or write; a package one
        // creates is visible to the other at once.
        source = std::make_unique<ObjectPackages>(packages(), *aDictionary);
        target = std::make_unique<ObjectPackages>(packages(), *bDictionary);
    }
};

// Returns null only when installation A cannot be made for the current backend; B is then assumed
// to be available as well.
std::unique_ptr<Env> makeEnv()
{
    auto e = std::make_unique<Env>();
    e->a = TestInstallation::forCurrentBackend();
    if (!e->a)
        return nullptr;
    e->b = TestInstallation::forCurrentBackend();
    e->aDictionary = e->a->openDictionary();
    e->bDictionary = e->b->openDictionary();
    e->session.options.setEdit(1, kLogin);
    // On SQLite the package database becomes the file PACOTES.db in the server folder;
    // refusesADatabaseNotOursOrNewer builds that path by hand.
    e->session.settings.packageDatabase = QStringLiteral("PACOTES");
    // PostgreSQL gets a freshly created database on the test cluster as its package server; SQLite
    // uses the temporary folder's path instead.
    if (e->a->backend() == Backend::Postgres) {
        e->pgServer = TestInstallation::createPostgresDatabase();
        e->session.settings.packageServer = e->pgServer;
    } else {
        e->session.settings.packageServer = e->folder.path();
    }
    // Opened last, because reopenPackages reads the settings filled in just above.
    e->open();
    return e;
}

// Skips the current backend row when makeEnv returns null.
#define ENV(var)                                                                                                       \
    auto var = makeEnv();                                                                                              \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");

// One FORMULARIOS row, then a VISOES row and a CAMPOS_VISOES row for each view order, then a
// FUNCOES row for each function order. A function's DESCRICAO is the description followed by its
// order; for example "Novo" with function 10 gives "Novo10".
void addForm(Connection &c, const QString &form, const QString &description, const QList<int> &views,
             const QList<int> &functions)
{
    c.execute(QStringLiteral("INSERT INTO FORMULARIOS (FORMULARIO, DESCRICAO, CUSTOMIZADO) VALUES (:F, :D, 'N')"),
              {{QStringLiteral("F"), form}, {QStringLiteral("D"), description}});
    for (const int v : views) {
        c.execute(QStringLiteral("INSERT INTO VISOES (FORMULARIO, ORDEM, TABELA) VALUES (:F, :O, 'CLIENTES')"),
                  {{QStringLiteral("F"), form}, {QStringLiteral("O"), v}});
        c.execute(QStringLiteral("INSERT INTO CAMPOS_VISOES (FORMULARIO, ORDEM_VISAO, ORDEM_CAMPO, CAMPO) VALUES (:F, :O, 10, 'NOME')"),
                  {{QStringLiteral("F"), form}, {QStringLiteral("O"), v}});
    }
    for (const int f : functions)
        c.execute(QStringLiteral("INSERT INTO FUNCOES (FORMULARIO, ORDEM, DESCRICAO, ROTINA) VALUES (:F, :O, :D, 'SELECT 1')"),
                  {{QStringLiteral("F"), form}, {QStringLiteral("O"), f}, {QStringLiteral("D"), description + QString::number(f)}});
}

// A table of two fields, the second looking up `lookup` when given.
void addTable(Connection &c, const QString &table, const QString &lookup = {})
{
    c.execute(QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO) VALUES (:T, 'Tabela')"), {{QStringLiteral("T"), table}});
    c.execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, ORDEM, CAMPO, TITULO, TIPO, TAMANHO, REQUERIDO) VALUES (:T, 10, 'CODIGO', 'Código', 'A', 10, 'S')"),
              {{QStringLiteral("T"), table}});
    // With lookup GRUPOS_X the second field is CODIGO_GRUPOS_X with LOOKUP GRUPOS_X. Without a
    // lookup the field is NOME, and the invalid QVariant binds LOOKUP as NULL.
    c.execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, ORDEM, CAMPO, TITULO, TIPO, TAMANHO, REQUERIDO, LOOKUP) "
                             "VALUES (:T, 20, :C, 'Outro', 'A', 10, 'N', :L)"),
              {{QStringLiteral("T"), table},
               {QStringLiteral("C"), lookup.isEmpty() ? QStringLiteral("NOME") : QStringLiteral("CODIGO_") + lookup},
               {QStringLiteral("L"), lookup.isEmpty() ? QVariant() : QVariant(lookup)}});
}

// The tables a form's rows live in, handed over in this order, one addToPackage call each.
const QStringList kFormTables{QStringLiteral("FORMULARIOS"), QStringLiteral("VISOES"), QStringLiteral("CAMPOS_VISOES"),
                              QStringLiteral("FUNCOES"), QStringLiteral("AUXILIARES")};

void addFormToPackage(ObjectPackages &p, const QString &form)
{
    for (const QString &table : kFormTables)
        p.addToPackage(kLogin, QStringLiteral("FORMULARIO"), form, table);
}

// The table list comes from the Table kind's packageTables, so this follows whatever that kind
// declares instead of a fixed list.
void addTableToPackage(ObjectPackages &p, const QString &table)
{
    for (const KindTable &t : DictionaryKinds::of(DictionaryKind::Table).packageTables)
        p.addToPackage(kLogin, QStringLiteral("TABELA"), table, t.name);
}

// Returns the first column of every row joined by commas, in the query's own order; no rows gives
// an empty string.
QString columnOf(Connection &c, const QString &sql)
{
    QStringList values;
    const auto rows = c.query(sql);
    while (rows->next())
        values << rows->value(0).toString();
    return values.join(QLatin1Char(','));
}

// Returns the UserError's message, or an empty string when f does not throw; any other exception
// passes through.
QString message(const std::function<void()> &f)
{
    try {
        f();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

} // namespace

void TestObjectPackages::addsObjectsToTheNewestPackage()
{
    ENV(e);
    addForm(*e->aDictionary, QStringLiteral("PEDIDOS"), QStringLiteral("Pedidos"), {10, 20}, {10});
    addTable(*e->aDictionary, QStringLiteral("PRODUTOS_X"));

    // No package exists yet for ANA, so adding an object is refused with a message naming the
    // login.
    QCOMPARE(message([&] { e->source->addToPackage(kLogin, QStringLiteral("TABELA"), QStringLiteral("PRODUTOS_X"),
                                                   QStringLiteral("TABELAS")); }),
             QStringLiteral("Primeiramente Crie um Pacote para o Usuário ANA"));
    // An empty description is refused first; the next call shows that an empty complement is
    // refused too.
    QCOMPARE(message([&] { e->source->createPackage(QString(), QStringLiteral("c"), kLogin); }),
             QStringLiteral("Informe uma Descrição..."));
    QCOMPARE(message([&] { e->source->createPackage(QStringLiteral("d"), QString(), kLogin); }),
             QStringLiteral("Informe o Complemento..."));
    const qint64 older = e->source->createPackage(QStringLiteral("Primeiro"), QStringLiteral("c"), kLogin);
    const qint64 other = e->source->createPackage(QStringLiteral("De outro"), QStringLiteral("c"), QStringLiteral("RUI"));
    const qint64 newest = e->source->createPackage(QStringLiteral("Segundo"), QStringLiteral("c"), kLogin);
    // Package numbers grow in creation order across logins, so RUI's package falls between ANA's
    // two.
    QVERIFY(older < other && other < newest);

    // Goes into "Segundo", ANA's newest package, not into RUI's and not into "Primeiro". The
    // second add of the same table holds no extra rows: CAMPOS keeps its two fields, both tagged
    // newest.
    addTableToPackage(*e->source, QStringLiteral("PRODUTOS_X"));
    addTableToPackage(*e->source, QStringLiteral("PRODUTOS_X"));
    addFormToPackage(*e->source, QStringLiteral("PEDIDOS"));
    QCOMPARE(columnOf(e->packages(), QStringLiteral("SELECT TRP FROM CAMPOS ORDER BY ORDEM")),
             QStringLiteral("%1,%1").arg(newest));
    // One digest row per table with its row count. For example, views 10 and 20 give VISOES:2, and
    // function 10 gives FUNCOES:1. AUXILIARES is absent because addForm writes no rows to it.
    QCOMPARE(columnOf(e->packages(), QStringLiteral("SELECT TABELA || ':' || LINHAS FROM TRP_RESUMOS ORDER BY TABELA")),
             QStringLiteral("CAMPOS:2,CAMPOS_VISOES:2,FORMULARIOS:1,FUNCOES:1,TABELAS:1,VISOES:2"));

    QList<std::pair<QString, QString>> listed;
    // objects lists each object once, ordered by name, with its type caption; the form's caption
    // is FORMULÁRIO, with the accent.
    for (const ObjectPackages::ObjectLine &line : e->source->objects(newest))
        listed.append({line.object, line.type});
    QCOMPARE(listed, (QList<std::pair<QString, QString>>{{QStringLiteral("PEDIDOS"), QStringLiteral("FORMULÁRIO")},
                                                          {QStringLiteral("PRODUTOS_X"), QStringLiteral("TABELA")}}));
    // "Primeiro" stayed empty, and packages() returns all three packages, RUI's included.
    QCOMPARE(e->source->objects(older).size(), 0);
    QCOMPARE(e->source->packages().size(), 3);
}

// The same rows give the same digest on either backend: the digest is
// written out here once for both.
void TestObjectPackages::sameDigestsOnBothBackends()
{
    ENV(e);
    Connection &a = *e->aDictionary;
    // The row mixes a blob with 0x00 and 0xff bytes, a timestamp with milliseconds, a NULL and
    // accented text; the same digest is expected on both backends.
    a.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, PARAMETROS, ULTIMA_ALTERACAO, CUSTOMIZADO) "
                             "VALUES ('VENDAS', 'Vendas', :B, :H, NULL)"),
              {{QStringLiteral("B"), QByteArray("\x00\x01\xff", 3)},
               {QStringLiteral("H"), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890))}});
    // Orders 20, 3 and 10 are inserted in neither numeric nor text order.
    for (const int order : {20, 3, 10})
        a.execute(QStringLiteral("INSERT INTO RELATORIOS_PARAMS (RELATORIO, ORDEM, PARAMETRO, DESCRICAO, TAMANHO) "
                                 "VALUES ('VENDAS', :O, 'P', 'Período ç', 8)"),
                  {{QStringLiteral("O"), order}});
    e->source->createPackage(QStringLiteral("d"), QStringLiteral("c"), kLogin);
    for (const char *table : {"RELATORIOS", "RELATORIOS_PARAMS"})
        e->source->addToPackage(kLogin, QStringLiteral("RELATORIO"), QStringLiteral("VENDAS"), QString::fromLatin1(table));
    // One digest per table, listed by table name: RELATORIOS first, then RELATORIOS_PARAMS.
    QCOMPARE(columnOf(e->packages(), QStringLiteral("SELECT RESUMO FROM TRP_RESUMOS ORDER BY TABELA")),
             QStringLiteral("217bcaf8bb476e9eb65d3bac11014bb86149cb91b07127e7f671d3174ed5c706,"
                            "9b045bf39727605644b9ba9e5a8982bd468f56625532e8e14bdb1ffc708484b7"));
}

void TestObjectPackages::installReplacesObjectsWhole()
{
    ENV(e);
    Connection &a = *e->aDictionary;
    Connection &b = *e->bDictionary;
    // At the source the form lost its function 20; the destination still
    // has it, and a form the package does not hold.
    addForm(a, QStringLiteral("PEDIDOS"), QStringLiteral("Novo"), {10}, {10});
    addForm(b, QStringLiteral("PEDIDOS"), QStringLiteral("Velho"), {10, 20}, {10, 20});
    addForm(b, QStringLiteral("OUTRO"), QStringLiteral("Outro"), {10}, {10});
    a.execute(QStringLiteral("INSERT INTO CRM_PARAMS (ORDEM, TITULO) VALUES (7, 'Aba')"));
    const qint64 forms = e->source->createPackage(QStringLiteral("Formulários"), QStringLiteral("c"), kLogin);
    addFormToPackage(*e->source, QStringLiteral("PEDIDOS"));
    for (const char *table : {"CRM_PARAMS", "CRM_CAMPOS"})
        e->source->addToPackage(kLogin, QString(), QVariant(), QString::fromLatin1(table));

    // A forms-only package runs no DDL.
    QCOMPARE(e->target->install(forms), QStringList());
    // "Outro,Novo": OUTRO, which the package does not hold, keeps its row, while PEDIDOS takes the
    // source's description.
    QCOMPARE(columnOf(b, QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO IN ('PEDIDOS', 'OUTRO') "
                                       "ORDER BY FORMULARIO")), QStringLiteral("Outro,Novo"));
    // B's view 20 and function 20 of PEDIDOS are gone, so the form's rows are replaced, not
    // merged.
    QCOMPARE(columnOf(b, QStringLiteral("SELECT FORMULARIO || ORDEM FROM VISOES WHERE FORMULARIO IN ('PEDIDOS', 'OUTRO') ORDER BY FORMULARIO, ORDEM")),
             QStringLiteral("OUTRO10,PEDIDOS10"));
    QCOMPARE(columnOf(b, QStringLiteral("SELECT FORMULARIO || ORDEM FROM FUNCOES WHERE FORMULARIO IN ('PEDIDOS', 'OUTRO') ORDER BY FORMULARIO, ORDEM")),
             QStringLiteral("OUTRO10,PEDIDOS10"));
    QCOMPARE(columnOf(b, QStringLiteral("SELECT COUNT(*) FROM CRM_PARAMS")), QStringLiteral("0"));

    // A table that looks up another the destination's dictionary holds but
    // its data database lacks: the looked-up table's DDL runs first.
    addTable(a, QStringLiteral("ITENS_X"), QStringLiteral("GRUPOS_X"));
    addTable(b, QStringLiteral("GRUPOS_X"));
    const qint64 tables = e->source->createPackage(QStringLiteral("Tabelas"), QStringLiteral("c"), kLogin);
    addTableToPackage(*e->source, QStringLiteral("ITENS_X"));
    // Only ITENS_X is in the package, yet install lists GRUPOS_X before it because ITENS_X looks
    // that table up.
    const QStringList ddl = e->target->install(tables);
    QCOMPARE(ddl, (QStringList{QStringLiteral("GRUPOS_X"), QStringLiteral("ITENS_X")}));
    auto data = e->b->openData();
    // Reads table definitions from B's dictionary and creates the tables in B's data database.
    ApplyTableDdl apply(b, *data);
    // runDdl hands each returned table name to the callback, in the list's order.
    ObjectPackages::runDdl(ddl, [&apply](const QString &table) { apply.run(table); });
    QVERIFY(data->tableExists(e->b->environment().dataDatabase, QStringLiteral("ITENS_X")));
    QVERIFY(data->tableExists(e->b->environment().dataDatabase, QStringLiteral("GRUPOS_X")));
    // Only the message's first line is compared; section takes the text before the first newline.
    QCOMPARE(message([&] { ObjectPackages::runDdl({QStringLiteral("NADA_X")}, [&apply](const QString &t) { apply.run(t); }); })
                 .section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Erro Durante a Atualização da Tabela NADA_X"));
}

// Each row alters the package database after a successful verify. named is the table and object
// that the refusal message names.
void TestObjectPackages::damagedPackageIsRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("named");
    QTest::newRow("a value changed") << "UPDATE VISOES SET TABELA = 'CLIENTEZ' WHERE ORDEM = 20" << "VISOES, objeto PEDIDOS";
    QTest::newRow("a row deleted") << "DELETE FROM CAMPOS_VISOES WHERE ORDEM_VISAO = 10" << "CAMPOS_VISOES, objeto PEDIDOS";
    QTest::newRow("a digest removed") << "DELETE FROM TRP_RESUMOS WHERE TABELA = 'FUNCOES'" << "FUNCOES, objeto PEDIDOS";
    // Removes every FUNCOES row from the package while its digest row stays, leaving a digest
    // without rows.
    QTest::newRow("a digest without rows") << "DELETE FROM FUNCOES" << "FUNCOES, objeto PEDIDOS";
    QTest::newRow("a count changed") << "UPDATE TRP_RESUMOS SET LINHAS = 3 WHERE TABELA = 'VISOES'" << "VISOES, objeto PEDIDOS";
}

void TestObjectPackages::damagedPackageIsRefused()
{
    QFETCH(QString, change);
    QFETCH(QString, named);
    ENV(e);
    addForm(*e->aDictionary, QStringLiteral("PEDIDOS"), QStringLiteral("Novo"), {10, 20}, {10});
    addForm(*e->bDictionary, QStringLiteral("PEDIDOS"), QStringLiteral("Velho"), {10}, {});
    const qint64 trp = e->source->createPackage(QStringLiteral("d"), QStringLiteral("c"), kLogin);
    addFormToPackage(*e->source, QStringLiteral("PEDIDOS"));
    // The untouched package verifies, so the refusal below comes from the change alone.
    e->target->verify(trp);
    // Requires the change to touch at least one row; otherwise the row would test nothing.
    QVERIFY(e->packages().execute(change) > 0);
    QCOMPARE(message([&] { e->target->install(trp); }),
             QStringLiteral("O Pacote %1 Está Danificado (%2): Nada Foi Copiado...").arg(trp).arg(named));
    // B's PEDIDOS keeps "Velho" and its single view: nothing was copied.
    QCOMPARE(columnOf(*e->bDictionary, QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO = 'PEDIDOS'")), QStringLiteral("Velho"));
    QCOMPARE(columnOf(*e->bDictionary, QStringLiteral("SELECT COUNT(*) FROM VISOES WHERE FORMULARIO = 'PEDIDOS'")), QStringLiteral("1"));
}

// A function the destination's own rule refuses, copied after the form and
// its views: the form stays as it was.
void TestObjectPackages::failingInstallLeavesTheDictionary()
{
    ENV(e);
    Connection &b = *e->bDictionary;
    addForm(*e->aDictionary, QStringLiteral("PEDIDOS"), QStringLiteral("Novo"), {10, 20}, {10});
    addForm(b, QStringLiteral("PEDIDOS"), QStringLiteral("Velho"), {10}, {});
    // OUTRO's function 10 gets DESCRICAO "Novo10", the same text the package's PEDIDOS function 10
    // carries from installation A.
    addForm(b, QStringLiteral("OUTRO"), QStringLiteral("Novo"), {}, {10});
    // With this index, inserting PEDIDOS's "Novo10" function fails once the form and its views
    // have already been written.
    b.execute(QStringLiteral("CREATE UNIQUE INDEX UX_FUNCOES_TESTE ON FUNCOES (DESCRICAO)"));
    const qint64 trp = e->source->createPackage(QStringLiteral("d"), QStringLiteral("c"), kLogin);
    addFormToPackage(*e->source, QStringLiteral("PEDIDOS"));
    QVERIFY(!message([&] { e->target->install(trp); }).isEmpty());
    // "Novo,Velho" means OUTRO is untouched and PEDIDOS still reads "Velho", so the form row
    // written before the failure did not stay.
    QCOMPARE(columnOf(b, QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO IN ('PEDIDOS', 'OUTRO') "
                                       "ORDER BY FORMULARIO")), QStringLiteral("Novo,Velho"));
    QCOMPARE(columnOf(b, QStringLiteral("SELECT FORMULARIO || ORDEM FROM VISOES WHERE FORMULARIO IN ('PEDIDOS', 'OUTRO') ORDER BY FORMULARIO, ORDEM")),
             QStringLiteral("PEDIDOS10"));
}

void TestObjectPackages::refusesADatabaseNotOursOrNewer()
{
    ENV(e);
    // A schema version above the one the program knows makes the next open refuse the database as
    // newer.
    e->packages().execute(QStringLiteral("UPDATE VERSAO_ESQUEMA SET VERSAO = 99"));
    QCOMPARE(message([&] { e->open(); }),
             QStringLiteral("O Banco de Dados PACOTES Foi Atualizado por uma Versão Mais Nova do TALVENOR. "
                            "Atualize o Programa Antes de Usá-lo..."));
    // After the refusal no package connection is left in the session.
    QVERIFY(!e->session.dbtrp);
    // The checks below work on database files, so they run only on SQLite.
    if (e->a->backend() != Backend::Sqlite)
        return;
    // A SQLite file of another program, and a dictionary of ours that is no
    // package: neither is opened as a package.
    const QString file = e->folder.filePath(QStringLiteral("PACOTES.db"));
    // Two cases: a copy of installation A's dictionary file, and an empty string standing for a
    // new SQLite database holding one unrelated table.
    for (const QString &other : {e->a->server().databaseFile(e->a->environment().dictionaryDatabase), QString()}) {
        // Also removes the PACOTES.db that the first open created, so each case starts from its
        // own file.
        QFile::remove(file);
        if (other.isEmpty()) {
            auto foreign = Connection::open({ServerAddress::parse(e->folder.path()), QStringLiteral("PACOTES"), {}, {}, {}, {},
                                             {}, true});
            foreign->execute(QStringLiteral("CREATE TABLE OUTRA (X INTEGER)"));
        } else {
            QVERIFY(QFile::copy(other, file));
        }
        // Both cases are refused with a message naming the file's full path.
        QCOMPARE(message([&] { e->open(); }),
                 QStringLiteral("O Arquivo %1 Não É um Pacote de Objetos do TALVENOR...").arg(file));
    }
}

// No widgets are made here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestObjectPackages)
#include "tst_objectpackages.moc"
