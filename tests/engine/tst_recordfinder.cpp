// The record finder's logic on both backends: the columns offered (lookup
// tables joined once, offered once per referring field, secrets never), the
// stored choice, the small-table rule, the caller's condition with bound
// values, the filter bar, the user's row restriction on every path, the
// selection of several rows, and cells shown in their columns' formats.

#include "TestInstallation.h"

#include "common/dictionary/DictionaryRows.h"
#include "engine/form/DictionarySql.h"
#include "engine/finder/RecordFinder.h"

#include <QTest>

using DictionaryRows::field;

namespace {

// Returns a copy of the field marked as a lookup into table, with tipoLookup 1; the caller's
// FieldDef is left as it was.
FieldDef lookup(FieldDef f, const QString &table)
{
    f.lookup = table;
    f.tipoLookup = 1;
    return f;
}

// Holds a dictionary connection and a data connection from the installation. It writes the
// USUARIOS and TAREFAS definitions, creates an empty TAREFAS and adds users 101 (ana) and 102
// (bia). Each test builds its own Fixture.
struct Fixture
{
    explicit Fixture(TestInstallation &inst) : dictionary(inst.openDictionary()), data(inst.openData())
    {
        // USUARIOS has a Senha field; neither it nor TAREFAS.SENHA_TAREFA appears among the
        // candidates checked below.
        DictionaryRows::writeTable(
            *dictionary,
            DictionaryRows::table(QStringLiteral("USUARIOS"), QStringLiteral("Usuários"), 330001,
                                  {field(QStringLiteral("USUARIO"), QStringLiteral("Usuário"), QStringLiteral("N"), 10, 0),
                                   field(QStringLiteral("LOGIN"), QStringLiteral("Login"), QStringLiteral("A"), 50),
                                   field(QStringLiteral("SENHA"), QStringLiteral("Senha"), QStringLiteral("A"), 50)}));
        // USUARIO and REVISOR both look up USUARIOS, so that table's fields are offered after each
        // of them.
        DictionaryRows::writeTable(
            *dictionary,
            DictionaryRows::table(
                QStringLiteral("TAREFAS"), QStringLiteral("Tarefas"), 330002,
                {field(QStringLiteral("TAREFA"), QStringLiteral("Tarefa"), QStringLiteral("+"), 10),
                 field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), QStringLiteral("A"), 60),
                 lookup(field(QStringLiteral("USUARIO"), QStringLiteral("Responsável"), QStringLiteral("N"), 10, 0),
                        QStringLiteral("USUARIOS")),
                 lookup(field(QStringLiteral("REVISOR"), QStringLiteral("Revisor"), QStringLiteral("N"), 10, 0),
                        QStringLiteral("USUARIOS")),
                 field(QStringLiteral("SENHA_TAREFA"), QStringLiteral("Senha"), QStringLiteral("A"), 20),
                 field(QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("N"), 15, 2),
                 field(QStringLiteral("PRAZO"), QStringLiteral("Prazo"), QStringLiteral("D"), 1)}));
        // PRAZO is TEXT on SQLite and TIMESTAMP(3) on the other backend, so each keeps date-times
        // in its own form.
        data->execute(QStringLiteral("CREATE TABLE TAREFAS (TAREFA NUMERIC(10) PRIMARY KEY, DESCRICAO VARCHAR(60), "
                                     "USUARIO NUMERIC(10), REVISOR NUMERIC(10), SENHA_TAREFA VARCHAR(20), "
                                     "VALOR NUMERIC(15,2), PRAZO %1)")
                          .arg(inst.backend() == Backend::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMP(3)")));
        for (const auto &[id, login] : {std::pair{101, "ana"}, std::pair{102, "bia"}}) {
            data->execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN) VALUES (:U, :L)"),
                          {{QStringLiteral("U"), id}, {QStringLiteral("L"), QString::fromLatin1(login)}});
        }
    }

    // Tasks 1..n: odd ones belong to user 101, even ones to user 102.
    void addTasks(int n)
    {
        // All inserts go in one transaction, committed at the end, so the 500-row setup costs a
        // single commit.
        Transaction t(*data);
        for (int i = 1; i <= n; ++i) {
            // REVISOR is 102 on every row. Task 3's description holds a % and a quote for the
            // filter cases. VALOR is i*1000+50 hundredths, so task 2 holds 20,50.
            data->execute(QStringLiteral("INSERT INTO TAREFAS (TAREFA, DESCRICAO, USUARIO, REVISOR, VALOR, PRAZO) "
                                         "VALUES (:T, :D, :U, 102, :V, :P)"),
                          {{QStringLiteral("T"), i},
                           {QStringLiteral("D"), i == 3 ? QStringLiteral("Conferir 50% d'estoque") : QStringLiteral("Tarefa %1").arg(i)},
                           {QStringLiteral("U"), i % 2 ? 101 : 102},
                           {QStringLiteral("V"), QVariant::fromValue(Decimal::fromMantissa(i * 1000 + 50, 2))},
                           {QStringLiteral("P"), QDateTime(QDate(2026, 1, 1).addDays(i), QTime(0, 0))}});
        }
        t.commit();
    }

    // The finder gets raw pointers to this fixture's connections, so the Fixture must outlive it;
    // user and restricted drive the row restriction.
    std::unique_ptr<RecordFinder> finder(bool restricted = false, qint64 user = 101)
    {
        return std::make_unique<RecordFinder>(RecordFinder::Options{data.get(), dictionary.get(), user, restricted});
    }

    // Ticks DESCRICAO, the first USUARIOS.LOGIN and VALOR, and saves.
    void saveUsualChoice()
    {
        auto f = finder();
        f->start(QStringLiteral("TAREFAS"));
        f->setTicked(1, true);
        f->setTicked(4, true);
        f->setTicked(8, true);
        // saveChoice writes the ticked lines to the dictionary's CONSULTA_CAMPOS and
        // CONSULTA_PARAMS, where a later start finds them.
        f->saveChoice();
    }

    // Declared before data, so the constructor's initialiser list opens the dictionary first.
    std::unique_ptr<Connection> dictionary;
    std::unique_ptr<Connection> data;
};

