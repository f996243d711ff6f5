// Tests of the SQL text helpers. protectedText runs every function over the
// same kinds of protected text (literals, quoted identifiers, comments, dollar
// quotes), each holding every token some function reacts to, so a function
// that forgets one construct fails there; the other tables cover the rules of
// one function each. Expected values are written out in full, never derived
// from the code under test.
#include "common/db/SqlText.h"

#include <QTest>

class TestSqlText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void protectedText_data();
    void protectedText();
    void splitStatements_data();
    void splitStatements();
    void parameterNames_data();
    void parameterNames();
    void toPositional_data();
    void toPositional();
    void toPositionalAgreesWithParameterNames_data();
    void toPositionalAgreesWithParameterNames();
    void rewriteDictionarySql_data();
    void rewriteDictionarySql();
    void replaceFunctionName_data();
    void replaceFunctionName();
    void leadingKeyword_data();
    void leadingKeyword();
};

namespace {

// Placeholder generator passed to toPositional; for example index 3 gives "$3".
QString dollarPlaceholder(int index)
{
    return QLatin1Char('$') + QString::number(index);
}

// Everything any of the functions would split on, report or rewrite.
const QString kHazards = QStringLiteral("; :P @LOGIN DB..T WITH(NOLOCK) ISNULL(1) CASE BEGIN");

} // namespace

void TestSqlText::protectedText_data()
{
    QTest::addColumn<QString>("snippet");
    // isComment marks the snippets that the splitter drops when they stand alone and that
    // leadingKeyword skips.
    QTest::addColumn<bool>("isComment");

    QTest::newRow("literal with escaped quote") << QStringLiteral("'it''s \"") + kHazards + QStringLiteral("'") << false;
    // In an E string a backslash escapes the quote, so "\'" does not close it.
    QTest::newRow("E string with escaped quote") << QStringLiteral("E'it\\'s ") + kHazards + QStringLiteral("'") << false;
    // The C++ text is e'\\\' followed by kHazards: an escaped backslash, then an escaped quote, so
    // the literal stays open until the final quote.
    QTest::newRow("e string with escaped backslash and quote")
        << QStringLiteral("e'\\\\\\'") + kHazards + QStringLiteral("'") << false;
    // A doubled double quote stays inside the identifier, and the single quote in it opens
    // nothing.
    QTest::newRow("quoted identifier") << QStringLiteral("\"a\"\"'") + kHazards + QStringLiteral("\"") << false;
    QTest::newRow("line comment") << QStringLiteral("-- it's ") + kHazards + QStringLiteral("\n") << true;
    QTest::newRow("block comment") << QStringLiteral("/* it's ") + kHazards + QStringLiteral(" */") << true;
    QTest::newRow("nested block comment") << QStringLiteral("/* a /* b */ ") + kHazards + QStringLiteral(" */") << true;
    QTest::newRow("dollar quote") << QStringLiteral("$$ it's ") + kHazards + QStringLiteral(" $$") << false;
    // A "$$" cannot close a quote opened with the tag "$fn$"; only the same tag does.
    QTest::newRow("tagged dollar quote holding $$")
        << QStringLiteral("$fn$ x $$ ") + kHazards + QStringLiteral(" $$ $fn$") << false;
    QTest::newRow("tag with underscore and digits") << QStringLiteral("$_t1$") + kHazards + QStringLiteral("$_t1$")
                                                    << false;
}

void TestSqlText::protectedText()
{
    QFETCH(QString, snippet);
    QFETCH(bool, isComment);

    // The snippet sits inside a statement, followed by a real separator and a second statement.
    const QString script = QStringLiteral("SELECT ") + snippet + QStringLiteral(" ; SELECT 2");
    // Splitting must give exactly two statements, the first trimmed, which also drops the "\n"
    // that ends a line comment.
    const QStringList expectedSplit{(QStringLiteral("SELECT ") + snippet).trimmed(), QStringLiteral("SELECT 2")};
    QCOMPARE(SqlText::splitStatements(script), expectedSplit);
    // Alone before a ";", a comment gives no statement at all, while any other construct gives
    // one.
    QCOMPARE(SqlText::splitStatements(snippet + QStringLiteral(";")),
             isComment ? QStringList() : QStringList{snippet.trimmed()});

    // None of the other functions may report, rewrite or rename anything found inside the
    // protected text.
    QCOMPARE(SqlText::parameterNames(script), QStringList());
    QCOMPARE(SqlText::toPositional(script, dollarPlaceholder).text, script);
    QCOMPARE(SqlText::rewriteDictionarySql(script), script);
    QCOMPARE(SqlText::replaceFunctionName(script, QStringLiteral("ISNULL"), QStringLiteral("IFNULL")), script);
    // A comment is skipped, so the keyword is the following "select", upper-cased; any other
    // construct first gives an empty keyword.
    QCOMPARE(SqlText::leadingKeyword(snippet + QStringLiteral(" select 1")),
             isComment ? QStringLiteral("SELECT") : QString());
}

