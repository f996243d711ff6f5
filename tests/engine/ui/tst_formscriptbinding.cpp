// The form script on a real form window offscreen: when it runs, what
// stops the window from opening, what it reaches by generated names, the
// handlers it attaches (run after the main block), and the window's
// services EditButton, EditFocus and CreateField.

#include "FormWindowEnv.h"

#include "dialogs/ErrorReporter.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "engine/script/ScriptError.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/FormScriptBinding.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "SampleBusiness.h"

// Runs form scripts on real, offscreen form windows under QtTest. Each slot writes a Pascal script
// into a form's dictionary row, opens the window and checks what the script left on controls,
// menus, datasets and the edit index. Handlers the script attached are then driven from outside:
// by clicking, triggering a menu action, typing or reopening a dataset. Env, a FormWindowEnv,
// supplies the session, stores the scripts and counts unfinished execution-log rows. Each slot
// starts from its own TEST_INSTALLATION, and cleanup clears the error-reporter handler after every
// slot.
class TestFormScriptBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: every slot runs once per backend row that TestInstallation adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Resets the ErrorReporter handler after each slot, so a handler set while one slot ran cannot
    // receive the next slot's reports.
    void cleanup() { ErrorReporter::setHandler({}); }
    void shortScriptIsNotRun_data();
    void shortScriptIsNotRun();
    void failingScriptLeavesNoWindow_data();
    void failingScriptLeavesNoWindow();
    void mainBlockReachesGeneratedNames_data();
    void mainBlockReachesGeneratedNames();
    void menusAndTheEditIndexFromHandlers();
    void handlersRunAfterTheMainBlock();
    void keyPressWritesTheKeyBack();
    void createFieldOnTwoViews();
    void afterLocateByName();
};

namespace {

struct Env : FormWindowEnv
{
    using FormWindowEnv::FormWindowEnv;

    // Stores text as the script of form by updating the PASCAL column of its FORMULARIOS row
    // through the dictionary connection; the slots call it before opening the window that reads
    // it.
    void setScript(const QString &form, const QString &text)
    {
        session.dicionario->execute(QStringLiteral("UPDATE FORMULARIOS SET PASCAL = :P WHERE FORMULARIO = :F"),
                                    {{QStringLiteral("P"), text}, {QStringLiteral("F"), form}});
    }

    int openExecutions()
    {
        // Flushes first so entries still held by the session's log reach the table; only then does
        // the count reflect every execution started so far.
        session.executionLog.flush();
        // Counts executions with no FIM, that is started but never ended; zero means every logged
        // execution was closed.
        return session.dados
            ->selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES WHERE FIM IS NULL"))
            .toInt();
    }
};

QString labelText(TFExecute &w, const char *name)
{
    // The named control must be a QLabel, looked up through TFExecute::control.
    return qobject_cast<QLabel *>(w.control(QLatin1String(name)))->text();
}

} // namespace

void TestFormScriptBinding::shortScriptIsNotRun_data()
{
    // Each row is a script the binding must not start, so nothing of it runs and no procedure
    // becomes callable.
    QTest::addColumn<QString>("script");
    QTest::newRow("none") << QString();
    QTest::newRow("an empty main block") << QStringLiteral("begin\nend.");
    // Not compiled either: its fault never shows.
    QTest::newRow("two faulty lines") << QStringLiteral("begin ?\nend.\n");
}

void TestFormScriptBinding::shortScriptIsNotRun()
{
    QFETCH(QString, script);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setScript(QStringLiteral("PEDIDOS"), script);
    auto w = env.open();
    QVERIFY(!w->scriptBinding()->isRunning());
    // After a script has run, ListBox1 holds one line per edit, so a count of zero shows the
    // binding never ran.
    QCOMPARE(w->ListBox1->count(), 0);
    // With no running script, no procedure can be called, so a name the script never declared
    // still reports false.
    QVERIFY(!w->callScriptProcedure(QStringLiteral("AfterLocate")));
    QVERIFY(w->close());
}