// Column 0 of each row as text, which is the key in every finder list here.
QStringList keys(const RowSet &rows)
{
    QStringList out;
    for (const QVariantList &row : rows.rows())
        out << row.at(0).toString();
    return out;
}

QStringList names(const QList<FinderColumn> &columns)
{
    QStringList out;
    for (const FinderColumn &c : columns)
        out << c.name();
    return out;
}

} // namespace

class TestRecordFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void candidatesAndStoredChoice();
    void smallAndLargeTables();
    void conditionsFilterAndRestriction_data();
    void conditionsFilterAndRestriction();
    void pagesByKeyWithTies_data();
    void pagesByKeyWithTies();
    void severalRows();
    void cellsShowTheDictionaryFormat_data();
    void cellsShowTheDictionaryFormat();
};

void TestRecordFinder::candidatesAndStoredChoice()
{
    TEST_INSTALLATION(inst);
    Fixture fx(*inst);
    auto f = fx.finder();
    f->start(QStringLiteral("TAREFAS"));
    QVERIFY(!f->hasStoredChoice());
    // Lists each TAREFAS field in dictionary order, with each lookup field followed by its table's
    // USUARIO and LOGIN; no Senha field appears.
    QCOMPARE(names(f->candidates()),
             (QStringList{"TAREFAS.TAREFA", "TAREFAS.DESCRICAO", "TAREFAS.USUARIO", "USUARIOS.USUARIO", "USUARIOS.LOGIN",
                          "TAREFAS.REVISOR", "USUARIOS.USUARIO", "USUARIOS.LOGIN", "TAREFAS.VALOR", "TAREFAS.PRAZO"}));
    // A check-list entry pairs the table caption in brackets with the field caption; entry 4 is
    // the first lookup login.
    QCOMPARE(f->checkListLines().first(), QStringLiteral("[Tarefas] Tarefa"));
    QCOMPARE(f->checkListLines().at(4), QStringLiteral("[Usuários] Login"));
    // There is one LEFT JOIN, through USUARIO, even though REVISOR refers to the same table.
    QCOMPARE(f->joinClause(), QStringLiteral("LEFT JOIN USUARIOS ON TAREFAS.USUARIO = USUARIOS.USUARIO\r\n"));
    // With no stored choice, only the key is listed.
    QCOMPARE(names(f->listColumns()), QStringList{"TAREFAS.TAREFA"});
    QVERIFY(f->firstRows(10).isEmpty());

    // The choice is stored under USUARIO 0 even though the finder's user is 101.
    fx.saveUsualChoice();
    const RowSet stored = fx.dictionary->select(
        QStringLiteral("SELECT TABELA, CAMPO FROM CONSULTA_CAMPOS WHERE USUARIO = 0 AND CONSULTA = 'TAREFAS' "
                       "ORDER BY TABELA, CAMPO"));
    // Four stored rows: the key plus the three ticked entries.
    QCOMPARE(stored.rowCount(), 4);
    QCOMPARE(fx.dictionary->selectValue(QStringLiteral("SELECT CAMPO_PADRAO FROM CONSULTA_PARAMS WHERE CONSULTA = 'TAREFAS'")),
             QVariant(QStringLiteral("TAREFA")));

    auto again = fx.finder();
    // The table name is matched whatever its case.
    again->start(QStringLiteral("tarefas"));
    QVERIFY(again->hasStoredChoice());
    QVERIFY(again->selectedKey.isEmpty());
    // The same table and field is listed once, whichever line ticked it.
    QCOMPARE(names(again->listColumns()),
             (QStringList{"TAREFAS.TAREFA", "TAREFAS.DESCRICAO", "USUARIOS.LOGIN", "TAREFAS.VALOR"}));
    // Entry 7, the LOGIN after REVISOR, reads as ticked because it names the same table and field
    // as the saved entry 4.
    QVERIFY(again->isTicked(7));
}

