// The DDL run of dictionary tables: the generator's text and refusals
// without a database, and its runs on real SQLite and PostgreSQL databases.

#include "TestInstallation.h"

#include "common/dictionary/DictionaryRows.h"
#include "SampleBusiness.h"
#include "common/dictionary/TableDictionary.h"
#include "designer/ApplyTableDdl.h"
#include "SampleBusinessTables.h"
#include "designer/TableCatalogue.h"

#include <QCryptographicHash>
#include <QTest>

using DictionaryRows::field;

namespace {

// Returns a copy of the field marked required with the upper-case "S", the only spelling the
// planner accepts; the refusals show that a lower-case "s" is rejected.
FieldDef req(FieldDef f)
{
    f.requerido = QStringLiteral("S");
    return f;
}

// The example table: a numbered key, a required text with a default and a
// numeric lookup to the clients.
TableDef contacts()
{
    TableDef t;
    t.tabela = QStringLiteral("CONTATOS");
    // The "+" type makes a server-numbered key. With the default context the golden statement
    // turns it into INTEGER PRIMARY KEY AUTOINCREMENT on SQLite, or into a NUMERIC(10) column
    // whose default draws from a sequence on PostgreSQL.
    t.fields << req(field(QStringLiteral("CONTATO"), QStringLiteral("Contato"), QStringLiteral("+"), 10));
    FieldDef name = req(field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 60));
    // The default becomes DEFAULT 'Sem Nome' in the create statement, and a row inserted without
    // NOME reads it back.
    name.padrao = QStringLiteral("Sem Nome");
    t.fields << name;
    // Passing decimal 0 gives NUMERIC(10,0). Because of the lookup, planning needs a CLIENTES
    // entry in the context; the planner emits REFERENCES CLIENTES (CLIENTE ) from that entry's key
    // field.
    FieldDef client = field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    client.lookup = QStringLiteral("CLIENTES");
    t.fields << client;
    return t;
}

// Builds a context in which CLIENTES is known to both the dictionary and the database, keyed by a
// "+" field. The contacts' numeric CLIENTE is accepted against it, while the refusals show that a
// text key of type "A" is rejected as another type.
DdlContext contextWithClients()
{
    DdlContext c;
    LookupTarget clients;
    clients.inDictionary = true;
    clients.exists = true;
    clients.keyField = field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("+"), 10);
    c.lookups.insert(QStringLiteral("CLIENTES"), clients);
    return c;
}

// Plans against the SQLite dialect and returns the UserError text. It returns an empty string when
// the plan is accepted, so comparing it with an expected message fails visibly. Any other
// exception type passes through.
QString refusalOf(const TableDef &t, const DdlContext &c = {})
{
    try {
        planTableDdl(t, c, DdlDialect::forBackend(Backend::Sqlite));
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

// The table name is concatenated straight into the SQL, so this also counts the rows of a view.
int count(Connection &c, const QString &table)
{
    return c.selectValue(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

// Every value of every row, in key order, as one digest.
QByteArray checksum(Connection &c, const QString &table, const QString &key, const QStringList &columns)
{
    // Ordering by the key makes the digest depend only on the data, not on physical row order.
    // That order can change when a table is rebuilt.
    const RowSet rows = c.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(QStringLiteral(", ")), table, key));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        // The '|' after each value keeps rows such as ("ab","c") and ("a","bc") from hashing
        // alike.
        for (int col = 0; col < rows.columns().size(); ++col)
            hash.addData(rows.value(r, col).toString().toUtf8() + '|');
        hash.addData("\n");
    }
    // The result is the hex text of a SHA-1 digest, so equal tables give equal byte arrays for
    // QCOMPARE.
    return hash.result().toHex();
}

} // namespace

// Each slot runs once for every backend row that initTestCase_data adds. The slots from
// createsTheExampleAndRunsIt onward open a fresh installation through TEST_INSTALLATION, while the
// earlier ones only plan or split text.
class TestTableDdl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs every test function once per global data row. goldenCreateStatement reads the row's
    // backend name through QFETCH_GLOBAL.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void goldenCreateStatement();
    void guideTableKeyIsPlainNumber();
    void refusals_data();
    void refusals();
    void goSplitter_data();
    void goSplitter();
    void longNamesAreShortenedDeterministically();

    void createsTheExampleAndRunsIt();
    void addModeAddsExactlyWhatIsMissing();
    void rebuildKeepsEveryRow();
    void detailConstraintIsIdempotentAndRefusedOnBadRows();
    void badInputIsRefusedBeforeAnyDdl();
    void sampleBusiness();
    void runOverSeveralTablesStopsAtTheFirstFailure();
    void numberedKeyAddedToATableWithRows();
    void numberedFieldBesideTheKeyIsMendedKeepingItsRows();
    void numberedFieldAddedBesideTheKey_data();
    void numberedFieldAddedBesideTheKey();
};

