// The form-script interpreter against fake host objects: tables of small
// scripts with what they must log, the compile and run-time errors they must
// report with their positions, events fired after the main block with var
// parameters written back, host procedures, calls by name, and the budgets
// that stop a runaway script.

#include "FakeScriptObject.h"

#include "engine/script/FormScript.h"
#include "engine/script/ScriptConstants.h"
#include "engine/script/ScriptError.h"

#include <QTest>

namespace {

// A window as a script sees it: an edit with a font, a dataset with fields,
// a grid with columns, and the window's services.
struct Window
{
    std::shared_ptr<FakeScriptObject> edit = std::make_shared<FakeScriptObject>("TDBEdit");
    std::shared_ptr<FakeScriptObject> font = std::make_shared<FakeScriptObject>("TFont");
    std::shared_ptr<FakeScriptObject> table = std::make_shared<FakeScriptObject>("TQuery");
    std::shared_ptr<FakeScriptObject> field = std::make_shared<FakeScriptObject>("TStringField");
    std::shared_ptr<FakeScriptObject> grid = std::make_shared<FakeScriptObject>("TDBGrid");
    std::shared_ptr<FakeScriptObject> column0 = std::make_shared<FakeScriptObject>("TColumn");
    std::shared_ptr<FakeScriptObject> column1 = std::make_shared<FakeScriptObject>("TColumn");
    QStringList log;
    FormScript script;

    explicit Window(const QString &text)
    {
        font->properties = {{"COLOR", ScriptValue::fromInt(0)}, {"NAME", ScriptValue::fromString("Arial")},
                            {"STYLE", ScriptValue::fromSet({})}};
        edit->properties = {{"TEXT", ScriptValue::fromString("abc")},
                            {"COLOR", ScriptValue::fromInt(0)},
                            {"VISIBLE", ScriptValue::fromBool(true)},
                            {"FONT", ScriptValue::fromObject(font)},
                            {"ONEXIT", ScriptValue()}};
        field->properties = {{"ASSTRING", ScriptValue::fromString("Maria")}, {"VALUE", ScriptValue::fromInt(42)}};
        // FIELDBYNAME accepts exactly one argument equal to NOME and otherwise throws a UserError
        // carrying the requested name; args.value(0) yields an empty value instead of indexing
        // past the end when no argument was passed. The "host error keeps its text" row expects
        // this text, prefixed only by the position of the call.
        table->methods.insert("FIELDBYNAME", [this](QList<ScriptValue> &args) {
            if (args.size() != 1 || args[0].toString() != QLatin1String("NOME"))
                throw UserError(QStringLiteral("Campo '%1' não encontrado").arg(args.value(0).toString()));
            return ScriptValue::fromObject(field);
        });
        // REFRESH logs one line per call, so the member-chain row can check that Refresh and
        // Refresh() both reach the method.
        table->methods.insert("REFRESH", [this](QList<ScriptValue> &) {
            log.append("Refresh");
            return ScriptValue();
        });
        // Fields[0] in a script reaches this same field object, which is why the member-chain row
        // logs Maria followed by its Value 42.
        table->lists.insert("FIELDS", {field});
        column0->properties = {{"VISIBLE", ScriptValue::fromBool(true)}, {"WIDTH", ScriptValue::fromInt(64)}};
        // Both columns start with Visible true and Width 64; the script then changes them through
        // Columns[0] and Columns[1].
        column1->properties = column0->properties;
        grid->lists.insert("COLUMNS", {column0, column1});
        // Objects are registered under the names the scripts use. The members are shared pointers,
        // so an object can outlive the FormScript that refers to it.
        script.addObject("EDT10_NOME", edit);
        script.addObject("TBCLIENTES", table);
        script.addObject("DBGrid10", grid);
        // Host procedures are declared by their Pascal headers. The compiler checks calls against
        // them, which is how "wrong argument count" fails at compile time for EditFocus.
        script.addHostProcedure("procedure EditButton");
        script.addHostProcedure("procedure EditFocus(TableName : String; FieldName : String)");
        script.addHostProcedure("procedure CreateField(Const TableName: String; Const FieldName: String; "
                                "Const FieldType: TFieldType; Size: Integer; Const DefaultExpression: String)");
        script.addHostProcedure("procedure Log(Const Text: String)");
        script.addHostProcedure("procedure Twice(var N: Integer)");
        // Every host procedure call lands here with its upper-cased name. TWICE writes into
        // args[0], and that write reaches the script's var parameter: the row that logs 30 relies
        // on it doubling g from 15. LOG records its arguments joined by commas; any other
        // procedure is recorded as NAME(a,b,...), with enumeration constants arriving as their
        // integers.
        script.setHostCallback([this](const QString &name, QList<ScriptValue> &args) {
            if (name == QLatin1String("TWICE")) {
                args[0] = ScriptValue::fromInt(args[0].toInt() * 2);
                return ScriptValue();
            }
            QStringList parts;
            for (const ScriptValue &a : args)
                parts.append(a.toString());
            log.append(name == QLatin1String("LOG") ? parts.join(',') : name + '(' + parts.join(',') + ')');
            return ScriptValue();
        });
        // Records each dialog's type, its buttons and its text. The hook always answers mrYes, so
        // MessageDlg(...) = mrYes holds in the messages row.
        script.setMessageHook([this](const ScriptMessage &m) {
            QStringList buttons;
            for (int b : m.buttons)
                buttons.append(QString::number(b));
            log.append(QStringLiteral("msg %1 [%2] %3").arg(m.dialogType).arg(buttons.join(','), m.text));
            return int(ScriptConstants::mrYes);
        });
        // Splitting on newlines fixes the line part of every reported line:column position.
        script.setLines(text.split('\n'));
    }
};

// Returns the ScriptError message, or a marker text when no error is thrown, so a missing error
// shows as a readable mismatch in QCOMPARE. Exceptions of other types are not caught here.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ScriptError &e) {
        return e.message();
    }
    return QStringLiteral("(sem erro)");
}

}  // namespace

class TestFormScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runs_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("log");

        // Traced: 7 div 2 = 3; -7 mod 3 = -1, since the remainder takes the sign of the dividend;
        // 7 / 2 prints as 3,5 with a decimal comma; 2 + 3*4 - (1 - 2) = 15.
        QTest::newRow("arithmetic") << "begin Log(IntToStr(7 div 2) + ' ' + IntToStr(-7 mod 3) + ' ' + "
                                       "FloatToStr(7 / 2) + ' ' + IntToStr(2 + 3 * 4 - (1 - 2))) end."
                                    << QStringList{"3 -1 3,5 15"};
        // Traced: c = 'A'; s[2] := 'x' turns 'Ação' into 'Axão', whose Length is 4 characters.
        // Copy('abcdef', 2, 3) = 'bcd'. Copy('abc', 0, 9) clamps to 'abc', and Copy('abc', 5, 1)
        // is empty. Pos gives 3 for 'cd' and 0 for no match.
        QTest::newRow("strings are 1-based")
            << "var s: String; c: Char;\nbegin s := 'Ação'; c := s[1]; s[2] := 'x'; Log(c + s + IntToStr(Length(s)));\n"
               "Log(Copy('abcdef', 2, 3) + Copy('abc', 0, 9) + Copy('abc', 5, 1) + IntToStr(Pos('cd', 'abcd')) + "
               "IntToStr(Pos('z', 'abc'))) end."
            << QStringList{"AAxão4", "bcdabc30"};
        // StrToInt tolerates surrounding spaces (12 + 1 = 13), StrToFloat reads a decimal comma, a
        // doubled quote inside text yields one quote, and #nn character codes concatenate
        // directly.
        QTest::newRow("text library")
            << "begin Log(UpperCase('ação') + '|' + Trim('  a b '#9) + '|' + IntToStr(StrToInt(' 12 ') + 1) + '|' + "
               "FloatToStr(StrToFloat('1,25') * 2) + '|' + 'it''s' + #65#66) end."
            << QStringList{"AÇÃO|a b|13|2,5|it'sAB"};
        // The expected output shows dot grouping and a decimal comma, '#' places dropping zeros
        // (0.5 gives ,5), the sign placed before literal text, and a second ';' section for
        // negatives that drops the minus and rounds -3.14159 to (3,14).
        QTest::newRow("FormatFloat")
            << "begin Log(FormatFloat('#,##0.00', 1234567.891)); Log(FormatFloat('0.###', 2.5));\n"
               "Log(FormatFloat('R$ #,##0.00', -5)); Log(FormatFloat('000', 7)); Log(FormatFloat('#.##', 0.5));\n"
               "Log(FormatFloat('0.00;(0.00)', -3.14159)) end."
            << QStringList{"1.234.567,89", "2,5", "-R$ 5,00", "007", ",5", "(3,14)"};
        // Traced: n starts at 0 and sums 1..5 to 15. In the while loop even i skip, odd i up to 5
        // append a dot, and i = 7 breaks, giving "321..." and 7. The repeat goes 7, 4, 1, -2. The
        // last for never runs because 5 > 1.
        QTest::newRow("control flow")
            << "var i, n: Integer; s: String;\nbegin\n  for i := 1 to 5 do n := n + i;\n  Log(IntToStr(n));\n"
               "  for i := 3 downto 1 do s := s + IntToStr(i);\n  Log(s);\n  i := 0;\n"
               "  while True do begin i := i + 1; if i mod 2 = 0 then continue; if i > 6 then break; s := s + '.' end;\n"
               "  Log(s + IntToStr(i));\n  repeat i := i - 3 until i < 0;\n  Log(IntToStr(i));\n"
               "  for i := 5 to 1 do Log('nunca');\nend."
            << QStringList{"15", "321", "321...7", "-2"};
        QTest::newRow("case")
            << "procedure P(x: Integer);\nbegin\n  case x of\n    1: Log('um');\n    2, 3: Log('dois ou três');\n"
               "    10..20: Log('dezena');\n  else Log('outro') end\nend;\nbegin P(1); P(3); P(15); P(99) end."
            << QStringList{"um", "dois ou três", "dezena", "outro"};
        QTest::newRow("case on text") << "var s: String;\nbegin s := 'b'; case s of 'a': Log('A'); 'b': Log('B') end end."
                                      << QStringList{"B"};
        // Traced: g = 10 + 5 = 15. Sq(15) + Fat(5) = 225 + 120 = 345, where Fat returns its result
        // by assigning to its own name. Early leaves before s := 'b'. Twice goes through the host
        // callback and doubles 15 to 30.
        QTest::newRow("procedures, functions, var parameters")
            << "const Base = 10;\nvar g: Integer;\n"
               "procedure Inc2(var x: Integer; const by: Integer); begin x := x + by end;\n"
               "function Sq(x: Integer): Integer; begin Result := x * x end;\n"
               "function Fat(n: Integer): Integer; begin if n <= 1 then Fat := 1 else Fat := n * Fat(n - 1) end;\n"
               "procedure Early(var s: String); begin s := 'a'; exit; s := 'b' end;\n"
               "var t: String;\nbegin g := Base; Inc2(g, 5); Log(IntToStr(g)); Log(IntToStr(Sq(g) + Fat(5)));\n"
               "Early(t); Log(t); Twice(g); Log(IntToStr(g)) end."
            << QStringList{"15", "345", "a", "30"};
        // If n kept its value between calls, this would log 3 (1 + 2); the expected 2 shows that
        // each call starts n at zero.
        QTest::newRow("locals are fresh on every call")
            << "function Next: Integer; var n: Integer; begin n := n + 1; Result := n end;\n"
               "begin Log(IntToStr(Next + Next)) end."
            << QStringList{"2"};
        QTest::newRow("sets and in")
            << "var k: Char; b: Boolean;\nbegin k := '5'; b := k in ['0'..'9'];\n"
               "if b and not (k in ['a', 'b']) then Log('dígito');\nif 3 in [1, 2..4] then Log('três');\n"
               "if not ('x' in []) then Log('vazio') end."
            << QStringList{"dígito", "três", "vazio"};
        // With o nil, o.Name would raise "Objeto nulo". The row passes only if and skips its right
        // side when the left is False, and or skips its right side when the left is True.
        QTest::newRow("booleans stop early")
            << "var o: TObject;\nbegin o := nil; if (o <> nil) and (o.Name = 'x') then Log('não');\n"
               "if (o = nil) or (o.Name = 'x') then Log('sim');\nif True xor False then Log('xor') end."
            << QStringList{"sim", "xor"};
        // The second try shows finally running when no error occurs, and the outer except not
        // running. The third shows finally running before the error reaches the outer except.
        QTest::newRow("try except and finally")
            << "var i: Integer;\nbegin\n  try i := 1 div 0; Log('não') except Log('capturado') end;\n"
               "  try try Log('corpo') finally Log('finally') end except Log('sem erro, não') end;\n"
               "  try try i := StrToInt('x') finally Log('finally com erro') end except Log('depois') end;\nend."
            << QStringList{"capturado", "corpo", "finally", "finally com erro", "depois"};
        // Chains read and write through nested objects (Font.Color, Font.Style as a set), through
        // indexed list items (Columns[i]), and through methods with arguments; Text := Text + 'd'
        // turns abc into abcd.
        QTest::newRow("member chains, indexed properties, methods")
            << "begin\n  EDT10_NOME.Font.Color := clRed;\n  Log(IntToStr(EDT10_NOME.Font.Color));\n"
               "  EDT10_NOME.Font.Style := [fsBold, fsItalic];\n  if fsItalic in EDT10_NOME.Font.Style then Log('itálico');\n"
               "  DBGrid10.Columns[1].Visible := False;\n  DBGrid10.Columns[0].Width := DBGrid10.Columns[0].Width * 2;\n"
               "  Log(TBCLIENTES.FieldByName('NOME').AsString + IntToStr(TBCLIENTES.Fields[0].Value));\n"
               "  TBCLIENTES.Refresh;\n  TBCLIENTES.Refresh();\n  EDT10_NOME.Text := EDT10_NOME.Text + 'd';\n"
               "  Log(EDT10_NOME.Text);\nend."
            << QStringList{"255", "itálico", "Maria42", "Refresh", "Refresh", "abcd"};
        QTest::newRow("colour constants")
            << "begin Log(IntToStr(clWindow) + ' ' + IntToStr(clInfoBk) + ' ' + IntToStr(clBlue) + ' ' + IntToStr(taCenter) + "
               "' ' + IntToStr(alTop)) end."
            << QStringList{"-16777211 -16777192 16711680 2 1"};
        // Host names reach the callback upper-cased and arguments arrive as text; the empty
        // DefaultExpression leaves nothing between the last comma and the parenthesis.
        QTest::newRow("host procedures get upper-cased names and typed arguments")
            << "begin EditButton; EditFocus('CLIENTES', 'NOME');\n"
               "CreateField('CLIENTES', 'DESCONTO', ftFloat, 0, '0'); CreateField('CLIENTES', 'OBS', ftString, 40, '') end."
            << QStringList{"EDITBUTTON()", "EDITFOCUS(CLIENTES,NOME)", "CREATEFIELD(CLIENTES,DESCONTO,6,0,0)",
                           "CREATEFIELD(CLIENTES,OBS,1,40,)"};
        QTest::newRow("messages") << "begin ShowMessage('Olá'); if MessageDlg('Apagar?', mtConfirmation, [mbYes, mbNo], 0) = mrYes then Log('sim') end."
                                  << QStringList{"msg -1 [2] Olá", "msg 3 [0,1] Apagar?", "sim"};
        // Date and Now depend on the clock, so the row only checks that Now lies within one day
        // after Date, and the shape of DateToStr: 10 characters with '/' as the third.
        QTest::newRow("dates") << "var d: TDateTime;\nbegin d := Date; if (Now >= d) and (Now - d < 1) then Log('hoje');\n"
                                  "Log(IntToStr(Length(DateToStr(d + 1)))); Log(Copy(DateToStr(d), 3, 1)) end."
                               << QStringList{"hoje", "10", "/"};
        // A Variant holding 3 converts into a Double (3 / 2 = 1,5), can then hold text for
        // concatenation, and compares equal to Null.
        QTest::newRow("variants and doubles")
            << "var v: Variant; x: Double;\nbegin v := 3; x := v; x := x / 2; v := 'a'; Log(FloatToStr(x) + v);\n"
               "v := Null; if v = Null then Log('nulo') end."
            << QStringList{"1,5a", "nulo"};
        // All three comment forms are skipped. VAR, BEGIN and END as well as LOG/inttostr and X/x
        // match regardless of case.
        QTest::newRow("comments and case-insensitive names")
            << "{ cabeçalho }\n// linha\nVAR X: integer; (* outro *)\nBEGIN x := 2; LOG(inttostr(X)) END."
            << QStringList{"2"};
        // Traced list: [b,a], then Add → [b,a,c], Insert(0) → [z,b,a,c], L[1] := 'B' → [z,B,a,c],
        // Delete(2) → [z,B,c]. IndexOf('b') finds 'B' at 1, so the match ignores case. Text ends
        // every line, the last included, with CRLF.
        QTest::newRow("string lists") << "var L: TStringList; i: Integer;\nbegin L := TStringList.Create;\n"
                                         "L.Text := 'b' + #13#10 + 'a'; L.Add('c'); L.Insert(0, 'z'); L[1] := 'B'; L.Delete(2);\n"
                                         "for i := 0 to L.Count - 1 do Log(L.Strings[i]);\n"
                                         "Log(IntToStr(L.IndexOf('b')) + ' ' + IntToStr(L.IndexOf('x'))); Log(L.Text); L.Clear;\n"
                                         "Log(IntToStr(L.Count)); L.Free end."
                                      << QStringList{"z", "B", "c", "1 -1", "z\r\nB\r\nc\r\n", "0"};
        QTest::newRow("text after the end is ignored") << "begin Log('a') end.\nlixo qualquer ;;" << QStringList{"a"};
        // With no main begin..end block, run executes nothing and the log stays empty.
        QTest::newRow("no main block") << "procedure P; begin Log('x') end;" << QStringList{};
    }

    void runs()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, log);
        Window w(script);
        try {
            // A compile or run error fails the row and shows the script's message.
            w.script.compile();
            w.script.run();
        } catch (const ScriptError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(w.log, log);
    }

    void compileErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        // Positions are line:column from 1. A missing ';' is reported at the token that follows
        // it, here begin at 2:1.
        QTest::newRow("missing semicolon") << "var i: Integer\nbegin end." << "2:1: ';' esperado";
        QTest::newRow("undeclared") << "begin\n  x := 1\nend." << "2:3: Identificador não declarado: 'x'";
        QTest::newRow("unknown procedure") << "begin Foo(1) end." << "1:7: Identificador não declarado: 'Foo'";
        QTest::newRow("unterminated text") << "begin\n Log('abc);\nend." << "2:6: Texto sem fim";
        QTest::newRow("unterminated comment") << "begin { sem fim\nend." << "1:7: Comentário sem fim";
        QTest::newRow("stray character") << "begin ? end." << "1:7: Caractere inesperado '?'";
        QTest::newRow("missing then") << "begin if True Log('a') end." << "1:15: 'then' esperado";
        QTest::newRow("wrong argument count") << "begin EditFocus('A') end." << "1:7: Número de parâmetros incorreto: EditFocus";
        QTest::newRow("var argument must be a variable")
            << "procedure P(var x: Integer); begin end;\nbegin P(1 + 2) end." << "2:9: Parâmetro var exige uma variável: x";
        QTest::newRow("constant is not assignable") << "const C = 1;\nbegin C := 2 end." << "2:7: Não é possível atribuir a esta expressão";
        QTest::newRow("duplicate") << "var a: Integer;\nvar a: String;\nbegin end." << "2:5: Declaração duplicada: a";
        QTest::newRow("expression expected") << "begin Log(1 + ) end." << "1:15: Expressão esperada";
        // The parentheses begin at column 20, so column 50 falls inside them; the nesting limit
        // stops the parse before the inner 1 is reached.
        QTest::newRow("nested too deep") << "begin Log(IntToStr(" + QString(80, '(') + "1" + QString(80, ')') + ")) end."
                                         << "1:50: Estrutura aninhada demais";
        QStringList terms(300, QStringLiteral("1"));
        // Terms start at column 12, so column 523 is the 256th '+'. A flat chain of binary
        // operators counts against the same nesting limit as parentheses.
        QTest::newRow("long chain of operators") << "var i: Integer;\nbegin i := " + terms.join('+') + " end." << "2:523: Estrutura aninhada demais";
        // Each link adds ".Font"; starting at column 21, column 1297 is the name after the 256th
        // dot.
        QTest::newRow("long member chain") << "begin Log(EDT10_NOME" + QString(300, '.').replace(".", ".Font") + ".Name) end."
                                           << "1:1297: Estrutura aninhada demais";
    }

    void compileErrors()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        Window w(script);
        QCOMPARE(errorOf([&] { w.script.compile(); }), error);
        // A failed compile must leave the script uncompiled.
        QVERIFY(!w.script.isCompiled());
    }

    void runtimeErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        // The column points at div, the operator that failed, not at the start of the statement.
        QTest::newRow("division by zero") << "var i: Integer;\nbegin\n  i := 0;\n  i := 5 div i\nend." << "4:10: Divisão por zero";
        QTest::newRow("unknown property") << "begin\n  EDT10_NOME.Caption := 'x'\nend." << "2:14: Propriedade desconhecida: TDBEdit.Caption";
        QTest::newRow("unknown method") << "begin TBCLIENTES.Apagar(1) end." << "1:18: Método desconhecido: TQuery.Apagar";
        QTest::newRow("host error keeps its text") << "begin Log(TBCLIENTES.FieldByName('X').AsString) end."
                                                   << "1:22: Campo 'X' não encontrado";
        QTest::newRow("object error") << "begin Log(EDT10_NOME.Broken) end." << "1:22: Falha do objeto";
        QTest::newRow("type mismatch") << "var i: Integer;\nbegin i := 'a' end." << "2:7: Tipos incompatíveis: String e Integer";
        QTest::newRow("operator mismatch") << "begin Log('a' + 1) end." << "1:15: Operador '+' não se aplica a String e Integer";
        QTest::newRow("index out of range") << "var s: String;\nbegin s := 'ab'; Log(s[3]) end." << "2:23: Índice fora dos limites: 3";
        QTest::newRow("nil object") << "var o: TObject;\nbegin o.Visible := True end." << "2:7: Objeto nulo: o";
        QTest::newRow("bad integer text") << "begin Log(IntToStr(StrToInt('12a'))) end." << "1:20: '12a' não é um valor inteiro válido";
        QTest::newRow("list index out of range") << "var L: TStringList;\nbegin L := TStringList.Create; L.Add('a'); Log(L[1]) end."
                                                 << "2:49: Índice de lista fora dos limites (1)";
        QTest::newRow("list delete out of range") << "var L: TStringList;\nbegin L := TStringList.Create; L.Delete(0) end."
                                                  << "2:34: Índice de lista fora dos limites (0)";
        // 9223372036854775807 is the largest 64-bit signed value, so Integer holds 64 bits here,
        // and adding 1 is reported instead of wrapping.
        QTest::newRow("integer overflow") << "var i: Integer;\nbegin i := 9223372036854775807; i := i + 1 end." << "2:40: Estouro de inteiro";
        // A non-Boolean condition is reported with the same type-mismatch message as an
        // assignment.
        QTest::newRow("condition must be Boolean") << "begin if 1 then Log('x') end." << "1:10: Tipos incompatíveis: Integer e Boolean";
    }

    void runtimeErrors()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        Window w(script);
        // Every row compiles cleanly; the error appears only when run evaluates the faulty part.
        w.script.compile();
        QCOMPARE(errorOf([&] { w.script.run(); }), error);
    }

    void eventsRunAfterTheMainBlock()
    {
        // EditExit is assigned without @ and EditKeyPress with @; both forms must register a
        // handler. EditKeyPress upper-cases letters, turns Enter (#13) into #0, and counts every
        // press in the global presses.
        Window w("var presses: Integer;\n"
                 "procedure EditExit(Sender: TObject);\nbegin Log('saiu ' + Sender.Text); EditFocus('CLIENTES', 'NOME') end;\n"
                 "procedure EditKeyPress(Sender: TObject; var Key: Char);\n"
                 "begin presses := presses + 1; if Key in ['a'..'z'] then Key := UpperCase(Key)[1] else if Key = #13 then Key := #0 end;\n"
                 "procedure AfterLocate;\nbegin Log('localizado ' + IntToStr(presses)) end;\n"
                 "begin EDT10_NOME.OnExit := EditExit; EDT10_NOME.OnKeyPress := @EditKeyPress; Log('fim do main') end.");
        w.script.compile();
        w.script.run();
        // Assigning events runs no handlers, so only the main block's line is logged.
        QCOMPARE(w.log, QStringList{"fim do main"});
        QVERIFY(w.edit->events.contains("ONEXIT"));
        QCOMPARE(w.edit->events["ONKEYPRESS"]->procedureName(), QStringLiteral("EditKeyPress"));

        QList<ScriptValue> exitArgs{ScriptValue::fromObject(w.edit)};
        // Firing passes the host's argument list, with the edit as Sender, whose Text is abc.
        QVERIFY(w.edit->fire("ONEXIT", exitArgs));
        QList<ScriptValue> key{ScriptValue::fromObject(w.edit), ScriptValue::fromChar('q')};
        QVERIFY(w.edit->fire("ONKEYPRESS", key));
        // Key is a var parameter, so the handler's assignment is written back into key[1]: q
        // becomes Q, #13 becomes #0, and 5 is left unchanged.
        QCOMPARE(key[1].toChar(), QChar('Q'));
        key[1] = ScriptValue::fromChar('\r');
        w.edit->fire("ONKEYPRESS", key);
        QCOMPARE(key[1].toChar(), QChar(0));
        key[1] = ScriptValue::fromChar('5');
        w.edit->fire("ONKEYPRESS", key);
        QCOMPARE(key[1].toChar(), QChar('5'));

        // Procedure lookup ignores case.
        QVERIFY(w.script.hasProcedure("afterlocate"));
        QVERIFY(!w.script.hasProcedure("BeforeLocate"));
        // presses is 3 after the three key events, so the global survived between entries from the
        // host.
        w.script.call("AfterLocate");
        QCOMPARE(w.log, (QStringList{"fim do main", "saiu abc", "EDITFOCUS(CLIENTES,NOME)", "localizado 3"}));
    }

    void handlersDieWithTheScript()
    {
        // edit is created outside the block so it outlives the FormScript and still holds the
        // handler after the script is destroyed.
        auto edit = std::make_shared<FakeScriptObject>("TEdit");
        {
            FormScript script;
            script.addObject("Edit1", edit);
            script.setLines({"procedure Click(Sender: TObject); begin Sender.Tag := 1 end;",
                             "begin Edit1.OnClick := Click end."});
            script.compile();
            script.run();
            QVERIFY(edit->events["ONCLICK"]->isAlive());
        }
        // Once the script is destroyed, the stored handler reports itself dead.
        QVERIFY(!edit->events["ONCLICK"]->isAlive());
        QList<ScriptValue> args{ScriptValue::fromObject(edit)};
        QVERIFY(edit->fire("ONCLICK", args));  // does nothing, reaches nothing
    }

    void eachWindowHasItsOwnContext()
    {
        // Both windows compile before either runs, and they run in the opposite order. Each run
        // must write only its own edit's TEXT.
        Window a("begin EDT10_NOME.Text := 'janela A' end.");
        Window b("begin EDT10_NOME.Text := 'janela B' end.");
        a.script.compile();
        b.script.compile();
        b.script.run();
        a.script.run();
        QCOMPARE(a.edit->properties["TEXT"].toString(), QStringLiteral("janela A"));
        QCOMPARE(b.edit->properties["TEXT"].toString(), QStringLiteral("janela B"));
    }

    // A row with milliseconds 0 selects the time test; its steps and error columns are then
    // unused.
    void budgetsStopRunawayScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("steps");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QString>("error");
        // Column 21 is the empty statement inside the loop, the step at which the budget ran out.
        QTest::newRow("endless while") << "begin while True do ; end." << qint64(100000) << 60000
                                       << "1:21: O script foi interrompido: excedeu o limite de 100000 passos.";
        // A budget error passes through try..except: 'preso' is never logged, and the test's
        // empty-log check confirms it.
        QTest::newRow("except does not catch it")
            << "begin\n  repeat\n    try\n      while True do ;\n    except\n      Log('preso')\n    end\n  until False\nend."
            << qint64(50000) << 60000 << "4:21: O script foi interrompido: excedeu o limite de 50000 passos.";
        QTest::newRow("time") << "var i: Integer;\nbegin while True do i := 0 end." << qint64(1) << 0 << "";
        // The steps allowed here are plenty; the message names 200 nested calls, the depth limit a
        // default Budget carries.
        QTest::newRow("endless recursion") << "procedure R; begin R end;\nbegin R end." << qint64(100000) << 60000
                                           << "1:20: O script foi interrompido: excedeu o limite de 200 chamadas aninhadas.";
    }

    void budgetsStopRunawayScripts()
    {
        QFETCH(QString, script);
        QFETCH(qint64, steps);
        QFETCH(int, milliseconds);
        QFETCH(QString, error);
        Window w(script);
        FormScript::Budget budget;
        // The time row sets a step cap it cannot reach, so only the 50 ms limit can stop the loop.
        // The message is matched by its ending because the position part is not fixed.
        if (milliseconds == 0) {
            budget.maxMilliseconds = 50;
            budget.maxSteps = std::numeric_limits<qint64>::max() / 2;
        } else {
            budget.maxSteps = steps;
            budget.maxMilliseconds = milliseconds;
        }
        w.script.setBudget(budget);
        w.script.compile();
        // kind starts as Runtime so that a run that ends without throwing fails the Budget
        // comparison.
        ScriptError::Kind kind = ScriptError::Kind::Runtime;
        QString message;
        try {
            w.script.run();
        } catch (const ScriptError &e) {
            kind = e.kind();
            message = e.message();
        }
        QCOMPARE(kind, ScriptError::Kind::Budget);
        if (milliseconds == 0)
            QVERIFY2(message.endsWith(QStringLiteral("O script foi interrompido: excedeu o tempo limite de 50 ms.")),
                     qPrintable(message));
        else
            QCOMPARE(message, error);
        QVERIFY(w.log.isEmpty());
    }

    void deepRecursionStopsBeforeTheStackEnds()
    {
        // Each level wraps the recursive call in 28 parentheses. With maxCallDepth raised to a
        // million, the run must still stop with its own "too many nested calls" error at F (column
        // 45) instead of exhausting the stack.
        Window w("function F(n: Integer): Integer;\nbegin Result := " + QString(28, '(') + "F(n + 1)" + QString(28, ')')
                 + " end;\nbegin F(0) end.");
        FormScript::Budget budget;
        budget.maxCallDepth = 1000000;
        w.script.setBudget(budget);
        w.script.compile();
        QCOMPARE(errorOf([&] { w.script.run(); }), QStringLiteral("2:45: O script foi interrompido: chamadas aninhadas demais."));
    }

    void budgetIsPerEntry()
    {
        // One Work takes 600 loop iterations, within the 1000 steps given to each entry; the
        // global n keeps accumulating across entries.
        Window w("var n: Integer;\nprocedure Work; var i: Integer; begin for i := 1 to 600 do n := n + 1 end;\n"
                 "function Count: Integer; begin Result := n end;\n"
                 "begin Work end.");
        FormScript::Budget budget;
        budget.maxSteps = 1000;
        w.script.setBudget(budget);
        w.script.compile();
        w.script.run();
        // Each call from the host gets the whole budget again: the three
        // runs of Work (1800 steps and more together) all finish.
        w.script.call("Work");
        w.script.call("Work");
        // Three runs of Work, each adding 600, leave n at 1800, which Count returns.
        QCOMPARE(w.script.call("Count").toInt(), 1800);
    }

    void hostHeadersAreParsed_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("error");
        // Errors in a host header carry positions inside the header text itself: column 11 is
        // where the name should be, and column 14 is begin after the complete header.
        QTest::newRow("no name") << "procedure (A: String)" << "1:11: Identificador esperado";
        QTest::newRow("unclosed") << "procedure P(A: String" << "1:22: ')' esperado";
        QTest::newRow("function without result") << "function F(A: String)" << "1:22: ':' esperado";
        QTest::newRow("trailing text") << "procedure P; begin" << "1:14: Fim do script esperado";
    }

    void hostHeadersAreParsed()
    {
        QFETCH(QString, header);
        QFETCH(QString, error);
        FormScript script;
        QCOMPARE(errorOf([&] { script.addHostProcedure(header); }), error);
    }

    void callByNameWritesVarArguments()
    {
        Window w("function Soma(a, b: Integer; var total: Integer): String;\nbegin total := a + b; Result := 'ok' end;\nbegin end.");
        w.script.compile();
        w.script.run();
        QList<ScriptValue> args{ScriptValue::fromInt(2), ScriptValue::fromInt(3), ScriptValue::fromInt(0)};
        // The name matches regardless of case. The function result comes back as the return value,
        // and the var total is written into args[2] (2 + 3 = 5).
        QCOMPARE(w.script.call("SOMA", args).toString(), QStringLiteral("ok"));
        QCOMPARE(args[2].toInt(), 5);
        // Calling an undeclared name raises a ScriptError at 1:1.
        QCOMPARE(errorOf([&] { w.script.call("Falta"); }), QStringLiteral("1:1: Procedimento não declarado: 'Falta'"));
    }
};

// Runs the tests with a non-GUI application object, since only fake host objects are used.
QTEST_GUILESS_MAIN(TestFormScript)
#include "tst_formscript.moc"