void TestRecordFinder::smallAndLargeTables()
{
    TEST_INSTALLATION(inst);
    Fixture fx(*inst);
    fx.saveUsualChoice();
    fx.addTasks(500);
    auto f = fx.finder();
    f->start(QStringLiteral("TAREFAS"));
    // At 500 rows the list is filled without any filter.
    RowSet rows = f->firstRows(1000);
    QCOMPARE(rows.rowCount(), 500);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("500")); // the newest key first
    // The key is the table's primary key: no column of the order's own.
    QCOMPARE(rows.columns(), (QStringList{"TAREFAS.TAREFA", "TAREFAS.DESCRICAO", "USUARIOS.LOGIN", "TAREFAS.VALOR"}));
    QCOMPARE(rows.value(0, 2).toString(), QStringLiteral("bia"));
    // The tenth row is key 491, the anchor for paging in both directions.
    const QVariantList tenth = rows.rows().at(9);
    QCOMPARE(keys(f->rowsAfter(&tenth, 3)), (QStringList{"490", "489", "488"}));
    // rowsBefore gives the rows just above the anchor, in list order: 493, then 492.
    QCOMPARE(keys(f->rowsBefore(&tenth, 2)), (QStringList{"493", "492"}));
    // A null anchor pages back from the end of the list.
    QCOMPARE(keys(f->rowsBefore(nullptr, 2)), (QStringList{"2", "1"}));

    // A 501st row, with a user that has no USUARIOS row; the LEFT JOIN still lists it once a
    // filter is set.
    fx.data->execute(QStringLiteral("INSERT INTO TAREFAS (TAREFA, DESCRICAO, USUARIO) VALUES (501, 'Nova', 1)"));
    auto large = fx.finder();
    large->start(QStringLiteral("TAREFAS"));
    // With one row more than before, nothing is listed until a filter is set.
    QVERIFY(large->firstRows(1000).isEmpty());
    // Filter terms map a list column to the typed text; column 1 is DESCRICAO, and 'nova' finds
    // 'Nova'.
    large->setFilter({{1, QStringLiteral("nova")}});
    QCOMPARE(keys(large->firstRows(1000)), QStringList{"501"});
}