void TestSqlText::splitStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    // Statements come back trimmed, without their semicolons, and the last needs no ";".
    QTest::newRow("trimmed, without semicolons")
        << QStringLiteral("  SELECT 1;\n\tSELECT 2 ;\nSELECT 3")
        << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2"), QStringLiteral("SELECT 3")};
    QTest::newRow("empty text") << QString() << QStringList();
    // Pieces that hold only whitespace or comments are dropped.
    QTest::newRow("only separators, whitespace and comments")
        << QStringLiteral(" ;; \n; -- nada\n; /* x */ ;\n") << QStringList();
    // A comment within a statement is kept, even one holding ";", while the lone trailing comment
    // after the last ";" is dropped.
    QTest::newRow("comments inside a statement are kept")
        << QStringLiteral("-- carga\nSELECT 1 /* ; */; -- fim")
        << QStringList{QStringLiteral("-- carga\nSELECT 1 /* ; */")};
    // In a standard literal the backslash is ordinary, so the literal ends at the quote right
    // after it.
    QTest::newRow("backslash ends nothing in a standard literal")
        << QStringLiteral("SELECT 'C:\\TEMP\\'; SELECT 2")
        << QStringList{QStringLiteral("SELECT 'C:\\TEMP\\'"), QStringLiteral("SELECT 2")};
    // The "e" that ends "nome" is part of a word, not an escape prefix, so this literal is
    // standard too.
    QTest::newRow("e ending an identifier is no escape prefix")
        << QStringLiteral("SELECT nome'x\\'; SELECT 2")
        << QStringList{QStringLiteral("SELECT nome'x\\'"), QStringLiteral("SELECT 2")};
    QTest::newRow("dollar tags must match")
        << QStringLiteral("DO $fn$ BEGIN PERFORM $$;$$; END $fn$; SELECT 2")
        << QStringList{QStringLiteral("DO $fn$ BEGIN PERFORM $$;$$; END $fn$"), QStringLiteral("SELECT 2")};
    // A "$$" right after a letter is part of the identifier and opens no dollar quote.
    QTest::newRow("dollars inside an identifier open nothing")
        << QStringLiteral("SELECT a$$b; SELECT 2")
        << QStringList{QStringLiteral("SELECT a$$b"), QStringLiteral("SELECT 2")};
    // "$" followed by a digit is a placeholder, not a dollar-quote tag.
    QTest::newRow("positional placeholders open nothing")
        << QStringLiteral("UPDATE T SET A = $1 WHERE B = $2; SELECT $3")
        << QStringList{QStringLiteral("UPDATE T SET A = $1 WHERE B = $2"), QStringLiteral("SELECT $3")};

    // The body between BEGIN and END holds semicolons, and a CASE ... END of its own, which must
    // not close the body early.
    const QString trigger = QStringLiteral(
        "CREATE TRIGGER TRG_ITEM AFTER INSERT ON ITEM BEGIN\n"
        "  UPDATE PEDIDO SET TOTAL = TOTAL + NEW.VALOR;\n"
        "  UPDATE PEDIDO SET SITUACAO = CASE WHEN NEW.VALOR > 0 THEN 'A' ELSE 'Z' END;\n"
        "END");
    QTest::newRow("trigger body with CASE stays whole")
        << trigger + QStringLiteral(";\nSELECT 1") << QStringList{trigger, QStringLiteral("SELECT 1")};
    const QString tempTrigger = QStringLiteral(
        "create temp trigger t after delete on x for each row when case when old.a then 1 end "
        "begin delete from y where id = old.id; end");
    // Trigger detection allows lower case, TEMP, a leading comment and a CASE in the WHEN clause
    // before BEGIN.
    QTest::newRow("temp trigger after a comment, lower case")
        << QStringLiteral("/* limpeza */ ") + tempTrigger + QStringLiteral("; select 2")
        << QStringList{QStringLiteral("/* limpeza */ ") + tempTrigger, QStringLiteral("select 2")};
    const QString temporaryTrigger = QStringLiteral(
        "CREATE TEMPORARY TRIGGER IF NOT EXISTS t AFTER UPDATE ON x BEGIN "
        "UPDATE y SET v = NEW.end; UPDATE y SET w = \"END\"; END");
    // "NEW.end" is qualified and "\"END\"" is quoted, so neither closes the body; only the bare
    // END does.
    QTest::newRow("qualified and quoted END are columns")
        << temporaryTrigger + QStringLiteral("; SELECT 3") << QStringList{temporaryTrigger, QStringLiteral("SELECT 3")};
    // A trigger with no BEGIN body ends at its first semicolon.
    QTest::newRow("trigger without a body")
        << QStringLiteral("CREATE TRIGGER t BEFORE UPDATE ON x FOR EACH ROW EXECUTE FUNCTION f(); SELECT 1")
        << QStringList{QStringLiteral("CREATE TRIGGER t BEFORE UPDATE ON x FOR EACH ROW EXECUTE FUNCTION f()"),
                       QStringLiteral("SELECT 1")};
    // BEGIN and END as statements of their own are split like any other, since no CREATE TRIGGER
    // precedes them.
    QTest::newRow("BEGIN outside a trigger")
        << QStringLiteral("BEGIN; INSERT INTO T VALUES (1); END; COMMIT")
        << QStringList{QStringLiteral("BEGIN"), QStringLiteral("INSERT INTO T VALUES (1)"), QStringLiteral("END"),
                       QStringLiteral("COMMIT")};
    // TRIGGER_LOG is a longer word, not TRIGGER, and the CASE ... END in the view opens no body.
    QTest::newRow("CREATE other than a trigger")
        << QStringLiteral("CREATE TABLE TRIGGER_LOG (A INT); CREATE VIEW V AS SELECT CASE WHEN 1 THEN 2 END; SELECT 3")
        << QStringList{QStringLiteral("CREATE TABLE TRIGGER_LOG (A INT)"),
                       QStringLiteral("CREATE VIEW V AS SELECT CASE WHEN 1 THEN 2 END"), QStringLiteral("SELECT 3")};
    // A literal never closed runs to the end of the text, taking the later semicolon with it.
    QTest::newRow("unterminated literal keeps the rest")
        << QStringLiteral("SELECT 1; SELECT 'abc; SELECT 2")
        << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("SELECT 'abc; SELECT 2")};
    // A comment never closed runs to the end of the text, and what remains after the last ";" is
    // dropped.
    QTest::newRow("unterminated comment is dropped")
        << QStringLiteral("SELECT 1; /* ; SELECT 2") << QStringList{QStringLiteral("SELECT 1")};
}