void TestFormScriptBinding::failingScriptLeavesNoWindow_data()
{
    QTest::addColumn<QString>("script");
    // An empty message only asks that some UserError be thrown; its text is then not compared.
    QTest::addColumn<QString>("message");
    QTest::newRow("compile error") << QStringLiteral("begin\n  x := 1\nend.")
                                   << QStringLiteral("2:3: Identificador não declarado: 'x'");
    // "div" starts at column 10 of "  i := 5 div i", so the division itself, not the assignment,
    // is reported as 4:10.
    QTest::newRow("run-time error in the main block")
        << QStringLiteral("var i: Integer;\nbegin\n  i := 0;\n  i := 5 div i\nend.") << QStringLiteral("4:10: Divisão por zero");
    // EDT10_CLIENTE fills columns 3 to 15, so Caption starts at column 17.
    QTest::newRow("a property the control lacks")
        << QStringLiteral("begin\n  EDT10_CLIENTE.Caption := 'x'\nend.")
        << QStringLiteral("2:17: Propriedade desconhecida: TDBEdit.Caption");
    QTest::newRow("a list index out of range")
        << QStringLiteral("var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L[0] := 'x'\nend.")
        << QStringLiteral("4:4: Índice de lista fora dos limites (0)");
    // Both menu rows point at the Add call: column 10 of "  Funes1.Add(...)" and column 5 of "
    // B.Add(A)", the second Add closing the cycle A in B in A.
    QTest::newRow("a menu entry inside itself")
        << QStringLiteral("begin\n  Funes1.Add(Funes1.Items);\nend.")
        << QStringLiteral("2:10: Um item de menu não pode ficar dentro de si mesmo...");
    QTest::newRow("menus in a cycle")
        << QStringLiteral("var A, B: TMenuItem;\nbegin\n  A := TMenuItem.Create(FORM_PEDIDOS); B := TMenuItem.Create(FORM_PEDIDOS);\n"
                          "  A.Add(B);\n  B.Add(A)\nend.")
        << QStringLiteral("5:5: Um item de menu não pode ficar dentro de si mesmo...");
    // The column is missing: the dataset fails when it opens again.
    QTest::newRow("CreateField of a missing column")
        << QStringLiteral("begin\n  CreateField('PEDIDOS', 'NAO_EXISTE', ftString, 10, '')\nend.") << QString();
}

void TestFormScriptBinding::failingScriptLeavesNoWindow()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setScript(QStringLiteral("PEDIDOS"), script);
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("PEDIDOS");
    QString thrown;
    try {
        // If create throws nothing, the window is deleted at once and thrown stays empty, which
        // fails the check below.
        delete TFExecute::create(env.session, o);
    } catch (const UserError &e) {
        thrown = e.message();
    }
    QVERIFY(!thrown.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(thrown, message);
    // No TFExecute survives anywhere in the application once the failing script has thrown.
    for (QWidget *w : QApplication::allWidgets())
        QVERIFY(!qobject_cast<TFExecute *>(w));
    // The failed open leaves no execution-log row without an end.
    QCOMPARE(env.openExecutions(), 0);
}

