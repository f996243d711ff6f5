// The two SQL helpers of the runners and designers: the expansion of
// included routines (from the original lines, and from the dictionary on
// both backends) and the quoted LIKE pattern of a search text.

#include "TestInstallation.h"

#include "common/log/IncludedRoutines.h"
#include "common/log/LikePattern.h"

#include <QTest>

class TestSqlHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adds the global data rows, so every test function below runs once for each row that
    // TestInstallation::addBackendRows adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void quoteLikePattern_data();
    void quoteLikePattern();
    void expansion_data();
    void expansion();
    void readsEachRoutineOnce();
    void expandsFromTheDictionary();
};

namespace {

using Routines = QMap<QString, QString>;

// Builds the lookup the expander calls for each marker name: the map is captured by copy, and when
// calls is given, each call adds one to it, so the counter must outlive every use of the returned
// function.
IncludedRoutines::Lookup lookupIn(const Routines &routines, int *calls = nullptr)
{
    return [routines, calls](const QString &name) -> std::optional<QString> {
        if (calls)
            ++*calls;
        // A name missing from the map gives std::nullopt, which is how the expander is told there
        // is no such routine.
        auto it = routines.constFind(name);
        if (it == routines.constEnd())
            return std::nullopt;
        return *it;
    };
}

} // namespace

void TestSqlHelpers::quoteLikePattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    // An empty text still yields a quoted pattern: just the closing wildcard inside the quotes.
    QTest::newRow("empty") << QString() << QStringLiteral("'%'");
    // Each blank becomes '%' and a '%' is added at the end, so the words match in order with
    // anything between and after them.
    QTest::newRow("two words") << QStringLiteral("NOTA FISCAL") << QStringLiteral("'NOTA%FISCAL%'");
    QTest::newRow("single quote") << QStringLiteral("D'AGUA") << QStringLiteral("'D''AGUA%'");
    // Each single quote is doubled and each blank turned into '%', so "X' OR '1'='1" becomes one
    // quoted pattern and never closes the literal early.
    QTest::newRow("quote that tries to close the string")
        << QStringLiteral("X' OR '1'='1") << QStringLiteral("'X''%OR%''1''=''1%'");
    // '%' and '_' in the text are kept as wildcards, not escaped.
    QTest::newRow("wildcards stay") << QStringLiteral("50%_OFF") << QStringLiteral("'50%_OFF%'");
}

void TestSqlHelpers::quoteLikePattern()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QCOMPARE(LikePattern::QuoteLikePattern(text), pattern);
}

void TestSqlHelpers::expansion_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Routines>("routines");
    QTest::addColumn<QStringList>("expected");

    // TRES_LINHAS mixes "\n" and "\r\n" line ends, and the expected rows show both are split on;
    // INCLUI_OUTRA holds a marker of its own.
    const Routines routines{{QStringLiteral("TRES_LINHAS"), QStringLiteral("SELECT 1\nUNION ALL SELECT 2\r\nUNION ALL SELECT 3")},
                            {QStringLiteral("UMA"), QStringLiteral("DELETE FROM T")},
                            {QStringLiteral("INCLUI_OUTRA"), QStringLiteral("-- #INCLUIR_ROTINA=UMA")}};
    QTest::newRow("no lines") << QStringList() << routines << QStringList();
    // The marker line is replaced in place by the routine's lines, with no line-end characters
    // left on them.
    QTest::newRow("several lines for one")
        << QStringList{QStringLiteral("BEGIN"), QStringLiteral("#INCLUIR_ROTINA=TRES_LINHAS"), QStringLiteral("END")}
        << routines
        << QStringList{QStringLiteral("BEGIN"), QStringLiteral("SELECT 1"), QStringLiteral("UNION ALL SELECT 2"),
                       QStringLiteral("UNION ALL SELECT 3"), QStringLiteral("END")};
    // When the lookup gives nothing, the marker line is passed through unchanged, "--" prefix
    // included.
    QTest::newRow("unknown routine keeps its line")
        << QStringList{QStringLiteral("--#INCLUIR_ROTINA=NAO_EXISTE"), QStringLiteral("SELECT 1")} << routines
        << QStringList{QStringLiteral("--#INCLUIR_ROTINA=NAO_EXISTE"), QStringLiteral("SELECT 1")};
    // A routine of several lines must not push the next marker out of reach.
    QTest::newRow("two markers after a long routine")
        << QStringList{QStringLiteral("#INCLUIR_ROTINA=TRES_LINHAS"), QStringLiteral("#INCLUIR_ROTINA=UMA"),
                       QStringLiteral("x"), QStringLiteral("  --#INCLUIR_ROTINA=UMA  ")}
        << routines
        << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("UNION ALL SELECT 2"),
                       QStringLiteral("UNION ALL SELECT 3"), QStringLiteral("DELETE FROM T"), QStringLiteral("x"),
                       QStringLiteral("DELETE FROM T")};
    // The included text is emitted as is: its own marker is not looked up, so expansion goes one
    // level only.
    QTest::newRow("included text is not searched again")
        << QStringList{QStringLiteral("#INCLUIR_ROTINA=INCLUI_OUTRA")} << routines
        << QStringList{QStringLiteral("-- #INCLUIR_ROTINA=UMA")};
}