void TestSqlText::splitStatements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QCOMPARE(SqlText::splitStatements(script), expected);
}

void TestSqlText::parameterNames_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("expected");

    // Names come in the order they first appear, upper-cased, and once each even when the case
    // differs: ":b" and ":B" count as one.
    QTest::newRow("first appearance order, once, upper case")
        << QStringLiteral("SELECT * FROM T WHERE B = :b AND A = :A AND C = :B AND D = :Cliente")
        << QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("CLIENTE")};
    // Names take letters (accented ones too), digits and '_', and end at the first other
    // character, such as "||".
    QTest::newRow("name characters")
        << QStringLiteral("WHERE a = :_x1 AND b = :Código||:A_B2c")
        << QStringList{QStringLiteral("_X1"), QStringLiteral("CÓDIGO"), QStringLiteral("A_B2C")};
    QTest::newRow("literals with escaped quotes")
        << QStringLiteral("SELECT 'it''s :X', ':Y''', :Z") << QStringList{QStringLiteral("Z")};
    // A colon between digits outside a literal is no parameter.
    QTest::newRow("times") << QStringLiteral("SELECT '10:30', 10:30, :H") << QStringList{QStringLiteral("H")};
    // "::" is a cast, but a parameter just before it still counts.
    QTest::newRow("casts")
        << QStringLiteral("SELECT :A::numeric, x::text, y::NAME, CAST(:B AS int)")
        << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // ":=" is an assignment, even with no blank after it.
    QTest::newRow("assignment") << QStringLiteral("x := :V; y :=1") << QStringList{QStringLiteral("V")};
    // In slices the colon is followed by a digit, by "]" or by nothing, never by a name.
    QTest::newRow("array slices") << QStringLiteral("SELECT a[1:2], a[2:], a[:3]") << QStringList();
    QTest::newRow("E string") << QStringLiteral("SELECT E'it\\'s :X', :Y") << QStringList{QStringLiteral("Y")};
    QTest::newRow("backslash in a standard literal")
        << QStringLiteral("SELECT 'C:\\', :P") << QStringList{QStringLiteral("P")};
    QTest::newRow("dollar quotes")
        << QStringLiteral("SELECT $$ :X $$, $t$ :Y $$ :Z $t$, :W") << QStringList{QStringLiteral("W")};
    QTest::newRow("positional placeholders")
        << QStringLiteral("WHERE a = $1 AND b = :A AND c = $2") << QStringList{QStringLiteral("A")};
    QTest::newRow("comments")
        << QStringLiteral("SELECT :A -- :P\n, /* :Q ' */ :R")
        << QStringList{QStringLiteral("A"), QStringLiteral("R")};
    QTest::newRow("nested comments") << QStringLiteral("/* /* :A */ :B */ :C") << QStringList{QStringLiteral("C")};
    QTest::newRow("quoted identifiers")
        << QStringLiteral("SELECT \":X\" FROM T WHERE \"a\"\":Y\" = :Z") << QStringList{QStringLiteral("Z")};
    // Session variables keep their "@" and are upper-cased.
    QTest::newRow("session variables")
        << QStringLiteral("SELECT @formulario, @Versao, @LOGIN, @empresa_local")
        << QStringList{QStringLiteral("@FORMULARIO"), QStringLiteral("@VERSAO"), QStringLiteral("@LOGIN"),
                       QStringLiteral("@EMPRESA_LOCAL")};
    // None count: a doubled "@", an unknown name, a longer name, a letter before "@", or "_" or
    // "$" after the name.
    QTest::newRow("other at-words")
        << QStringLiteral("SELECT @@SPID, @X, @LOGINX, @@LOGIN, X@LOGIN, @LOGIN_2, @VERSAO$") << QStringList();
    // "@LOGIN" and ":LOGIN" are different entries, and both kinds share one list in order of first
    // appearance.
    QTest::newRow("session variables and names share one order")
        << QStringLiteral("WHERE u = @LOGIN AND a = :A AND v = @login AND b = :LOGIN")
        << QStringList{QStringLiteral("@LOGIN"), QStringLiteral("A"), QStringLiteral("LOGIN")};
    QTest::newRow("none") << QStringLiteral("SELECT 1 FROM T") << QStringList();
}