void TestTableDdl::goldenCreateStatement()
{
    QFETCH_GLOBAL(QString, backend);
    // The global row names its backend as a string, and "postgres" is the only value that selects
    // the PostgreSQL dialect here.
    const bool pg = backend == QLatin1String("postgres");
    const DdlPlan plan = planTableDdl(contacts(), contextWithClients(), DdlDialect::forBackend(pg ? Backend::Postgres : Backend::Sqlite));
    // The context lists no physical CONTATOS table, so the plan creates the table instead of
    // altering one.
    QVERIFY(plan.createMode);
    // The key clause is the only backend difference inside CREATE TABLE; all other lines are the
    // same text on both dialects.
    const QString key = pg ? QStringLiteral("CONTATO NUMERIC(10) PRIMARY KEY NOT NULL DEFAULT nextval('SQ_CONTATOS_CONTATO')")
                           : QStringLiteral("CONTATO INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
    // The four origin columns always follow the key, ahead of the dictionary's other fields. The
    // expected text is compared byte for byte, so the " \n" after each comma, the double blank
    // after REG_LOG_INCLUSAO and the "CLIENTE ) )" spacing must all match.
    const QString create = QStringLiteral("CREATE TABLE CONTATOS ( \n"
                                          "    %1, \n"
                                          "    FORMULARIO_ORIGEM NUMERIC(06), \n"
                                          "    TAB_MASTER_ORIGEM NUMERIC(06), \n"
                                          "    REG_MASTER_ORIGEM NUMERIC(15), \n"
                                          "    REG_LOG_INCLUSAO  NUMERIC(15), \n"
                                          "    NOME VARCHAR(60) NOT NULL DEFAULT 'Sem Nome', \n"
                                          "    CLIENTE NUMERIC(10,0) REFERENCES CLIENTES (CLIENTE ) )")
                               .arg(key);
    QStringList texts;
    for (const DdlBatch &b : plan.batches)
        texts << b.text();
    QStringList expected;
    // On PostgreSQL the sequence batch must come first, because the key's DEFAULT nextval names
    // it. The OWNED BY batch must come after the table, since it names the CONTATO column.
    if (pg)
        expected << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS SQ_CONTATOS_CONTATO");
    // Both origin indexes share one batch, separated by a newline, so the create mode yields two
    // batches on SQLite and four on PostgreSQL.
    expected << create
             << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_CONTATOS_ORIGEM ON CONTATOS ( TAB_MASTER_ORIGEM , REG_MASTER_ORIGEM )\n"
                               "CREATE INDEX IF NOT EXISTS IX_CONTATOS_ORIGEM_FORM ON CONTATOS ( FORMULARIO_ORIGEM , REG_MASTER_ORIGEM )");
    if (pg)
        expected << QStringLiteral("ALTER SEQUENCE SQ_CONTATOS_CONTATO OWNED BY CONTATOS.CONTATO");
    QCOMPARE(texts, expected);
    // The debug text opens with a dashed banner and carries a heading for each step of the plan.
    QVERIFY(plan.debugText.startsWith(QStringLiteral("-----------------------\n-- Criação da Tabela --\n")));
    QVERIFY(plan.debugText.contains(QStringLiteral("-- Criação do Indice Primário --")));
}

// A guided table receives its key from the guide table, so a "+" key there is planned as a plain
// NUMERIC(10,0) PRIMARY KEY with no numbering. With no sequence, both dialects give exactly two
// batches: the table and its indexes.
void TestTableDdl::guideTableKeyIsPlainNumber()
{
    TableDef t = contacts();
    t.tabelaGuia = QStringLiteral("PEDIDOS");
    // The decimal is set to 0 so the key shows as NUMERIC(10,0), the same shape as the other
    // numeric columns.
    t.fields[0].decimal = 0;
    for (Backend b : {Backend::Sqlite, Backend::Postgres}) {
        const DdlPlan plan = planTableDdl(t, contextWithClients(), DdlDialect::forBackend(b));
        QCOMPARE(plan.batches.size(), 2);
        QVERIFY(plan.batches[0].text().contains(QStringLiteral("CONTATO NUMERIC(10,0) PRIMARY KEY NOT NULL, ")));
    }
}

// Each row names one change that refusals() makes to an otherwise acceptable table, plus the exact
// UserError message expected. Messages keep the user's letter case, while the checks for
// duplicates and origin columns ignore case: "nome" clashes with NOME, and "reg_master_origem" is
// still reserved.
void TestTableDdl::refusals_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << "CAMPO" << "" << "Nome do Campos é Obrigatório";
    QTest::newRow("empty title") << "TITULO" << "" << "Título para o Campo é Obrigatório";
    // Only the upper-case "S" (or "N", as the message says) is accepted, so "s" is refused.
    QTest::newRow("bad required") << "REQUERIDO" << "s" << "Informe S para Sim e N para não";
    // DATA is created with size 1, and setting it to 0 triggers the size check.
    QTest::newRow("no size on a date") << "TAMANHO_DATA" << "0" << "Tamanho Deve ser Maior que 0";
    QTest::newRow("keyword") << "CAMPO" << "SELECT"
                             << "Nome Inválido para o Campo: SELECT\r\nUse Letras, Números e _, Começando por Letra, "
                                "sem Palavras Reservadas do SQL";
    QTest::newRow("space") << "CAMPO" << "DATA ENTREGA" << "Nome Inválido para o Campo: DATA ENTREGA\r\nUse Letras, "
                                                            "Números e _, Começando por Letra, sem Palavras Reservadas do SQL";
    QTest::newRow("quote") << "CAMPO" << "DATA'X" << "Nome Inválido para o Campo: DATA'X\r\nUse Letras, Números e _, "
                                                      "Começando por Letra, sem Palavras Reservadas do SQL";
    QTest::newRow("origin column") << "CAMPO" << "reg_master_origem"
                                   << "O Campo reg_master_origem é Reservado para a Origem dos Registros";
    QTest::newRow("type") << "TIPO" << "X" << "Tipo Inválido para o Campo DATA: X";
    // Type letters are case-sensitive: "D" is valid but "d" is refused.
    QTest::newRow("lower-case type") << "TIPO" << "d" << "Tipo Inválido para o Campo DATA: d";
    QTest::newRow("duplicate") << "CAMPO" << "nome" << "O Campo nome Está Repetido na Tabela CONTATOS";
    // Resetting the optional decimal of VALOR, not setting it to zero, is what counts as missing.
    QTest::newRow("empty decimal") << "DECIMAL" << "" << "Informe as Casas Decimais do Campo VALOR";
    // A default must be a number, a single-quoted text or GETDATE(), so a subquery is refused. In
    // '2020'01' the quote in the middle leaves the literal unbalanced.
    QTest::newRow("expression default") << "PADRAO_DATA" << "(SELECT 1)"
                                        << "Valor Padrão Inválido para o Campo DATA: (SELECT 1)\r\n"
                                           "Use um Número, um Texto entre Aspas Simples ou GETDATE()";
    QTest::newRow("unbalanced quote") << "PADRAO_DATA" << "'2020'01'"
                                      << "Valor Padrão Inválido para o Campo DATA: '2020'01'\r\n"
                                         "Use um Número, um Texto entre Aspas Simples ou GETDATE()";
    // Setting a default on the server-numbered CONTATO key is refused.
    QTest::newRow("numbered with default") << "PADRAO_CHAVE" << "1"
                                           << "O Campo CONTATO é Preenchido pelo Servidor e Não Aceita Valor Padrão";
    // FORNECEDORES has no entry in the context's lookups, which counts as absent from the
    // dictionary. VAZIA has an entry but no key field, and NOVA exists only in the dictionary.
    QTest::newRow("lookup not in dictionary") << "LOOKUP" << "FORNECEDORES"
                                              << "A Tabela FORNECEDORES do Lookup do Campo VALOR Não Existe no Dicionário";
    QTest::newRow("lookup without fields") << "LOOKUP" << "VAZIA" << "A Tabela VAZIA do Lookup do Campo VALOR Não Possui Campos";
    QTest::newRow("lookup not created") << "LOOKUP" << "NOVA"
                                        << "A Tabela NOVA do Lookup do Campo VALOR Não Existe no Banco de Dados\r\n"
                                           "Atualize Primeiro a Tabela NOVA";
    QTest::newRow("lookup of another type") << "LOOKUP" << "TEXTOS"
                                            << "O Campo VALOR Não é do Mesmo Tipo do Campo Chave CODIGO da Tabela TEXTOS";
    // Clearing all fields gives the table-level "no fields" refusal rather than any field message.
    QTest::newRow("no fields") << "SEM_CAMPOS" << "" << "A Tabela CONTATOS Não Possui Campos";
    QTest::newRow("table name") << "TABELA" << "ORDER" << "Nome Inválido para a Tabela: ORDER\r\nUse Letras, Números e _, "
                                                          "Começando por Letra, sem Palavras Reservadas do SQL";
    // ITENS has no entry in the context's details, so it counts as absent from the database.
    // SEM_CHAVE exists but lacks the master's key column, CONTATO.
    QTest::newRow("detail missing") << "DETAIL" << "ITENS" << "A Tabela Detalhe ITENS Não Existe no Banco de Dados";
    QTest::newRow("detail without key") << "DETAIL" << "SEM_CHAVE"
                                        << "A Tabela Detalhe SEM_CHAVE Não Possui o Campo CONTATO da Tabela CONTATOS";
}