void TestFormScriptBinding::mainBlockReachesGeneratedNames_data()
{
    // One statement of the main block, and what it leaves on a control
    // (read through the property facade; the form's caption is its title).
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // The statement is decoded as UTF-8 because rows such as the grid column title carry non-ASCII
    // text.
    const auto row = [](const char *tag, const char *statement, const char *control, const char *property,
                        const QVariant &expected) {
        QTest::newRow(tag) << QString::fromUtf8(statement) << QString::fromLatin1(control)
                           << QString::fromLatin1(property) << expected;
    };
    row("form and dataset", "FORM_PEDIDOS.Caption := 'Pedidos (' + TBPEDIDOS.Name + ')'", "FORM_PEDIDOS", "Caption",
        QStringLiteral("Pedidos (TBPEDIDOS)"));
    row("hint", "EDT10_CLIENTE.Hint := 'Quem compra'", "EDT10_CLIENTE", "Hint", QStringLiteral("Quem compra"));
    row("system colour", "EDT10_CLIENTE.Color := clInfoBk", "EDT10_CLIENTE", "Color", qint32(0xFF000018));
    row("font style", "LBL10_CLIENTE.Font.Style := [fsBold]", "LBL10_CLIENTE", "Font.Style",
        QStringList{QStringLiteral("fsBold")});
    row("grid column count", "LBL10_DATA.Caption := IntToStr(DBGrid20.Columns.Count) + ' colunas'", "LBL10_DATA",
        "Caption", QStringLiteral("5 colunas"));
    row("grid column title", "DBGrid20.Columns[0].Title.Caption := 'Nº'", "DBGrid20", "Columns[0].Title.Caption",
        QStringLiteral("Nº"));
    row("grid column hidden", "DBGrid20.Columns[1].Visible := False", "DBGrid20", "Columns[1].Visible", false);
    row("data source's dataset", "BTN10_CLIENTE.Visible := not DSPEDIDOS.DataSet.Active", "BTN10_CLIENTE", "Visible",
        false);
    row("field", "LBL10_TOTAL.Caption := FDPEDIDOS_TOTAL.DisplayLabel", "LBL10_TOTAL", "Caption", QStringLiteral("Total"));
    row("dataset state", "if TBPEDIDOS.State = dsBrowse then BTN10_CLIENTE.Hint := 'navegando'", "BTN10_CLIENTE",
        "Hint", QStringLiteral("navegando"));
    // Traced: Add gives [um], Insert gives [zero, um], the assignment gives [zero, UM]; then count
    // 2, zero, UM, IndexOf('um') finds 1 regardless of case, and ItemIndex -1 with nothing
    // selected, giving 2zeroUM1-1.
    row("list box items",
        "ListBox1.Items.Add('um'); ListBox1.Items.Insert(0, 'zero'); ListBox1.Items[1] := 'UM';\n"
        "  LBL10_DATA.Caption := IntToStr(ListBox1.Items.Count) + ListBox1.Items[0] + ListBox1.Items.Strings[1]\n"
        "    + IntToStr(ListBox1.Items.IndexOf('um')) + IntToStr(ListBox1.ItemIndex)",
        "LBL10_DATA", "Caption", QStringLiteral("2zeroUM1-1"));
    // Traced: [b, a], Delete(0) leaves [a], appending to Text gives [a, c]; count 2, a, c, and
    // IndexOf('C') is 1 regardless of case, giving 2ac1.
    row("string list",
        "L := TStringList.Create; L.Add('b'); L.Add('a'); L.Delete(0); L.Text := L.Text + 'c';\n"
        "  LBL10_DATA.Caption := IntToStr(L.Count) + L[0] + L.Strings[1] + IntToStr(L.IndexOf('C')); L.Free",
        "LBL10_DATA", "Caption", QStringLiteral("2ac1"));
    // Items.Find looks the entry up by its caption.
    row("menu entries", "LBL10_DATA.Caption := PopupMenu1.Items[0].Caption + '/' + Funes1.Name + '/' + PopupMenu1.Items.Find('Sair').Caption",
        "LBL10_DATA", "Caption", QStringLiteral("Operações/Funes1/Sair"));
}

void TestFormScriptBinding::mainBlockReachesGeneratedNames()
{
    QFETCH(QString, statement);
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The statement is wrapped in a main block that declares L for the string-list row.
    env.setScript(QStringLiteral("PEDIDOS"),
                  QStringLiteral("var L: TStringList;\nbegin\n  %1\nend.").arg(statement));
    auto w = env.open();
    // Anything the ErrorReporter received is printed when the check fails.
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    if (control == QLatin1String("FORM_PEDIDOS")) {
        // The form's caption is checked through the window title rather than the facade.
        QCOMPARE(w->windowTitle(), expected.toString());
    } else {
        compareFacadeValue(w->control(control), property, expected);
        // A failed comparison inside compareFacadeValue only returns from that helper, so the slot
        // must stop here itself.
        if (QTest::currentTestFailed())
            return;
    }
    // The edit index is filled once the script has run, whatever the
    // script did to the list box; each line carries its edit.
    QCOMPARE(w->scriptBinding()->editIndex(),
             (QStringList{QStringLiteral("PEDIDOS.PEDIDO"), QStringLiteral("PEDIDOS.CLIENTE"), QStringLiteral("PEDIDOS.DATA"),
                          QStringLiteral("PEDIDOS.TOTAL")}));
    QCOMPARE(w->ListBox1->count(), 4);
    QCOMPARE(w->ListBox1->item(1)->data(Qt::UserRole).toString(), QStringLiteral("EDT10_CLIENTE"));
    QVERIFY(w->close());
}