void TestSqlText::parameterNames()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, expected);
    QCOMPARE(SqlText::parameterNames(statement), expected);
}

void TestSqlText::toPositional_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    // Each distinct name gets the next index at its first appearance and keeps it, so names lists
    // the parameters in placeholder order.
    QTest::newRow("reused names keep their index")
        << QStringLiteral("SELECT :A, :b, :A, @LOGIN") << QStringLiteral("SELECT $1, $2, $1, $3")
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("@LOGIN")};
    QTest::newRow("cast right after a parameter")
        << QStringLiteral("SELECT :A::int, x::text") << QStringLiteral("SELECT $1::int, x::text")
        << QStringList{QStringLiteral("A")};
    // Only the bare ":a" is replaced; the literal, the quoted identifier and the comment keep
    // their ":A".
    QTest::newRow("protected text untouched")
        << QStringLiteral("SELECT ':A', \":A\", :a -- :A\n") << QStringLiteral("SELECT ':A', \":A\", $1 -- :A\n")
        << QStringList{QStringLiteral("A")};
    // The two spellings of X share $2, and "||" separates the parameters with nothing between
    // them.
    QTest::newRow("adjacent parameters") << QStringLiteral("@login||:X||:x") << QStringLiteral("$1||$2||$2")
                                         << QStringList{QStringLiteral("@LOGIN"), QStringLiteral("X")};
    // Indexes 10 and 11 come whole from the generator, and the final ":A" goes back to $1.
    QTest::newRow("two-digit indexes")
        << QStringLiteral("VALUES (:A,:B,:C,:D,:E,:F,:G,:H,:I,:J,:K,:A)")
        << QStringLiteral("VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$1)")
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                       QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
                       QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K")};
    QTest::newRow("no parameters") << QStringLiteral("SELECT 1") << QStringLiteral("SELECT 1") << QStringList();
}