void TestTableDdl::refusals()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TableDef t = contacts();
    t.fields << field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("D"), 1)
             << field(QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("N"), 10, 2);
    // Indexes 3 and 4 are the DATA and VALOR fields appended just above, after the three fields
    // from contacts(). The references are taken after the appends so that later edits reach the
    // planned table.
    FieldDef &data = t.fields[3];
    FieldDef &valor = t.fields[4];
    DdlContext context = contextWithClients();
    // The entry is marked in the dictionary, but it has no key field and its exists flag stays at
    // its default.
    LookupTarget empty;
    empty.inDictionary = true;
    context.lookups.insert(QStringLiteral("VAZIA"), empty);
    // NOVA copies the accepted CLIENTES target and differs only in not existing in the database.
    LookupTarget fresh = context.lookups.value(QStringLiteral("CLIENTES"));
    fresh.exists = false;
    context.lookups.insert(QStringLiteral("NOVA"), fresh);
    // TEXTOS is also a copy, but its key is a text CODIGO, which does not match the numeric VALOR.
    LookupTarget texts = context.lookups.value(QStringLiteral("CLIENTES"));
    texts.keyField = field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("A"), 10);
    context.lookups.insert(QStringLiteral("TEXTOS"), texts);
    // The detail table exists with only an OUTRO column, so it lacks CONTATO.
    PhysicalTable noKey;
    noKey.exists = true;
    noKey.columns = {QStringLiteral("OUTRO")};
    context.details.insert(QStringLiteral("SEM_CHAVE"), noKey);

    // Applies the single change named by the row. All other rows of the table stay as built above,
    // so each refusal comes from that one change.
    if (column == QLatin1String("CAMPO"))
        data.campo = value;
    else if (column == QLatin1String("TITULO"))
        data.titulo = value;
    else if (column == QLatin1String("REQUERIDO"))
        data.requerido = value;
    else if (column == QLatin1String("TAMANHO_DATA"))
        data.tamanho = value.toInt();
    else if (column == QLatin1String("TIPO"))
        data.tipo = value;
    else if (column == QLatin1String("DECIMAL"))
        valor.decimal.reset();
    else if (column == QLatin1String("PADRAO_DATA"))
        data.padrao = value;
    else if (column == QLatin1String("PADRAO_CHAVE"))
        t.fields[0].padrao = value;
    else if (column == QLatin1String("LOOKUP"))
        valor.lookup = value;
    else if (column == QLatin1String("SEM_CAMPOS"))
        t.fields.clear();
    else if (column == QLatin1String("TABELA"))
        t.tabela = value;
    else if (column == QLatin1String("DETAIL"))
        t.details << DetailDef{10, value};
    // Planning is done with the SQLite dialect inside refusalOf, so these refusals are checked
    // without any database.
    QCOMPARE(refusalOf(t, context), message);
}

// Each row pairs a script with the batches that splitGoBatches must return. A separator is a line
// that holds only GO, in any letter case, with optional surrounding blanks.
void TestTableDdl::goSplitter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("batches");
    // A script of exactly twenty characters with no GO line yields no batch at all.
    QTest::newRow("twenty characters") << QStringLiteral("SELECT 1234567890123") << QStringList();
    // The text after the last GO is still a batch, and the GO lines themselves are dropped.
    QTest::newRow("trailing batch runs") << QStringLiteral("CREATE VIEW V1 AS SELECT 1\nGO\nCREATE VIEW V2 AS SELECT 2")
                                         << QStringList{QStringLiteral("CREATE VIEW V1 AS SELECT 1"),
                                                        QStringLiteral("CREATE VIEW V2 AS SELECT 2")};
    // CRLF line ends, a lower-case "go" padded with blanks, and a final "Go" line all split the
    // script. The batches come back without their line ends.
    QTest::newRow("any case and blanks") << QStringLiteral("CREATE VIEW V1 AS SELECT 1\r\n  go  \r\nCREATE VIEW V2 AS SELECT 2\r\nGo\r\n")
                                         << QStringList{QStringLiteral("CREATE VIEW V1 AS SELECT 1"),
                                                        QStringLiteral("CREATE VIEW V2 AS SELECT 2")};
    // GOTO, GO_X and "GO;" are not separators, so the first three lines stay one batch with their
    // inner newlines. Only the last, bare GO ends the batch.
    QTest::newRow("GOTO and GO_X are code") << QStringLiteral("SELECT 1 AS GOTO\nGO_X\nGO;\nGO")
                                            << QStringList{QStringLiteral("SELECT 1 AS GOTO\nGO_X\nGO;")};
    // Batches that are empty or hold only blanks, before, between or after GO lines, are
    // discarded.
    QTest::newRow("empty batches dropped") << QStringLiteral("GO\n\nGO\nCREATE VIEW V1 AS SELECT 1\nGO\n   \n")
                                           << QStringList{QStringLiteral("CREATE VIEW V1 AS SELECT 1")};
}