void TestRecordFinder::conditionsFilterAndRestriction_data()
{
    // Filter keys are list column indexes written as text: 1 is DESCRICAO, 2 is LOGIN, 3 is VALOR.
    QTest::addColumn<QString>("special");
    QTest::addColumn<QVariantMap>("filter");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QStringList>("expected");
    const QVariantMap none;
    QTest::newRow("everything") << QString() << none << false << QStringList{"6", "5", "4", "3", "2", "1"};
    // The restriction keeps user 101's rows, which are the odd tasks.
    QTest::newRow("restricted user") << QString() << none << true << QStringList{"5", "3", "1"};
    // The caller's SQL names master fields. ':DESCRICAO' is bound even inside quotes, and the
    // quote in its value does not break the SQL. Task 3 matches by description and task 4 by key.
    QTest::newRow("caller's condition, bound value with a quote")
        << "TAREFAS.DESCRICAO = ':DESCRICAO' OR TAREFAS.TAREFA = :TAREFA" << none << false << QStringList{"4", "3"};
    // USUARIO = 102 keeps the even tasks, and 'tarefa' matches all of them, so the condition
    // survives the filter.
    QTest::newRow("a filter keeps the caller's condition")
        << "TAREFAS.USUARIO = :USUARIO" << QVariantMap{{"1", "tarefa"}} << false << QStringList{"6", "4", "2"};
    // Upper-case TAREFA matches 'Tarefa n', and the restriction keeps odd tasks. The result is 5
    // and 1, since task 3's description fails the filter.
    QTest::newRow("filter, user restriction stays")
        << QString() << QVariantMap{{"1", "TAREFA"}} << true << QStringList{"5", "1"};
    QTest::newRow("filter with % and quote typed")
        << QString() << QVariantMap{{"1", "50% d'e"}} << false << QStringList{"3"};
    // A number column takes Brazilian decimal text: 20,50 is task 2's VALOR.
    QTest::newRow("filter on a number") << QString() << QVariantMap{{"3", "20,50"}} << false << QStringList{"2"};
    // Text that is not a number matches no row.
    QTest::newRow("filter on a number, not a number") << QString() << QVariantMap{{"3", "abc"}} << false << QStringList{};
    // Filtering the lookup's LOGIN: 'bi' finds bia, user 102, whose tasks are the even ones.
    QTest::newRow("filter on the login of a lookup")
        << QString() << QVariantMap{{"2", "bi"}} << false << QStringList{"6", "4", "2"};
}

void TestRecordFinder::conditionsFilterAndRestriction()
{
    QFETCH(QString, special);
    QFETCH(QVariantMap, filter);
    QFETCH(bool, restricted);
    QFETCH(QStringList, expected);
    TEST_INSTALLATION(inst);
    Fixture fx(*inst);
    fx.saveUsualChoice();
    fx.addTasks(6);
    // The master record whose fields feed the caller's condition.
    const RecordMap master{{"DESCRICAO", QStringLiteral("Conferir 50% d'estoque")}, {"TAREFA", 4}, {"USUARIO", 102}};
    auto f = fx.finder(restricted);
    f->start(QStringLiteral("TAREFAS"), LookupCondition::fromSpecialSql(special, master));
    QMap<int, QString> terms;
    for (auto it = filter.cbegin(); it != filter.cend(); ++it)
        terms.insert(it.key().toInt(), it.value().toString());
    f->setFilter(terms);
    QCOMPARE(keys(f->firstRows(100)), expected);
}

void TestRecordFinder::pagesByKeyWithTies_data()
{
    QTest::addColumn<bool>("primaryKey"); // else the row's identity breaks ties
    QTest::addColumn<QString>("filter");  // typed over NOME
    QTest::addColumn<QStringList>("expected");
    // CODIGO descending, NULLs last, ties by ID (or the order rows came in).
    const QStringList all{"5", "9", "7", "4", "1", "8", "3", "6", "2"};
    // The names of IDs 5 and 8 start with 'nao', so the 'sim' filter drops them and keeps the same
    // order.
    const QStringList kept{"9", "7", "4", "1", "3", "6", "2"};
    QTest::newRow("primary key") << true << QString() << all;
    QTest::newRow("primary key, filter") << true << QStringLiteral("sim") << kept;
    QTest::newRow("no key") << false << QString() << all;
    QTest::newRow("no key, filter") << false << QStringLiteral("sim") << kept;
}