void TestSqlText::toPositional()
{
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    const SqlText::Positional positional = SqlText::toPositional(statement, dollarPlaceholder);
    QCOMPARE(positional.text, text);
    QCOMPARE(positional.names, names);
}

void TestSqlText::toPositionalAgreesWithParameterNames_data()
{
    // Reuses every parameterNames row, whose expected column is the name list toPositional must
    // also give.
    parameterNames_data();
}

void TestSqlText::toPositionalAgreesWithParameterNames()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, expected);

    const SqlText::Positional positional = SqlText::toPositional(statement, dollarPlaceholder);
    QCOMPARE(positional.names, expected);
    // After the rewrite no parameter is left to find, so every name and session variable was
    // replaced.
    QCOMPARE(SqlText::parameterNames(positional.text), QStringList());
}

void TestSqlText::rewriteDictionarySql_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A double dot between two plain names becomes a single dot.
    QTest::newRow("database..table")
        << QStringLiteral("INSERT INTO QMZ_LOG_DADOS..LOG_DADOS SELECT * FROM A1..B_2 X")
        << QStringLiteral("INSERT INTO QMZ_LOG_DADOS.LOG_DADOS SELECT * FROM A1.B_2 X");
    // Three dots, digits, a single dot, a blank between dots or a quoted side all leave the dots
    // as they are.
    QTest::newRow("other dot runs")
        << QStringLiteral("SELECT x...y, 1..2, A.B, A. .B, T..\"X\", \"D\"..T")
        << QStringLiteral("SELECT x...y, 1..2, A.B, A. .B, T..\"X\", \"D\"..T");
    // The hint is removed together with the blank before it, so no double blank is left.
    QTest::newRow("nolock glued")
        << QStringLiteral("SELECT * FROM T WITH(NOLOCK) WHERE A = 1") << QStringLiteral("SELECT * FROM T WHERE A = 1");
    QTest::newRow("nolock spaced, any case")
        << QStringLiteral("FROM T with ( nolock ) JOIN U With\t(NoLock) ON 1 = 1")
        << QStringLiteral("FROM T JOIN U ON 1 = 1");
    QTest::newRow("nolock at the end") << QStringLiteral("SELECT * FROM T WITH (NOLOCK)")
                                       << QStringLiteral("SELECT * FROM T");
    // The blanks and line break before the hint go, while the line break after it stays.
    QTest::newRow("nolock on its own line")
        << QStringLiteral("SELECT *\nFROM T\n  WITH (NOLOCK)\nWHERE 1 = 1")
        << QStringLiteral("SELECT *\nFROM T\nWHERE 1 = 1");
    // No blank is left before the comma.
    QTest::newRow("nolock before a comma") << QStringLiteral("FROM T WITH(NOLOCK), U WITH(NOLOCK)")
                                           << QStringLiteral("FROM T, U");
    // One blank still separates T from the word glued to the hint.
    QTest::newRow("nolock glued to the next word")
        << QStringLiteral("FROM T WITH(NOLOCK)WHERE 1 = 1") << QStringLiteral("FROM T WHERE 1 = 1");
    // The line break that ends the comment is kept, or WHERE would fall into the comment.
    QTest::newRow("nolock after a line comment")
        << QStringLiteral("FROM T -- clientes\nWITH(NOLOCK) WHERE 1 = 1")
        << QStringLiteral("FROM T -- clientes\n WHERE 1 = 1");
    // Only a hint holding NOLOCK alone is removed; a list of hints or any other hint stays.
    QTest::newRow("other hints")
        << QStringLiteral("FROM T WITH (NOLOCK, INDEX(I1)) JOIN U WITH (UPDLOCK)")
        << QStringLiteral("FROM T WITH (NOLOCK, INDEX(I1)) JOIN U WITH (UPDLOCK)");
    QTest::newRow("common table expression")
        << QStringLiteral("WITH X AS (SELECT 1) SELECT * FROM X") << QStringLiteral("WITH X AS (SELECT 1) SELECT * FROM X");
    // A longer word on either side of the hint is no match.
    QTest::newRow("longer words") << QStringLiteral("SELECT NOWITH(NOLOCK), WITH(NOLOCKS)")
                                  << QStringLiteral("SELECT NOWITH(NOLOCK), WITH(NOLOCKS)");
    // A comment between WITH and the parenthesis stops the match.
    QTest::newRow("hint split by a comment")
        << QStringLiteral("FROM T WITH /* x */ (NOLOCK)") << QStringLiteral("FROM T WITH /* x */ (NOLOCK)");
    QTest::newRow("both rewrites")
        << QStringLiteral("SELECT * FROM DB..T WITH (NOLOCK) JOIN DB..U WITH(NOLOCK) ON 1 = 1")
        << QStringLiteral("SELECT * FROM DB.T JOIN DB.U ON 1 = 1");
    // Whitespace elsewhere, "\r\n" included, is kept as it was.
    QTest::newRow("whitespace elsewhere kept")
        << QStringLiteral("SELECT  a ,\tb\r\nFROM  DB..T  WITH(NOLOCK)\r\n") << QStringLiteral("SELECT  a ,\tb\r\nFROM  DB.T\r\n");
}