void TestTableDdl::goSplitter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, batches);
    QCOMPARE(splitGoBatches(text), batches);
}

// "IX_" + 50 "T" + "_ORIGEM_FORM" is 65 characters, over PostgreSQL's 63-character identifier
// limit, so the dialect shortens it to exactly 63. Names ending in FORM and FORX would become
// equal if the dialect simply cut them at 63. Because they must still differ, the shortened name
// depends on the whole original name.
void TestTableDdl::longNamesAreShortenedDeterministically()
{
    const DdlDialect &pg = DdlDialect::forBackend(Backend::Postgres);
    const QString table = QString(50, QLatin1Char('T'));
    const QString name = QStringLiteral("IX_") + table + QStringLiteral("_ORIGEM_FORM");
    const QString shortName = pg.objectName(name);
    QCOMPARE(shortName.size(), 63);
    QCOMPARE(pg.objectName(name), shortName);
    QVERIFY(shortName != pg.objectName(QStringLiteral("IX_") + table + QStringLiteral("_ORIGEM_FORX")));
    QCOMPARE(pg.objectName(QStringLiteral("IX_CURTO")), QStringLiteral("IX_CURTO"));
    // SQLite has no such limit here, so the name comes back unchanged.
    QCOMPARE(DdlDialect::forBackend(Backend::Sqlite).objectName(name), name);
}

void TestTableDdl::createsTheExampleAndRunsIt()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    // The sample tables supply CLIENTES, which the CLIENTE lookup needs in both the dictionary and
    // the database.
    SampleBusinessTables::create(*dict, data);
    DictionaryRows::writeTable(*dict, contacts());
    QString debug;
    QString script;
    ApplyTableDdl ddl(*dict, data);
    // The sink takes three callbacks: the debug text, script chunks and error text. The debug
    // callback replaces the stored text, while script chunks are appended and checked against the
    // full run text.
    ddl.setSink({[&](const QString &t) { debug = t; }, [&](const QString &t) { script += t; }, {}});
    const QString ran = ddl.run(QStringLiteral("CONTATOS"));
    QCOMPARE(script, ran);
    QVERIFY(script.contains(QStringLiteral("CREATE TABLE CONTATOS")));
    // Each batch that runs is written to the script followed by a GO line.
    QVERIFY(script.endsWith(QStringLiteral("\nGO\n")));
    QVERIFY(debug.contains(QStringLiteral("-- Criação da Tabela --")));

    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    const QVariant client = data.selectValue(QStringLiteral("SELECT CLIENTE FROM CLIENTES"));
    // The first contact gives only CLIENTE, so NOME takes its default. The second gives only NOME.
    // The server numbers them 1 and 2 in insertion order.
    data.execute(QStringLiteral("INSERT INTO CONTATOS (CLIENTE) VALUES (:C)"), {{QStringLiteral("C"), client}});
    data.execute(QStringLiteral("INSERT INTO CONTATOS (NOME) VALUES ('Bia')"));
    const RowSet rows = data.select(QStringLiteral("SELECT CONTATO, NOME FROM CONTATOS ORDER BY CONTATO"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toLongLong(), 1);
    QCOMPARE(rows.value(1, 0).toLongLong(), 2);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Sem Nome"));
    // The reference holds.
    try {
        // Client 999 was never inserted, so the REFERENCES clause must make the server reject the
        // row with a foreign-key error.
        data.execute(QStringLiteral("INSERT INTO CONTATOS (CLIENTE) VALUES (999)"));
        QFAIL("reference not enforced");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ForeignKey);
    }
    // The catalogue is read with the lower-case name and still finds CONTATOS.
    const PhysicalTable physical = TableCatalogue(data).read(QStringLiteral("contatos"));
    QVERIFY(physical.hasIndex(QStringLiteral("IX_CONTATOS_ORIGEM")));
    QVERIFY(physical.hasIndex(QStringLiteral("IX_CONTATOS_ORIGEM_FORM")));
    QVERIFY(physical.hasColumn(QStringLiteral("REG_LOG_INCLUSAO")));
}

// A table that already exists is changed by ALTER statements. Only columns and indexes the
// database lacks are added, and existing rows are kept.
void TestTableDdl::addModeAddsExactlyWhatIsMissing()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    // Made outside the dictionary, in another letter case, without the
    // origin columns and indexes.
    data.execute(QStringLiteral("CREATE TABLE notas (nota NUMERIC(10) PRIMARY KEY, Nome VARCHAR(40))"));
    data.execute(QStringLiteral("INSERT INTO notas (nota, Nome) VALUES (1, 'a')"));
    TableDef t;
    t.tabela = QStringLiteral("NOTAS");
    t.fields << req(field(QStringLiteral("NOTA"), QStringLiteral("Nota"), QStringLiteral("N"), 10, 0))
             << field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 40)
             << field(QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("N"), 15, 2);
    DictionaryRows::writeTable(*dict, t);
    ApplyTableDdl ddl(*dict, data);
    const QString first = ddl.run(QStringLiteral("NOTAS"));
    QCOMPARE(first.count(QStringLiteral("ALTER TABLE NOTAS ADD VALOR NUMERIC(15,2)")), 1);
    QCOMPARE(first.count(QStringLiteral("ADD NOME")), 0);
    // One VALOR plus the four origin columns gives five ADDs. The two origin indexes are created
    // as well.
    QCOMPARE(first.count(QStringLiteral("ALTER TABLE NOTAS ADD")), 5); // VALOR and the four origin columns
    QCOMPARE(first.count(QStringLiteral("CREATE INDEX")), 2);
    // Once the run is done, the plan is empty and a second run returns an empty script, so a run
    // can be repeated without changing anything.
    QVERIFY(ddl.plan(QStringLiteral("NOTAS")).batches.isEmpty());
    QCOMPARE(ddl.run(QStringLiteral("NOTAS")), QString());
    QCOMPARE(count(data, QStringLiteral("NOTAS")), 1);

    // A refused field stops the run before anything of it ran.
    t.fields << field(QStringLiteral("EXTRA"), QStringLiteral("Extra"), QStringLiteral("A"), 10)
             << req(field(QStringLiteral("OBRIGATORIO"), QStringLiteral("Obrigatório"), QStringLiteral("A"), 10));
    DictionaryRows::writeTable(*dict, t);
    QVERIFY_THROWS_EXCEPTION(UserError, ddl.run(QStringLiteral("NOTAS")));
    QVERIFY(!TableCatalogue(data).read(QStringLiteral("NOTAS")).hasColumn(QStringLiteral("EXTRA")));
}