void TestRecordFinder::pagesByKeyWithTies()
{
    QFETCH(bool, primaryKey);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    TEST_INSTALLATION(inst);
    Fixture fx(*inst);
    DictionaryRows::writeTable(
        *fx.dictionary,
        DictionaryRows::table(QStringLiteral("VISITAS"), QStringLiteral("Visitas"), 330003,
                              {field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("A"), 10),
                               field(QStringLiteral("ID"), QStringLiteral("Id"), QStringLiteral("N"), 10, 0),
                               field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 20)}));
    // ID becomes the primary key only in the primary-key rows.
    fx.data->execute(QStringLiteral("CREATE TABLE VISITAS (CODIGO VARCHAR(10), ID NUMERIC(10)%1, NOME VARCHAR(20))")
                         .arg(primaryKey ? QStringLiteral(" PRIMARY KEY") : QString()));
    // By ID: C is 5; B are 1, 4, 7 and 9; A are 3 and 8; NULL are 2 and 6. CODIGO descending, ties
    // by ID descending, gives 5, 9, 7, 4, 1, 8, 3, 6, 2.
    const char *codes[] = {"B", nullptr, "A", "B", "C", nullptr, "B", "A", "B"};
    for (int id = 1; id <= 9; ++id) {
        fx.data->execute(QStringLiteral("INSERT INTO VISITAS (CODIGO, ID, NOME) VALUES (:C, :I, :N)"),
                         {{QStringLiteral("C"), codes[id - 1] ? QVariant(QString::fromLatin1(codes[id - 1])) : QVariant()},
                          {QStringLiteral("I"), id},
                          {QStringLiteral("N"), QStringLiteral("%1 %2").arg(QLatin1String(id == 5 || id == 8 ? "nao" : "sim")).arg(id)}});
    }
    auto f = fx.finder();
    f->start(QStringLiteral("VISITAS"));
    // Ticks ID and NOME beside CODIGO; ids reads column 1 (ID), and the filter goes to column 2
    // (NOME).
    f->setTicked(1, true);
    f->setTicked(2, true);
    f->saveChoice();
    // A second start loads the choice just saved.
    f->start(QStringLiteral("VISITAS"));
    if (!filter.isEmpty())
        f->setFilter({{2, filter}});
    const auto ids = [](const RowSet &rows) {
        QStringList out;
        for (const QVariantList &row : rows.rows())
            out << row.at(1).toString();
        return out;
    };
    // Page sizes 1, 2 and 4 split the B ties across pages; with 2, the pages run 5 9, then 7 4,
    // then 1 8. Each continuation must resume inside a tie without repeating or skipping a row.
    for (const int page : {1, 2, 4}) {
        QStringList forwards;
        RowSet rows = f->firstRows(page);
        while (!rows.isEmpty()) {
            forwards << ids(rows);
            // Each forward page continues after the previous page's last row, until an empty page
            // comes back.
            const QVariantList last = rows.rows().last();
            rows = f->rowsAfter(&last, page);
        }
        QCOMPARE(forwards, expected);
        QStringList backwards;
        rows = f->rowsBefore(nullptr, page);
        while (!rows.isEmpty()) {
            // Backward pages are prepended, so the joined list reads in list order.
            backwards = ids(rows) + backwards;
            const QVariantList first = rows.rows().first();
            rows = f->rowsBefore(&first, page);
        }
        QCOMPARE(backwards, expected);
    }
}

void TestRecordFinder::severalRows()
{
    TEST_INSTALLATION(inst);
    Fixture fx(*inst);
    fx.saveUsualChoice();
    fx.addTasks(6);
    // User 102's restriction keeps the even tasks, and the caller's TAREFA > 2 then leaves 6 and
    // 4.
    auto f = fx.finder(true, 102);
    f->start(QStringLiteral("TAREFAS"), LookupCondition::fromSpecialSql(QStringLiteral("TAREFAS.TAREFA > 2"), RecordMap()),
             true);
    const RowSet listed = f->firstRows(100);
    QCOMPARE(keys(listed), (QStringList{"6", "4"}));
    f->addToSelection(listed.rows().at(1));
    // Adding the same row twice leaves it selected once.
    f->addToSelection(listed.rows().at(1));
    RowSet chosen = f->selection();
    QCOMPARE(keys(chosen), QStringList{"4"});
    // The selection begins with the list's four columns.
    QCOMPARE(chosen.columns().mid(0, 4),
             (QStringList{"TAREFAS.TAREFA", "TAREFAS.DESCRICAO", "USUARIOS.LOGIN", "TAREFAS.VALOR"}));
    QCOMPARE(chosen.value(0, 1).toString(), QStringLiteral("Tarefa 4"));

    // Everything the caller and the restriction allow, whatever is typed.
    f->setFilter({{1, QStringLiteral("6")}});
    f->selectAll();
    // The selection is read from SELECAO_TAREFAS. Its column is named table.field, so it must be
    // quoted.
    chosen = fx.data->select(QStringLiteral("SELECT \"TAREFAS.TAREFA\" FROM SELECAO_TAREFAS ORDER BY 1"));
    QCOMPARE(keys(chosen), (QStringList{"4", "6"}));
    // The selection a row at a time, continued from the row before.
    const RowSet firstChosen = f->selection(nullptr, 1);
    QCOMPARE(firstChosen.rowCount(), 1);
    const QVariantList firstRow = firstChosen.rows().first();
    const RowSet secondChosen = f->selection(&firstRow, 1);
    QCOMPARE(keys(secondChosen).size(), 1);
    QCOMPARE(QSet<QString>({keys(firstChosen).first(), keys(secondChosen).first()}), (QSet<QString>{"4", "6"}));
    const QVariantList secondRow = secondChosen.rows().first();
    QVERIFY(f->selection(&secondRow, 1).isEmpty());
    f->clearSelection();
    QVERIFY(f->selection().isEmpty());

    // A real table of that name is never touched by the selection.
    const QString own = fx.data->schemaOf(fx.data->params().database);
    // A real SELECAO_TAREFAS in the connection's own schema, holding one row.
    fx.data->execute(QStringLiteral("CREATE TABLE %1.SELECAO_TAREFAS (X NUMERIC(10))").arg(own));
    fx.data->execute(QStringLiteral("INSERT INTO %1.SELECAO_TAREFAS (X) VALUES (1)").arg(own));
    auto next = fx.finder();
    next->start(QStringLiteral("TAREFAS"), {}, true);
    // A new finder starts with an empty selection and leaves the real table's row in place.
    QVERIFY(next->selection().isEmpty());
    QCOMPARE(fx.data->selectValue(QStringLiteral("SELECT COUNT(*) FROM %1.SELECAO_TAREFAS").arg(own)).toInt(), 1);
}