void TestSqlText::rewriteDictionarySql()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SqlText::rewriteDictionarySql(text), expected);
}

void TestSqlText::replaceFunctionName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    const QString isnull = QStringLiteral("ISNULL");
    const QString ifnull = QStringLiteral("IFNULL");
    // A name inside a literal, one with a prefix, or one with no parenthesis after it is left
    // alone.
    QTest::newRow("only real calls")
        << QStringLiteral("SELECT ISNULL(X,0), 'ISNULL(' , MYISNULL(1), X ISNULL") << isnull << ifnull
        << QStringLiteral("SELECT IFNULL(X,0), 'ISNULL(' , MYISNULL(1), X ISNULL");
    // The name matches in any case and may be followed by blanks or a line break before "(", which
    // are kept; the replacement is written as given.
    QTest::newRow("any case, whitespace before the parenthesis")
        << QStringLiteral("select isnull (a, 0), IsNull\n(b, 1)") << isnull << ifnull
        << QStringLiteral("select IFNULL (a, 0), IFNULL\n(b, 1)");
    QTest::newRow("nested calls") << QStringLiteral("ISNULL(ISNULL(A, B), C)") << isnull << ifnull
                                  << QStringLiteral("IFNULL(IFNULL(A, B), C)");
    // A dot before the name, "_" or "$" after it, or quotes around it all mean it is not the
    // function named.
    QTest::newRow("qualified or longer names")
        << QStringLiteral("dbo.ISNULL(A, B), ISNULL_2(A), ISNULL$(A), \"ISNULL\"(A)") << isnull << ifnull
        << QStringLiteral("dbo.ISNULL(A, B), ISNULL_2(A), ISNULL$(A), \"ISNULL\"(A)");
    // The name to find may be given in lower case, and the replacement may be longer; the
    // parentheses and the blank before them stay.
    QTest::newRow("names of other lengths") << QStringLiteral("SELECT GETDATE(), getdate ()")
                                            << QStringLiteral("getdate") << QStringLiteral("CURRENT_TIMESTAMP")
                                            << QStringLiteral("SELECT CURRENT_TIMESTAMP(), CURRENT_TIMESTAMP ()");
}

void TestSqlText::replaceFunctionName()
{
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QCOMPARE(SqlText::replaceFunctionName(text, from, to), expected);
}

void TestSqlText::leadingKeyword_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("select 1") << QStringLiteral("SELECT");
    QTest::newRow("leading whitespace") << QStringLiteral(" \n\tInsert into T") << QStringLiteral("INSERT");
    // Nested comments are skipped whole before the keyword is read.
    QTest::newRow("leading comments")
        << QStringLiteral("-- x\n/* y /* z */ */WITH X AS (SELECT 1) SELECT * FROM X") << QStringLiteral("WITH");
    // Opening parentheses are skipped too.
    QTest::newRow("parenthesised query") << QStringLiteral("((SELECT 1) UNION (SELECT 2))")
                                         << QStringLiteral("SELECT");
    QTest::newRow("word ends at punctuation") << QStringLiteral("delete;") << QStringLiteral("DELETE");
    // Empty when there is no word to read, or when the first token is a literal or a number.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only comments") << QStringLiteral("-- nada\n/* nada */") << QString();
    QTest::newRow("literal first") << QStringLiteral("'SELECT'") << QString();
    QTest::newRow("number first") << QStringLiteral("1 SELECT") << QString();
}

void TestSqlText::leadingKeyword()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    QCOMPARE(SqlText::leadingKeyword(statement), expected);
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