void TestTableDdl::rebuildKeepsEveryRow()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    SampleBusinessTables::create(*dict, data);
    // Order i belongs to client i with a TOTAL of 3*i, so the checksums cover distinct values.
    for (int i = 1; i <= 50; ++i) {
        data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, CIDADE) VALUES (:N, 'Recife')"),
                     {{QStringLiteral("N"), QStringLiteral("Cliente %1").arg(i)}});
        data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (:C, :T)"),
                     {{QStringLiteral("C"), i}, {QStringLiteral("T"), i * 3}});
    }
    // Group 1 and product P1 exist before the items that reference P1, and before the new GRUPO
    // lookup whose default is 1.
    data.execute(QStringLiteral("INSERT INTO GRUPOS_PRODUTOS (GRUPO, DESCRICAO) VALUES (1, 'Geral')"));
    data.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, GRUPO) VALUES ('P1', 'Lápis', 1)"));
    for (int i = 1; i <= 50; ++i)
        data.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, PRECO) VALUES (:P, 'P1', 2.5)"),
                     {{QStringLiteral("P"), i}});
    // Removing order 50 leaves 49 orders and a gap at 50, so the numbering after the rebuild must
    // continue at 51, not refill 50. The item count of 49 seen later shows the delete also removed
    // that order's item.
    data.execute(QStringLiteral("DELETE FROM PEDIDOS WHERE PEDIDO = 50"));
    const QStringList orderColumns = {QStringLiteral("PEDIDO"), QStringLiteral("CLIENTE"), QStringLiteral("TOTAL")};
    const QByteArray before = checksum(data, QStringLiteral("PEDIDOS"), QStringLiteral("PEDIDO"), orderColumns);
    const QByteArray items = checksum(data, QStringLiteral("PEDIDOS_ITENS"), QStringLiteral("ITEM"),
                                      {QStringLiteral("ITEM"), QStringLiteral("PEDIDO"), QStringLiteral("PRECO")});

    // The view depends on PEDIDOS, so it must survive the rebuild and still count the same rows
    // afterwards.
    data.execute(QStringLiteral("CREATE VIEW VW_PEDIDOS AS SELECT PEDIDO, TOTAL FROM PEDIDOS"));

    // What SQLite's ALTER TABLE cannot add: a date filled by the server, and
    // a reference with a default.
    TableDef orders = SampleBusiness::tables()[4];
    FieldDef changed = field(QStringLiteral("ALTERACAO"), QStringLiteral("Alteração"), QStringLiteral("H"), 1);
    changed.padrao = QStringLiteral("getdate()");
    FieldDef group = field(QStringLiteral("GRUPO"), QStringLiteral("Grupo"), QStringLiteral("N"), 5, 0);
    group.lookup = QStringLiteral("GRUPOS_PRODUTOS");
    group.padrao = QStringLiteral("1");
    orders.fields << changed << group;
    DictionaryRows::writeTable(*dict, orders);
    ApplyTableDdl ddl(*dict, data);
    const QString script = ddl.run(QStringLiteral("PEDIDOS"));
    // Only SQLite shows a rebuild, visible as a RENAME TO PEDIDOS in the script. PostgreSQL adds
    // the same columns in place.
    if (inst->backend() == Backend::Sqlite)
        QVERIFY(script.contains(QStringLiteral("RENAME TO PEDIDOS")));

    QCOMPARE(count(data, QStringLiteral("PEDIDOS")), 49);
    QCOMPARE(count(data, QStringLiteral("VW_PEDIDOS")), 49);
    // The checksum covers only the old columns, so it proves the kept rows are unchanged whichever
    // route the backend took.
    QCOMPARE(checksum(data, QStringLiteral("PEDIDOS"), QStringLiteral("PEDIDO"), orderColumns), before);
    QCOMPARE(count(data, QStringLiteral("PEDIDOS_ITENS")), 49);
    QCOMPARE(checksum(data, QStringLiteral("PEDIDOS_ITENS"), QStringLiteral("ITEM"),
                      {QStringLiteral("ITEM"), QStringLiteral("PEDIDO"), QStringLiteral("PRECO")}),
             items);
    // Every existing row receives the new columns' defaults: GRUPO 1 and a filled ALTERACAO date.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT count(*) FROM PEDIDOS WHERE GRUPO = 1 AND ALTERACAO IS NOT NULL")).toInt(), 49);
    // Numbers are not handed out twice, the indexes and the cascade survive.
    data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE) VALUES (1)"));
    // Client 1 now has order 1 and the new order. The descending sort returns the newer one, 51,
    // which shows numbering resumes past the highest number ever handed out.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT PEDIDO FROM PEDIDOS WHERE CLIENTE = 1 ORDER BY PEDIDO DESC")).toInt(), 51);
    QVERIFY(TableCatalogue(data).read(QStringLiteral("PEDIDOS")).hasIndex(QStringLiteral("IX_PEDIDOS_ORIGEM_FORM")));
    // Deleting order 1 also removes its item, 49 down to 48, so the cascade from orders to items
    // survived the rebuild.
    data.execute(QStringLiteral("DELETE FROM PEDIDOS WHERE PEDIDO = 1"));
    QCOMPARE(count(data, QStringLiteral("PEDIDOS_ITENS")), 48);
    QVERIFY(ddl.plan(QStringLiteral("PEDIDOS")).batches.isEmpty());
}