void TestRecordFinder::cellsShowTheDictionaryFormat_data()
{
    QTest::addColumn<QString>("format"); // CAMPOS.FORMATACAO of TAREFAS.VALOR
    QTest::addColumn<QString>("value");

    // 1234.56 under each format: no format gives 1234,56; ',0.00' adds thousands dots; '0' rounds
    // to 1235; the quoted text is kept and one decimal rounds to 1234,6.
    QTest::newRow("sem formato") << QString() << QStringLiteral("1234,56");
    QTest::newRow("milhares") << QStringLiteral(",0.00") << QStringLiteral("1.234,56");
    QTest::newRow("inteiro") << QStringLiteral("0") << QStringLiteral("1235");
    QTest::newRow("com texto") << QStringLiteral("'R$ '#,##0.0") << QStringLiteral("R$ 1.234,6");
}

void TestRecordFinder::cellsShowTheDictionaryFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    TEST_INSTALLATION(inst);
    Fixture fx(*inst);
    // The format is set in the dictionary before start, so the finder's columns pick it up.
    fx.dictionary->execute(QStringLiteral("UPDATE CAMPOS SET FORMATACAO = :F WHERE TABELA = 'TAREFAS' AND CAMPO = 'VALOR'"),
                           {{QStringLiteral("F"), format}});
    fx.data->execute(QStringLiteral("INSERT INTO TAREFAS (TAREFA, VALOR, PRAZO) VALUES (3, 1234.56, :P)"),
                     {{QStringLiteral("P"), QDateTime(QDate(2026, 1, 4), QTime(0, 0))}});
    auto f = fx.finder();
    f->start(QStringLiteral("TAREFAS"));
    // Ticks VALOR (8) and PRAZO (9); the key still comes first.
    f->setTicked(8, true);
    f->setTicked(9, true);
    const QList<FinderColumn> columns = f->listColumns();
    QCOMPARE(names(columns), (QStringList{"TAREFAS.TAREFA", "TAREFAS.VALOR", "TAREFAS.PRAZO"}));
    const RowSet rows = f->firstRows(10);
    QCOMPARE(rows.rowCount(), 1);
    // The key column has no format and shows plain 3.
    QCOMPARE(columns[0].cellText(rows.value(0, 0)), QStringLiteral("3"));
    QCOMPARE(columns[1].cellText(rows.value(0, 1)), value);
    // Dates keep their own form whatever the column's format.
    QCOMPARE(columns[2].cellText(rows.value(0, 2)), QStringLiteral("04/01/2026"));
    // A NULL shows as empty text.
    QCOMPARE(columns[1].cellText(QVariant()), QString());
}

QTEST_GUILESS_MAIN(TestRecordFinder)
#include "tst_recordfinder.moc"