void TestFormScriptBinding::menusAndTheEditIndexFromHandlers()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setScript(QStringLiteral("PEDIDOS"),
                  QStringLiteral("var Novo: TMenuItem;\n"
                                 "procedure Escolheu(Sender: TObject);\n"
                                 "begin\n"
                                 "  LBL10_CLIENTE.Caption := Sender.Caption + ' ' + IntToStr(ListBox1.Items.Count)\n"
                                 "    + ' ' + ListBox1.Items.Objects[1].Name;\n"
                                 "  ListBox1.Items.Objects[3].SetFocus\n"
                                 "end;\n"
                                 "begin\n"
                                 "  Novo := TMenuItem.Create(FORM_PEDIDOS);\n"
                                 "  Novo.Caption := 'Recalcular';\n"
                                 "  Novo.OnClick := Escolheu;\n"
                                 "  PopupMenu1.Items.Insert(0, Novo);\n"
                                 "  PopupMenu1.Items.Find('Sair').Visible := False;\n"
                                 "  Funes1.Enabled := False\n"
                                 "end."));
    auto w = env.open();
    // The window must be exposed and active before focus set by the handler can be observed.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Insert(0, Novo) makes the script's entry the first action of PopupMenu1.
    QAction *added = w->PopupMenu1->actions().value(0);
    QVERIFY(added);
    QCOMPARE(added->text(), QStringLiteral("Recalcular"));
    QVERIFY(!w->Funes1->menuAction()->isEnabled());
    for (QAction *a : w->PopupMenu1->actions()) {
        if (a->text() == QLatin1String("Sair"))
            QVERIFY(!a->isVisible());
    }
    added->trigger();
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    QCOMPARE(labelText(*w, "LBL10_CLIENTE"), QStringLiteral("Recalcular 4 EDT10_CLIENTE"));
    QVERIFY(w->control(QStringLiteral("EDT10_TOTAL"))->hasFocus());
    QVERIFY(w->close());
    // Closed: the entry's handler is gone with the script.
    added->trigger();
    // The label still holds the text from before close, showing the trigger ran nothing.
    QCOMPARE(labelText(*w, "LBL10_CLIENTE"), QStringLiteral("Recalcular 4 EDT10_CLIENTE"));
}

void TestFormScriptBinding::handlersRunAfterTheMainBlock()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setScript(QStringLiteral("PEDIDOS"),
                  QStringLiteral("var cliques: Integer;\n"
                                 "procedure Clicou(Sender: TObject);\n"
                                 "begin\n"
                                 "  cliques := cliques + 1;\n"
                                 "  LBL10_CLIENTE.Caption := Sender.Name + ' ' + IntToStr(cliques);\n"
                                 "  EditButton;\n"
                                 "  EditFocus('PEDIDOS', 'TOTAL')\n"
                                 "end;\n"
                                 "procedure Rolou(DataSet: TObject);\n"
                                 "begin LBL10_DATA.Caption := 'rolou ' + DataSet.Name end;\n"
                                 "begin\n"
                                 "  BTN10_CLIENTE.OnClick := Clicou;\n"
                                 "  TBPEDIDOS.AfterScroll := Rolou;\n"
                                 "  EditFocus('PEDIDOS', 'TOTAL');\n"
                                 "  LBL10_CLIENTE.Caption := 'main'\n"
                                 "end."));
    auto w = env.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QWidget *total = w->control(QStringLiteral("EDT10_TOTAL"));
    // From the main block EditFocus finds nothing: the index is not there yet.
    QVERIFY(!total->hasFocus());
    QCOMPARE(labelText(*w, "LBL10_CLIENTE"), QStringLiteral("main"));

    // EditButton runs the window's edit command, the one its toolbar's
    // "Alterar" runs.
    QVERIFY(w->recordCommands().edit);
    int edits = 0;
    // Replaces the edit command with a counter so each EditButton call can be counted.
    w->recordCommands().edit = [&edits] { ++edits; };
    auto *button = qobject_cast<QToolButton *>(w->control(QStringLiteral("BTN10_CLIENTE")));
    // Clicou runs: cliques goes from 0 to 1, EditButton bumps edits, and EditFocus now finds TOTAL
    // because the index is filled once the main block has run.
    button->click();
    QCOMPARE(labelText(*w, "LBL10_CLIENTE"), QStringLiteral("BTN10_CLIENTE 1"));
    QCOMPARE(edits, 1);
    QVERIFY(total->hasFocus());
    // cliques is a script global, so its value carries from one click to the next and the second
    // click shows 2.
    button->click();
    QCOMPARE(labelText(*w, "LBL10_CLIENTE"), QStringLiteral("BTN10_CLIENTE 2"));
    QCOMPARE(edits, 2);

    Dataset &orders = w->session().model().masterDataSet();
    // Closing and reopening the master dataset fires AfterScroll, running Rolou with the dataset
    // whose name is TBPEDIDOS.
    orders.close();
    orders.open();
    QCOMPARE(labelText(*w, "LBL10_DATA"), QStringLiteral("rolou TBPEDIDOS"));

    // Once the window is closed its handlers are gone with its script.
    QVERIFY(w->close());
    // Closing drops the script binding altogether.
    QVERIFY(!w->scriptBinding());
    QVERIFY(env.reported.isEmpty());
}