void TestTableDdl::detailConstraintIsIdempotentAndRefusedOnBadRows()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    SampleBusinessTables::create(*dict, data);
    ApplyTableDdl ddl(*dict, data);
    // The sample business is already consistent, so no plan for PEDIDOS contains a detail
    // constraint batch.
    for (const DdlBatch &b : ddl.plan(QStringLiteral("PEDIDOS")).batches)
        QVERIFY(b.kind != DdlBatch::Kind::DetailForeignKey);

    // A detail whose rows break the constraint.
    TableDef notes;
    notes.tabela = QStringLiteral("OBS_PEDIDOS");
    notes.fields << req(field(QStringLiteral("OBS"), QStringLiteral("Obs"), QStringLiteral("+"), 10))
                 << field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), QStringLiteral("N"), 10, 0);
    DictionaryRows::writeTable(*dict, notes);
    ddl.run(QStringLiteral("OBS_PEDIDOS"));
    // Order 77 does not exist, so this note row breaks any constraint from OBS_PEDIDOS to PEDIDOS.
    data.execute(QStringLiteral("INSERT INTO OBS_PEDIDOS (PEDIDO) VALUES (77)"));
    TableDef orders = SampleBusiness::tables()[4];
    orders.details << DetailDef{20, QStringLiteral("OBS_PEDIDOS")};
    DictionaryRows::writeTable(*dict, orders);
    QString errors;
    // Only the error callback is set. It receives the message, a newline, and then the failing
    // script ending in a GO line.
    ddl.setSink({{}, {}, [&](const QString &t) { errors += t; }});
    const QString message = QStringLiteral("Não Foi Possível Criar a Constraint FK_OBS_PEDIDOS_PEDIDOS Provavelmente as "
                                           "Informações Existes na Tabela Estão Inconsistentes");
    try {
        ddl.run(QStringLiteral("PEDIDOS"));
        QFAIL("inconsistent detail accepted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), message);
    }
    QVERIFY(errors.startsWith(message + QLatin1Char('\n')));
    QVERIFY(errors.endsWith(QStringLiteral("\nGO\n")));
    // The failed run leaves the detail's rows in place.
    QCOMPARE(count(data, QStringLiteral("OBS_PEDIDOS")), 1);

    // Mended, the next run declares it, and the one after does nothing.
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE) VALUES (1)"));
    data.execute(QStringLiteral("UPDATE OBS_PEDIDOS SET PEDIDO = 1"));
    ddl.run(QStringLiteral("PEDIDOS"));
    // After the constraint is created, PEDIDOS plans nothing more, so the constraint step does not
    // repeat.
    QVERIFY(ddl.plan(QStringLiteral("PEDIDOS")).batches.isEmpty());
    // Deleting every order removes the note too, which shows the created constraint cascades
    // deletes to the detail.
    data.execute(QStringLiteral("DELETE FROM PEDIDOS"));
    QCOMPARE(count(data, QStringLiteral("OBS_PEDIDOS")), 0);
}

void TestTableDdl::badInputIsRefusedBeforeAnyDdl()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    TableDef t;
    t.tabela = QStringLiteral("AVISOS");
    FieldDef text = req(field(QStringLiteral("TEXTO"), QStringLiteral("Texto"), QStringLiteral("A"), 40));
    // The default holds a quote, a semicolon and a comment marker. The view below reads it back
    // exactly, which shows it is written as a single text literal and not as statements.
    text.padrao = QStringLiteral("D'Ávila; DROP TABLE AVISOS --");
    t.fields << req(field(QStringLiteral("AVISO"), QStringLiteral("Aviso"), QStringLiteral("+"), 10)) << text;
    // A trigger text after the last GO runs too.
    t.sqlTrigger = QStringLiteral("CREATE VIEW VW_AVISOS AS SELECT AVISO FROM AVISOS\ngo\n"
                                  "CREATE VIEW VW_AVISOS_2 AS SELECT TEXTO FROM AVISOS");
    DictionaryRows::writeTable(*dict, t);
    ApplyTableDdl ddl(*dict, data);
    ddl.run(QStringLiteral("AVISOS"));
    // AVISO is given by hand so the row exists, and TEXTO takes its default.
    data.execute(QStringLiteral("INSERT INTO AVISOS (AVISO) VALUES (5)"));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT TEXTO FROM VW_AVISOS_2")).toString(), text.padrao);

    // A lookup to a table the dictionary lacks: nothing runs, not even the
    // columns before it.
    t.sqlTrigger.clear();
    // ANTES comes before the bad lookup in field order, and it must still be absent after the
    // refused run.
    t.fields << field(QStringLiteral("ANTES"), QStringLiteral("Antes"), QStringLiteral("A"), 10);
    FieldDef missing = field(QStringLiteral("FORNECEDOR"), QStringLiteral("Fornecedor"), QStringLiteral("N"), 10, 0);
    missing.lookup = QStringLiteral("FORNECEDORES");
    t.fields << missing;
    DictionaryRows::writeTable(*dict, t);
    QVERIFY_THROWS_EXCEPTION(UserError, ddl.run(QStringLiteral("AVISOS")));
    QVERIFY(!TableCatalogue(data).read(QStringLiteral("AVISOS")).hasColumn(QStringLiteral("ANTES")));

    // A server refusal inside the run undoes the whole run.
    t.fields.removeLast();
    t.sqlTrigger = QStringLiteral("INSERT INTO TABELA_QUE_NAO_EXISTE (NADA) VALUES (1)");
    DictionaryRows::writeTable(*dict, t);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ddl.run(QStringLiteral("AVISOS")));
    // The DatabaseError comes from the server during the run, and ANTES is missing afterwards, so
    // every statement of the failed run was undone.
    QVERIFY(!TableCatalogue(data).read(QStringLiteral("AVISOS")).hasColumn(QStringLiteral("ANTES")));

    // Dropping the physical table keeps the dictionary rows.
    data.execute(QStringLiteral("DROP VIEW VW_AVISOS"));
    data.execute(QStringLiteral("DROP VIEW VW_AVISOS_2"));
    ddl.dropTable(QStringLiteral("AVISOS"));
    QVERIFY(!TableCatalogue(data).read(QStringLiteral("AVISOS")).exists);
    QVERIFY(TableDictionary(*dict).hasTable(QStringLiteral("AVISOS")));
    // A name that is not a plain identifier is refused as a UserError before any statement runs.
    QVERIFY_THROWS_EXCEPTION(UserError, ddl.dropTable(QStringLiteral("AVISOS; DROP TABLE CLIENTES")));
}