void TestSqlHelpers::expansion()
{
    QFETCH(QStringList, lines);
    QFETCH(Routines, routines);
    QFETCH(QStringList, expected);
    QCOMPARE(IncludedRoutines::ExpandIncludedRoutines(lines, lookupIn(routines)), expected);
}

void TestSqlHelpers::readsEachRoutineOnce()
{
    int calls = 0;
    const QStringList lines{QStringLiteral("#INCLUIR_ROTINA=UMA"), QStringLiteral("#INCLUIR_ROTINA=UMA"),
                            QStringLiteral("#INCLUIR_ROTINA=NADA"), QStringLiteral("#INCLUIR_ROTINA=NADA")};
    // Four markers name two routines, one that exists and one that does not.
    IncludedRoutines::ExpandIncludedRoutines(lines, lookupIn({{QStringLiteral("UMA"), QStringLiteral("S")}}, &calls));
    // Two calls for four markers: each distinct name is looked up once, and a name not found is
    // remembered as well as one found.
    QCOMPARE(calls, 2);
}

void TestSqlHelpers::expandsFromTheDictionary()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // Stores a routine of two lines in the dictionary table, with both values bound as named
    // parameters.
    dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES (:SQL, :TEXTO)"),
                        {{QStringLiteral("SQL"), QStringLiteral("FILTRO_ATIVOS")},
                         {QStringLiteral("TEXTO"), QStringLiteral("WHERE ATIVO = 'S'\nAND USUARIO > 0")}});
    // The marker here is lower case while the stored name is upper case; the second marker names
    // no routine and holds quotes.
    const QString sql = QStringLiteral("SELECT * FROM USUARIOS\r\n--#INCLUIR_ROTINA=filtro_ativos\r\n"
                                       "--#INCLUIR_ROTINA=X' OR '1'='1");
    // The stored name is found despite the case difference, the output lines are joined with "\n"
    // instead of "\r\n", and the line naming no routine comes back unchanged, with no error
    // raised.
    QCOMPARE(IncludedRoutines::ExpandIncludedRoutines(sql, *dictionary),
             QStringLiteral("SELECT * FROM USUARIOS\nWHERE ATIVO = 'S'\nAND USUARIO > 0\n"
                            "--#INCLUIR_ROTINA=X' OR '1'='1"));
    // Without a marker the text is left exactly as it came.
    QCOMPARE(IncludedRoutines::ExpandIncludedRoutines(QStringLiteral("SELECT 1\r\n"), *dictionary),
             QStringLiteral("SELECT 1\r\n"));
}

QTEST_GUILESS_MAIN(TestSqlHelpers)
#include "tst_sqlhelpers.moc"