void TestFormScriptBinding::keyPressWritesTheKeyBack()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setScript(QStringLiteral("CLIENTES"),
                  QStringLiteral("procedure Tecla(Sender: TObject; var Key: Char);\n"
                                 "begin if Key in ['a'..'z'] then Key := UpperCase(Key)[1] else if Key = '5' then Key := #0 end;\n"
                                 "begin EDT10_NOME.OnKeyPress := Tecla end."));
    auto w = env.open(QStringLiteral("CLIENTES"));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *name = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_NOME")));
    // The field must have focus so the key clicks reach it and fire OnKeyPress.
    name->setFocus();
    name->clear();
    // Key is a var parameter, so the handler's change is written back: 'a' becomes 'A', '5'
    // becomes #0 and is dropped, 'b' becomes 'B', leaving AB.
    QTest::keyClicks(name, QStringLiteral("a5b"));
    QCOMPARE(name->text(), QStringLiteral("AB"));
    QVERIFY(w->close());
}

void TestFormScriptBinding::createFieldOnTwoViews()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Two views of the orders, neither listing TOTAL.
    FormDef twice;
    twice.formulario = QStringLiteral("PEDIDOS_DUAS");
    twice.descricao = QStringLiteral("Pedidos em duas visões");
    twice.numid = 200100;
    for (const FormDef &f : SampleBusiness::forms()) {
        if (f.formulario != QLatin1String("PEDIDOS"))
            continue;
        ViewDef master = f.views[0];
        master.tipo = 1;
        // TOTAL is removed from the view so that CreateField has to add it.
        master.fields.removeIf([](const ViewFieldDef &vf) { return vf.field.campo == QLatin1String("TOTAL"); });
        ViewDef grid = master;
        grid.ordem = 20;
        twice.views << master << grid;
    }
    // CreateField is called once for a float TOTAL and once for a boolean OBS.
    twice.pascal = QStringLiteral("begin\n"
                                  "  CreateField('PEDIDOS', 'TOTAL', ftFloat, 0, '0');\n"
                                  "  CreateField('PEDIDOS', 'OBS', ftBoolean, 0, '');\n"
                                  "end.");
    // Writes the new form, views and script into the dictionary so open finds them under
    // PEDIDOS_DUAS.
    DictionaryRows::writeForm(*env.session.dicionario, twice);
    auto w = env.open(QStringLiteral("PEDIDOS_DUAS"));
    const FormModel &model = w->session().model();
    // One dataset per view, and each must gain the field.
    QCOMPARE(model.dataSetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        Dataset &ds = model.dataSet(i);
        QVERIFY(ds.isActive());
        Field *total = ds.findField(QStringLiteral("TOTAL"));
        QVERIFY(total);
        QCOMPARE(total->kind(), FieldKind::Number);
        // An empty componentName means the created field has no control of its own.
        QVERIFY(total->definition().componentName.isEmpty());
        // Other field types add nothing.
        QVERIFY(!ds.findField(QStringLiteral("OBS")));
    }
    // The new field reads the column.
    Dataset &master = model.dataSet(0);
    master.first();
    // The first record's TOTAL column reads back as 10 through the field CreateField added.
    QCOMPARE(master.fieldByName(QStringLiteral("TOTAL")).asInteger(), 10);
    QVERIFY(w->close());
}

void TestFormScriptBinding::afterLocateByName()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setScript(QStringLiteral("PEDIDOS"),
                  QStringLiteral("procedure AfterLocate;\n"
                                 "begin LBL10_CLIENTE.Caption := 'localizado em ' + FORM_PEDIDOS.Caption end;\n"
                                 "begin end."));
    auto w = env.open();
    // True because the script declares AfterLocate; the form's caption it reads is "Pedidos de
    // Venda".
    QVERIFY(w->callScriptProcedure(QStringLiteral("AfterLocate")));
    QCOMPARE(labelText(*w, "LBL10_CLIENTE"), QStringLiteral("localizado em Pedidos de Venda"));
    // False for a name the script does not declare; this is not an error.
    QVERIFY(!w->callScriptProcedure(QStringLiteral("BeforeLocate")));
    QVERIFY(w->close());
}

// Generates main, which creates the QApplication and runs every slot.
QTEST_MAIN(TestFormScriptBinding)
#include "tst_formscriptbinding.moc"