void TestTableDdl::sampleBusiness()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    SampleBusinessTables::create(*dict, data);
    ApplyTableDdl ddl(*dict, data);
    for (const QString &table : SampleBusiness::tableOrder()) {
        QVERIFY(TableCatalogue(data).read(table).exists);
        // SampleBusinessTables::create leaves every sample table created and in step with its
        // dictionary, so no table plans further work.
        QVERIFY2(ddl.plan(table).batches.isEmpty(), qPrintable(table));
    }
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    // The inserted client gets the ATIVO default 'S' and a filled CADASTRO.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT ATIVO FROM CLIENTES")).toString(), QStringLiteral("S"));
    QVERIFY(!data.selectValue(QStringLiteral("SELECT CADASTRO FROM CLIENTES")).isNull());
    // The guided table's key is a plain number: it takes the order's.
    data.execute(QStringLiteral("INSERT INTO PEDIDOS_ENTREGA (PEDIDO, ENDERECO) VALUES (42, 'Rua A')"));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT PEDIDO FROM PEDIDOS_ENTREGA")).toInt(), 42);
}

// Only SEGUNDA is invalid, since its single field has no title.
void TestTableDdl::runOverSeveralTablesStopsAtTheFirstFailure()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    const QStringList names = {QStringLiteral("PRIMEIRA"), QStringLiteral("SEGUNDA"), QStringLiteral("TERCEIRA")};
    for (const QString &name : names) {
        TableDef t;
        t.tabela = name;
        t.fields << field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("N"), 5, 0);
        if (name == QLatin1String("SEGUNDA"))
            t.fields.first().titulo.clear();
        DictionaryRows::writeTable(*dict, t);
    }
    ApplyTableDdl ddl(*dict, data);
    int current = -1;
    try {
        // The callback receives each table's index as its turn starts. Ending at 1 shows SEGUNDA
        // was reached and TERCEIRA never was.
        ddl.runTables(names, [&](int i) { current = i; });
        QFAIL("a refused table did not stop the run");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Título para o Campo é Obrigatório"));
    }
    QCOMPARE(current, 1);
    TableCatalogue catalogue(data);
    // The first table stays created, so a failure does not undo tables that already ran, and
    // nothing after the failure runs.
    QVERIFY(catalogue.read(names[0]).exists);
    QVERIFY(!catalogue.read(names[1]).exists);
    QVERIFY(!catalogue.read(names[2]).exists);
}

void TestTableDdl::numberedKeyAddedToATableWithRows()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    // Made by hand, without a key: the numbered key field becomes its
    // primary key and numbers the rows it finds.
    data.execute(QStringLiteral("CREATE TABLE AGENDA (NOTA VARCHAR(40))"));
    for (const char *note : {"a", "b", "c"})
        data.execute(QStringLiteral("INSERT INTO AGENDA (NOTA) VALUES (:N)"), {{QStringLiteral("N"), QString::fromLatin1(note)}});
    TableDef t;
    t.tabela = QStringLiteral("AGENDA");
    t.fields << field(QStringLiteral("REGISTRO"), QStringLiteral("Registro"), QStringLiteral("+"), 10)
             << field(QStringLiteral("NOTA"), QStringLiteral("Nota"), QStringLiteral("A"), 40);
    DictionaryRows::writeTable(*dict, t);
    ApplyTableDdl ddl(*dict, data);
    ddl.run(QStringLiteral("AGENDA"));
    QVERIFY(TableCatalogue(data).read(QStringLiteral("AGENDA")).hasPrimaryKey);
    const RowSet rows = data.select(QStringLiteral("SELECT REGISTRO, NOTA FROM AGENDA ORDER BY NOTA"));
    QCOMPARE(rows.rowCount(), 3);
    QSet<int> numbers;
    for (int i = 0; i < 3; ++i)
        numbers.insert(rows.value(i, 0).toInt());
    // The numbers are compared as a set because the test fixes only that the three rows get 1, 2
    // and 3, not which row gets which.
    QCOMPARE(numbers, (QSet<int>{1, 2, 3}));
    data.execute(QStringLiteral("INSERT INTO AGENDA (NOTA) VALUES ('d')"));
    // The next insert continues at 4 after the numbers given to existing rows.
    QCOMPARE(data.selectValue(QStringLiteral("SELECT REGISTRO FROM AGENDA WHERE NOTA = 'd'")).toInt(), 4);
    QVERIFY(ddl.plan(QStringLiteral("AGENDA")).batches.isEmpty());
}

namespace {

// CODIGO (the key, typed by the user), NOME, and NUMERO numbered by the
// server beside it, required as the designer makes a new field.
TableDef numberedBesideTheKey(const QString &name)
{
    // NUMERO is server-numbered but is not the key; CODIGO stays the key and is typed by the user.
    TableDef t;
    t.tabela = name;
    t.fields << req(field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("N"), 10, 0))
             << field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 40)
             << req(field(QStringLiteral("NUMERO"), QStringLiteral("Número"), QStringLiteral("+"), 10));
    return t;
}

// The rows' NUMERO by CODIGO, as "CODIGO=NUMERO".
QStringList numbers(Connection &c, const QString &table)
{
    // Each entry is "CODIGO=NUMERO" in CODIGO order; for example, rows (10,1) and (20,2) give
    // "10=1" and "20=2".
    QStringList out;
    const RowSet rows = c.select(QStringLiteral("SELECT CODIGO, NUMERO FROM %1 ORDER BY CODIGO").arg(table));
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out << QStringLiteral("%1=%2").arg(rows.value(r, 0).toLongLong()).arg(rows.value(r, 1).toLongLong());
    return out;
}

} // namespace

void TestTableDdl::numberedFieldBesideTheKeyIsMendedKeepingItsRows()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    // The old shape of FICHAS differs by backend, so the setup and the expected script are chosen
    // per backend.
    const bool sqlite = inst->backend() == Backend::Sqlite;
    // The table as the designer made it before: on SQLite a NOT NULL column
    // that a trigger fills after the insert, so that every insert was
    // refused; rows written with their numbers by hand survived.
    const QString origin = QStringLiteral("FORMULARIO_ORIGEM NUMERIC(06), TAB_MASTER_ORIGEM NUMERIC(06), "
                                          "REG_MASTER_ORIGEM NUMERIC(15), REG_LOG_INCLUSAO  NUMERIC(15)");
    if (sqlite) {
        data.execute(QStringLiteral("CREATE TABLE FICHAS ( CODIGO NUMERIC(10,0) PRIMARY KEY NOT NULL, %1, "
                                    "NOME VARCHAR(40), NUMERO NUMERIC(10) NOT NULL)")
                         .arg(origin));
        // The trigger fills NUMERO only after the insert, but the NOT NULL check already rejects a
        // row that lacks it. The check at the insert of 30 below shows this.
        data.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS TG_FICHAS_NUMERO_NUMERO AFTER INSERT ON FICHAS "
                                    "FOR EACH ROW WHEN NEW.NUMERO IS NULL BEGIN UPDATE FICHAS SET NUMERO = "
                                    "(SELECT COALESCE(MAX(NUMERO), 0) + 1 FROM FICHAS) WHERE rowid = NEW.rowid; END"));
    } else {
        // On PostgreSQL the old shape already numbers through a sequence default, so the run has
        // nothing to change.
        data.execute(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS SQ_FICHAS_NUMERO"));
        data.execute(QStringLiteral("CREATE TABLE FICHAS ( CODIGO NUMERIC(10,0) PRIMARY KEY NOT NULL, %1, "
                                    "NOME VARCHAR(40), NUMERO NUMERIC(10) NOT NULL DEFAULT nextval('SQ_FICHAS_NUMERO'))")
                         .arg(origin));
        // With setval at 2, the next nextval returns 3, which matches the two rows inserted by
        // hand with numbers 1 and 2.
        data.execute(QStringLiteral("SELECT setval('SQ_FICHAS_NUMERO', 2)"));
    }
    data.execute(QStringLiteral("CREATE INDEX IX_FICHAS_ORIGEM ON FICHAS ( TAB_MASTER_ORIGEM , REG_MASTER_ORIGEM )"));
    data.execute(QStringLiteral("CREATE INDEX IX_FICHAS_ORIGEM_FORM ON FICHAS ( FORMULARIO_ORIGEM , REG_MASTER_ORIGEM )"));
    // Both rows carry NUMERO explicitly, the only way rows could be inserted into the old SQLite
    // shape.
    data.execute(QStringLiteral("INSERT INTO FICHAS (CODIGO, NOME, NUMERO) VALUES (10, 'Ana', 1), (20, 'Bia', 2)"));
    if (sqlite)
        QVERIFY_THROWS_EXCEPTION(DatabaseError, data.execute(QStringLiteral("INSERT INTO FICHAS (CODIGO) VALUES (30)")));
    DictionaryRows::writeTable(*dict, numberedBesideTheKey(QStringLiteral("FICHAS")));

    // The designer's update mends it, keeping the rows; PostgreSQL had
    // nothing to mend.
    ApplyTableDdl ddl(*dict, data);
    const QString script = ddl.run(QStringLiteral("FICHAS"));
    // Only SQLite rebuilds the table, shown by the rename. PostgreSQL produces an empty script.
    QCOMPARE(script.contains(QStringLiteral("RENAME TO FICHAS")), sqlite);
    if (!sqlite)
        QCOMPARE(script, QString());
    // The hand-written numbers, the names and the origin indexes all survive the rebuild.
    QCOMPARE(numbers(data, QStringLiteral("FICHAS")), (QStringList{"10=1", "20=2"}));
    QCOMPARE(data.selectValue(QStringLiteral("SELECT NOME FROM FICHAS WHERE CODIGO = 20")).toString(), QStringLiteral("Bia"));
    QVERIFY(TableCatalogue(data).read(QStringLiteral("FICHAS")).hasIndex(QStringLiteral("IX_FICHAS_ORIGEM_FORM")));

    // Without NUMERO, the row for CODIGO 30 now succeeds on both backends and gets 3.
    data.execute(QStringLiteral("INSERT INTO FICHAS (CODIGO, NOME) VALUES (30, 'Caio')"));
    QCOMPARE(numbers(data, QStringLiteral("FICHAS")), (QStringList{"10=1", "20=2", "30=3"}));
    QVERIFY(ddl.plan(QStringLiteral("FICHAS")).batches.isEmpty());
}

// Each row gives how many rows exist before NUMERO is added, and the numbering expected
// afterwards.
void TestTableDdl::numberedFieldAddedBesideTheKey_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("numbered"); // after the run and one insert of CODIGO 99
    QTest::newRow("table without rows") << 0 << QStringList{"99=1"};
    // Existing rows 1 to 3 are numbered 1 to 3, and CODIGO 99 then gets 4. With no rows, 99 gets
    // 1.
    QTest::newRow("table with rows") << 3 << QStringList{"1=1", "2=2", "3=3", "99=4"};
}

void TestTableDdl::numberedFieldAddedBesideTheKey()
{
    QFETCH(int, rows);
    QFETCH(QStringList, numbered);
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &data = inst->data();
    TableDef t = numberedBesideTheKey(QStringLiteral("FICHAS"));
    // The table is first created without NUMERO; the same field definition is written back later
    // so that the second run adds it.
    const FieldDef numero = t.fields.takeLast();
    DictionaryRows::writeTable(*dict, t);
    ApplyTableDdl ddl(*dict, data);
    ddl.run(QStringLiteral("FICHAS"));
    // The rows are inserted between the two runs, so the added field must number rows that already
    // exist.
    for (int i = 1; i <= rows; ++i)
        data.execute(QStringLiteral("INSERT INTO FICHAS (CODIGO, NOME) VALUES (:C, 'x')"), {{QStringLiteral("C"), i}});

    t.fields << numero;
    DictionaryRows::writeTable(*dict, t);
    ddl.run(QStringLiteral("FICHAS"));
    data.execute(QStringLiteral("INSERT INTO FICHAS (CODIGO, NOME) VALUES (99, 'y')"));
    QCOMPARE(numbers(data, QStringLiteral("FICHAS")), numbered);
    // After the field is added, the plan is empty, so a further run changes nothing.
    QVERIFY(ddl.plan(QStringLiteral("FICHAS")).batches.isEmpty());
}

QTEST_GUILESS_MAIN(TestTableDdl)
#include "tst_tableddl.moc"
