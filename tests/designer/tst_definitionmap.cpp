// The definition map of a form as buttons (names, captions, hints, order,
// geometry and what each opens), and the plain writes of its editors.

#include "ChildWindowShell.h"
#include "SampleSession.h"
#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/DefinitionMap.h"
#include "designer/MapRuleStore.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/TFEditor_Campos.h"
#include "designer/ui/TFEditor_SQL.h"
#include "designer/ui/TFFMExpress.h"
#include "designer/ui/TFLookup.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <QTest>

// Each slot runs once per backend row that initTestCase_data adds. The window slots build their
// own session through mapSession and skip when it gives none.
class TestDefinitionMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void buttonsOfAForm_data();
    void buttonsOfAForm();
    void unknownForm();
    void editorWritesItsColumnAlone_data();
    void editorWritesItsColumnAlone();
    void lookupChoice();
    // Runs after every slot and clears the handler, because mapWindowEditsRules installs one that
    // captures its local messages list by reference.
    void cleanup() { ErrorReporter::setHandler({}); }
    void mapWindowEditsRules();
    void mapWindowNeedsTheRight();
};

namespace {

// PEDIDOS_M with final rules, two integrations, a total, a lookup and a
// field with both a validation and a calculation; ITENS_M with a routine;
// T_PLAIN with no rule. Forms: F_VAZIO (no views), F_PLAIN (T_PLAIN),
// F_PEDIDO (PEDIDOS_M, ITENS_M).
void writeMapDefinitions(Connection &d)
{
    // CLIENTE starts as a lookup of CLIENTES_M with TIPO_LOOKUP 2; lookupChoice and the lookup
    // window later check that choosing a table leaves the type at 1.
    FieldDef cliente = DictionaryRows::field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), QStringLiteral("N"), 10, 0);
    cliente.lookup = QStringLiteral("CLIENTES_M");
    cliente.tipoLookup = 2;
    FieldDef total = DictionaryRows::field(QStringLiteral("TOTAL"), QStringLiteral("Total"), QStringLiteral("N"), 15, 2);
    total.sqlValidacao = QStringLiteral("SELECT 1 WHERE :TOTAL > 0");
    total.sqlCalculo = QStringLiteral("SELECT 2");
    // A routine made only of blanks and a line break: the expected F_PEDIDO buttons hold no ROTINA
    // button for TOTAL, so a rule of whitespace alone gives no button.
    total.sqlRotina = QStringLiteral("  \r\n ");
    TableDef pedidos = DictionaryRows::table(QStringLiteral("PEDIDOS_M"), QStringLiteral("Pedidos"), 0,
                                             {DictionaryRows::field(QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), QStringLiteral("+"), 10),
                                              cliente, total});
    pedidos.sqlGravacaoFinal = QStringLiteral("UPDATE X SET Y = 1");
    pedidos.sqlValidacaoFinal = QStringLiteral("SELECT 1");
    // A restrictive rule of three blanks also gives no button, yet the TR row of
    // editorWritesItsColumnAlone reads it back verbatim as "   ".
    pedidos.sqlRestritiva = QStringLiteral("   ");
    DictionaryRows::writeTable(d, pedidos);
    FieldDef qtd = DictionaryRows::field(QStringLiteral("QTD"), QStringLiteral("Quantidade"), QStringLiteral("N"), 10, 0);
    qtd.sqlRotina = QStringLiteral("SELECT 3");
    DictionaryRows::writeTable(d, DictionaryRows::table(QStringLiteral("ITENS_M"), QStringLiteral("Itens"), 0, {qtd}));
    DictionaryRows::writeTable(d, DictionaryRows::table(QStringLiteral("T_PLAIN"), QStringLiteral("Simples"), 0,
                                                        {DictionaryRows::field(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), 10)}));
    DictionaryRows::writeTable(d, DictionaryRows::table(QStringLiteral("CLIENTES_M"), QStringLiteral("Clientes"), 0,
                                                        {DictionaryRows::field(QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("A"), 10)}));
    // The two updates name integration types 5 and 6, and those names become the button captions.
    // Order 10 is type 6, so FINANCEIRO comes before ESTOQUE, order 20: buttons follow ORDEM, not
    // the order of the inserts.
    for (const char *sql : {"UPDATE TIPOS_INTEGRACOES SET TABELA = 'ESTOQUE' WHERE TIPO = 5",
                            "UPDATE TIPOS_INTEGRACOES SET TABELA = 'FINANCEIRO' WHERE TIPO = 6",
                            "INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL, COMPLEMENTO) "
                            "VALUES ('PEDIDOS_M', 20, 5, 'SELECT 5', 'C5')",
                            "INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL, COMPLEMENTO) "
                            "VALUES ('PEDIDOS_M', 10, 6, 'SELECT 6', 'C6')",
                            "INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS_M', 10, 'TOTAL')"})
        d.execute(QString::fromLatin1(sql));

    // Builds a form whose views get ORDEM 10, 20, … in list order; an empty list gives a form with
    // no views, as F_VAZIO needs.
    auto form = [](const QString &code, const QString &description, QList<std::pair<QString, QString>> views) {
        FormDef f;
        f.formulario = code;
        f.descricao = description;
        int order = 0;
        for (const auto &[table, text] : views) {
            ViewDef v;
            // The assignment adds before it stores, so the first view gets 10 and the second 20,
            // not 0 and 10.
            v.ordem = order += 10;
            v.tabela = table;
            v.descricao = text;
            f.views << v;
        }
        return f;
    };
    DictionaryRows::writeForm(d, form(QStringLiteral("F_VAZIO"), QStringLiteral("Sem visões"), {}));
    DictionaryRows::writeForm(d, form(QStringLiteral("F_PLAIN"), QStringLiteral("Simples"),
                                      {{QStringLiteral("T_PLAIN"), QStringLiteral("Visão simples")}}));
    DictionaryRows::writeForm(d, form(QStringLiteral("F_PEDIDO"), QStringLiteral("Pedido"),
                                      {{QStringLiteral("PEDIDOS_M"), QStringLiteral("Pedidos")},
                                       {QStringLiteral("ITENS_M"), QStringLiteral("Itens")}}));
}

// NAME|caption|hint|left,top,width,height|mode table.field #order
QString describeMapButton(const MapButton &b)
{
    // A reference to the button's rectangle, used only for reading its four numbers.
    const QRect &g = b.geometry;
    // The three-string arg fills %1 to %3 at once, and each later arg takes the lowest marker
    // still free. A form button with an empty target gives "FORMULARIO|F_VAZIO|Sem
    // visões|10,5,120,68| . #0".
    return QStringLiteral("%1|%2|%3|%4,%5,%6,%7|%8 %9.%10 #%11")
        .arg(b.name, b.caption, b.hint)
        .arg(g.left())
        .arg(g.top())
        .arg(g.width())
        .arg(g.height())
        .arg(b.target.mode, b.target.table, b.target.field)
        .arg(b.target.order);
}

// A session over the sample business whose user has, or has not, the tools right.
std::unique_ptr<SampleSession> mapSession(bool tools)
{
    // forCurrentBackend may give no installation; the null returned then makes the window slots
    // skip.
    auto inst = TestInstallation::forCurrentBackend();
    if (!inst)
        return nullptr;
    auto s = std::make_unique<SampleSession>(std::move(inst));
    // The right is set on the ADMIN row before the user is loaded, so the loaded user carries S or
    // N as the caller asked.
    s->session.dados->execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = :R WHERE LOGIN = 'ADMIN'"),
                              {{QStringLiteral("R"), tools ? QStringLiteral("S") : QStringLiteral("N")}});
    // Reloads the session's user from the updated row; the window factory's check in
    // mapWindowNeedsTheRight depends on this value.
    s->session.user.load(s->session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    return s;
}

// Answers the map's form question with `code` once it is asked.
void answerFormQuestion(const QString &code)
{
    // Must be called before the click that asks the question. The zero-delay timer runs only when
    // an event loop spins, here the one active while the question is open, and the click does not
    // return until the question is answered.
    QTimer::singleShot(0, [code] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Answers every visible input dialog among the top-level widgets, setting its text to
            // the code and accepting it.
            if (auto *dialog = qobject_cast<QInputDialog *>(w); dialog && dialog->isVisible()) {
                dialog->setTextValue(code);
                dialog->accept();
            }
        }
    });
}

} // namespace

void TestDefinitionMap::buttonsOfAForm_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("buttons");
    // Each expected string follows the format of describeMapButton. The form button is always
    // first, at 10,5 with height 68; the other buttons are 62 high and start at top 78.
    QTest::newRow("a form without views: the form button alone")
        << "F_VAZIO" << QStringList{"FORMULARIO|F_VAZIO|Sem visões|10,5,120,68| . #0"};
    QTest::newRow("a table with no rules: a table button alone")
        << "F_PLAIN"
        << QStringList{"FORMULARIO|F_PLAIN|Simples|10,5,120,68| . #0",
                       "TABELA_1|T_PLAIN|Visão simples|140,78,120,62| T_PLAIN. #0"};
    // Column x=10 holds the form and the table-level rules: the finals, then the integrations by
    // ORDEM. Column 140 holds the first view and its field rules, and column 280 the second.
    // TABELA_n numbers the views, while the rule buttons carry a second sequence, here 3 to 9.
    QTest::newRow("finals, integrations, totals, rules in two columns")
        << "F_PEDIDO"
        << QStringList{"FORMULARIO|F_PEDIDO|Pedido|10,5,120,68| . #0",
                       "GRAVACAO_FINAL|GRAVAÇÃO FINAL|PEDIDOS_M|10,78,120,62|TG PEDIDOS_M. #0",
                       "VALIDACAO_FINAL|VALIDAÇÃO FINAL|PEDIDOS_M|10,148,120,62|TV PEDIDOS_M. #0",
                       "INTEGRACAO_3|FINANCEIRO|PEDIDOS_M.FINANCEIRO|10,218,120,62|IN PEDIDOS_M. #10",
                       "INTEGRACAO_4|ESTOQUE|PEDIDOS_M.ESTOQUE|10,288,120,62|IN PEDIDOS_M. #20",
                       "TABELA_1|PEDIDOS_M|Pedidos|140,78,120,62| PEDIDOS_M. #0",
                       "TOTALIZACAO_5|TOTAL|PEDIDOS_M.TOTAL|140,145,120,62| PEDIDOS_M.TOTAL #0",
                       "LOOKUP_6|CLIENTE|PEDIDOS_M.CLIENTE|140,215,120,62| PEDIDOS_M.CLIENTE #0",
                       "VALIDACAO_7|TOTAL|PEDIDOS_M.TOTAL|140,285,120,62|CV PEDIDOS_M.TOTAL #0",
                       "CALCULO_8|TOTAL|PEDIDOS_M.TOTAL|140,355,120,62|CC PEDIDOS_M.TOTAL #0",
                       "TABELA_2|ITENS_M|Itens|280,78,120,62| ITENS_M. #0",
                       "ROTINA_9|QTD|ITENS_M.QTD|280,145,120,62|CR ITENS_M.QTD #0"};
}

// Writes the definitions afresh for each row and compares the whole list, so both the content and
// the order of the buttons must match.
void TestDefinitionMap::buttonsOfAForm()
{
    QFETCH(QString, form);
    QFETCH(QStringList, buttons);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeMapDefinitions(*dictionary);
    QStringList got;
    for (const MapButton &b : DefinitionMap::build(*dictionary, form))
        got << describeMapButton(b);
    QCOMPARE(got, buttons);
}

// No definitions are written, so the form is missing and build must throw a UserError that names
// it.
void TestDefinitionMap::unknownForm()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    try {
        DefinitionMap::build(*dictionary, QStringLiteral("NAO_EXISTE"));
        QFAIL("mapped a form that does not exist");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("O formulário \"NAO_EXISTE\" não existe no dicionário."));
    }
}

// One row per editor mode: the key of its rule (table, field and, for IN, the integration ORDEM),
// the text the store reads, and a SELECT for the whole row it writes.
void TestDefinitionMap::editorWritesItsColumnAlone_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("stored"); // what the editor opens
    QTest::addColumn<QString>("row");    // the row read back around the write
    QTest::newRow("CR") << "CR" << "ITENS_M" << "QTD" << 0 << "SELECT 3"
                        << "SELECT * FROM CAMPOS WHERE TABELA = 'ITENS_M' AND CAMPO = 'QTD'";
    QTest::newRow("CV") << "CV" << "PEDIDOS_M" << "TOTAL" << 0 << "SELECT 1 WHERE :TOTAL > 0"
                        << "SELECT * FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'";
    QTest::newRow("CC") << "CC" << "PEDIDOS_M" << "TOTAL" << 0 << "SELECT 2"
                        << "SELECT * FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'";
    QTest::newRow("TG") << "TG" << "PEDIDOS_M" << "" << 0 << "UPDATE X SET Y = 1"
                        << "SELECT * FROM TABELAS WHERE TABELA = 'PEDIDOS_M'";
    QTest::newRow("TV") << "TV" << "PEDIDOS_M" << "" << 0 << "SELECT 1"
                        << "SELECT * FROM TABELAS WHERE TABELA = 'PEDIDOS_M'";
    QTest::newRow("TR") << "TR" << "PEDIDOS_M" << "" << 0 << "   "
                        << "SELECT * FROM TABELAS WHERE TABELA = 'PEDIDOS_M'";
    // IN is keyed by ORDEM: order 20 is the type 5 integration, whose SQL is 'SELECT 5'.
    QTest::newRow("IN") << "IN" << "PEDIDOS_M" << "" << 20 << "SELECT 5"
                        << "SELECT * FROM INTEGRACOES WHERE TABELA = 'PEDIDOS_M' AND ORDEM = 20";
}

// Snapshots the rule's row, writes new text through MapRuleStore, and requires that only the
// column named by columnOf(mode) changed and that no log row was added.
void TestDefinitionMap::editorWritesItsColumnAlone()
{
    QFETCH(QString, mode);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(int, order);
    QFETCH(QString, stored);
    QFETCH(QString, row);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeMapDefinitions(*dictionary);
    const QString logCount = QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO");
    const qint64 logged = dictionary->selectValue(logCount).toLongLong();
    const RowSet before = dictionary->select(row);

    MapRuleStore store(*dictionary);
    const MapTarget target{mode, table, field, order};
    QCOMPARE(store.read(target), stored);
    // The text holds a CRLF, so the exact comparison also checks that the line ending is stored as
    // given.
    const QString text = QStringLiteral("SELECT 'novo'\r\nFROM T");
    store.write(target, text);

    const RowSet after = dictionary->select(row);
    QCOMPARE(after.rowCount(), 1);
    // A negative index means columnOf names a column the row lacks; the loop below would then
    // compare no column as edited.
    const int edited = after.columnIndex(MapRuleStore::columnOf(mode));
    QVERIFY(edited >= 0);
    // Every other column must equal its value before the write. QVERIFY2 reports the name of the
    // first column that differs.
    for (int c = 0; c < after.columns().size(); ++c) {
        if (c == edited)
            QCOMPARE(after.value(0, c).toString(), text);
        else
            QVERIFY2(after.value(0, c) == before.value(0, c), qPrintable(after.columns().at(c)));
    }
    // The log count is the same as before the write: these writes add no row to LOG_DICIONARIO.
    QCOMPARE(dictionary->selectValue(logCount).toLongLong(), logged);

    // A row gone since the map was built: a message naming it, nothing written.
    dictionary->execute(QStringLiteral("DELETE FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'"));
    try {
        // Whatever the data row, the deleted TOTAL field is written through the CV mode. The
        // message names the rule as table.field.
        store.write({QStringLiteral("CV"), QStringLiteral("PEDIDOS_M"), QStringLiteral("TOTAL"), 0}, text);
        QFAIL("wrote a deleted field");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("O campo \"PEDIDOS_M.TOTAL\" não existe mais no dicionário."));
    }
}

void TestDefinitionMap::lookupChoice()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeMapDefinitions(*dictionary);
    MapRuleStore store(*dictionary);
    // lookupOf gives the LOOKUP column written by writeMapDefinitions.
    QCOMPARE(store.lookupOf(QStringLiteral("PEDIDOS_M"), QStringLiteral("CLIENTE")), QStringLiteral("CLIENTES_M"));
    // Bound as a value, any letter case; a quote is only a letter.
    QCOMPARE(store.tablesContaining(QStringLiteral("tes_m")), (QStringList{"CLIENTES_M"}));
    QCOMPARE(store.tablesContaining(QStringLiteral("EDIDOS_m")), (QStringList{"PEDIDOS_M"}));
    // The quoted text is matched as letters, so no table contains it and the result is empty.
    QCOMPARE(store.tablesContaining(QStringLiteral("' OR '1' = '1")), QStringList());

    // Points the lookup at ITENS_M; the row read next shows the table stored and TIPO_LOOKUP
    // changed from 2 to 1.
    store.setLookup(QStringLiteral("PEDIDOS_M"), QStringLiteral("CLIENTE"), QStringLiteral("ITENS_M"));
    const RowSet row = dictionary->select(
        QStringLiteral("SELECT LOOKUP, TIPO_LOOKUP FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'CLIENTE'"));
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("ITENS_M"));
    QCOMPARE(row.value(0, 1).toInt(), 1);
    // A target table missing from the dictionary is refused with a UserError.
    QVERIFY_THROWS_EXCEPTION(UserError, store.setLookup(QStringLiteral("PEDIDOS_M"), QStringLiteral("CLIENTE"),
                                                        QStringLiteral("NAO_EXISTE")));
}

// Through the window factory: the map of a chosen form, a validation edited
// and confirmed, an integration's editor, a lookup chosen, a form that does
// not exist and a rule deleted under its editor.
void TestDefinitionMap::mapWindowEditsRules()
{
    // A session whose ADMIN has the tools right, so the window factory opens the map.
    auto s = mapSession(true);
    if (!s)
        QSKIP("PostgreSQL não disponível neste teste");
    Connection &dictionary = *s->session.dicionario;
    writeMapDefinitions(dictionary);
    QStringList messages;
    // Collects UserError messages in a list instead of reporting them, so each step can assert the
    // exact text or its absence.
    ErrorReporter::setHandler([&](const UserError &e) { messages << e.message(); });
    ChildWindowShell shell(s->session, registerDesignerWindows);
    auto *map = qobject_cast<TFFMExpress *>(
        shell.open(OpenRequest::forWindow(QStringLiteral("TFFMExpress"), QStringLiteral("FFMEXPRESS"))));
    QVERIFY(map);
    QCOMPARE(map->windowTitle(), QStringLiteral("Framework Express"));
    // The map stays empty until a form is chosen through SpeedButton1.
    QVERIFY(map->buttons().isEmpty());
    answerFormQuestion(QStringLiteral("F_PEDIDO"));
    QTest::mouseClick(map->SpeedButton1, Qt::LeftButton);
    // Twelve buttons, the same list the F_PEDIDO row of buttonsOfAForm expects.
    QCOMPARE(map->buttons().size(), 12);
    QToolButton *validation = map->mapButton(QStringLiteral("VALIDACAO_7"));
    QVERIFY(validation);
    QCOMPARE(validation->toolTip(), QStringLiteral("PEDIDOS_M.TOTAL"));
    QCOMPARE(validation->font().family(), QStringLiteral("Arial"));
    QCOMPARE(validation->font().pointSize(), 6);
    // The widget takes the MapButton geometry unchanged: VALIDACAO_7 sits at 140,285,120,62.
    QCOMPARE(validation->geometry(), QRect(140, 285, 120, 62));

    // A validation edited and confirmed: stored as typed, the editor gone.
    QTest::mouseClick(validation, Qt::LeftButton);
    // Clicking a rule button opens exactly one SQL editor as a child of the shell.
    QList<TFEditor_SQL *> editors = shell.childrenOf<TFEditor_SQL>();
    QCOMPARE(editors.size(), 1);
    TFEditor_SQL *editor = editors.first();
    QCOMPARE(editor->windowTitle(), QStringLiteral("SQL"));
    QCOMPARE(editor->mode(), QStringLiteral("CV"));
    QCOMPARE(editor->Memo->toPlainText(), QStringLiteral("SELECT 1 WHERE :TOTAL > 0"));
    // Only integrations get a type combo; for CV it does not exist.
    QVERIFY(!editor->ComboTipo);
    // Moves the caret to the end of the document so the typed text is appended and the stored
    // value is the old SQL plus " AND 1 = 1".
    editor->Memo->scintilla()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(editor->Memo->scintilla(), QStringLiteral(" AND 1 = 1"));
    QTest::mouseClick(editor->BtnConfirmar, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    // QTRY_VERIFY keeps processing events, so the editor may close after the click has returned.
    QTRY_VERIFY(shell.childrenOf<TFEditor_SQL>().isEmpty());
    QCOMPARE(dictionary.selectValue(QStringLiteral("SELECT SQL_VALIDACAO FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'TOTAL'"))
                 .toString(),
             QStringLiteral("SELECT 1 WHERE :TOTAL > 0 AND 1 = 1"));

    // An integration shows its type and complement; a row deleted under the
    // editor keeps the window and its text.
    QTest::mouseClick(map->mapButton(QStringLiteral("INTEGRACAO_3")), Qt::LeftButton);
    // value(0) gives null when no editor opened, which the next check catches.
    editor = shell.childrenOf<TFEditor_SQL>().value(0);
    QVERIFY(editor && editor->ComboTipo);
    // INTEGRACAO_3 is ORDEM 10, type 6, so the combo shows "Integração 6" and the complement C6.
    QCOMPARE(editor->ComboTipo->currentText(), QStringLiteral("Integração 6"));
    QCOMPARE(editor->EdtComplemento->text(), QStringLiteral("C6"));
    QCOMPARE(editor->Memo->toPlainText(), QStringLiteral("SELECT 6"));
    // Deletes the integration while its editor is open; Ctrl+G then tries to save it.
    dictionary.execute(QStringLiteral("DELETE FROM INTEGRACOES WHERE TABELA = 'PEDIDOS_M' AND ORDEM = 10"));
    QTest::keyClick(editor->Memo->scintilla(), Qt::Key_G, Qt::ControlModifier);
    // The failed save reports that integration 10 of the table is gone, while the editor and its
    // text stay as they were.
    QCOMPARE(messages, QStringList{QStringLiteral("A integração 10 da tabela \"PEDIDOS_M\" não existe mais no dicionário.")});
    QCOMPARE(shell.childrenOf<TFEditor_SQL>().size(), 1);
    QCOMPARE(editor->Memo->toPlainText(), QStringLiteral("SELECT 6"));
    // BtnSair closes the editor without saving; the messages are cleared before the next step.
    QTest::mouseClick(editor->BtnSair, Qt::LeftButton);
    QTRY_VERIFY(shell.childrenOf<TFEditor_SQL>().isEmpty());
    messages.clear();

    // The lookup chooser: the current table shown, a search, the choice stored and the button relabelled.
    QTest::mouseClick(map->mapButton(QStringLiteral("LOOKUP_6")), Qt::LeftButton);
    TFLookup *lookup = shell.childrenOf<TFLookup>().value(0);
    QVERIFY(lookup);
    QCOMPARE(lookup->windowTitle(), QStringLiteral("Lookup"));
    QCOMPARE(lookup->EdtTabela->text(), QStringLiteral("CLIENTES_M"));
    // The field list opens with the edited field, CLIENTE, as the current row.
    QCOMPARE(lookup->Fields->item(lookup->Fields->currentRow(), 0)->text(), QStringLiteral("CLIENTE"));
    lookup->EdtTabela->clear();
    QTest::keyClicks(lookup->EdtTabela, QStringLiteral("itens_"));
    // Return runs the search; "itens_" matches ITENS_M only, and that table becomes the current
    // item.
    QTest::keyClick(lookup->EdtTabela, Qt::Key_Return);
    QCOMPARE(lookup->Tables->count(), 1);
    QCOMPARE(lookup->Tables->currentItem()->text(), QStringLiteral("ITENS_M"));
    QTest::mouseClick(lookup->BtnConfirmar, Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    const RowSet row = dictionary.select(
        QStringLiteral("SELECT LOOKUP, TIPO_LOOKUP FROM CAMPOS WHERE TABELA = 'PEDIDOS_M' AND CAMPO = 'CLIENTE'"));
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("ITENS_M"));
    // Confirming stores ITENS_M with TIPO_LOOKUP 1, as setLookup does in lookupChoice.
    QCOMPARE(row.value(0, 1).toInt(), 1);
    // The hint still names the field, PEDIDOS_M.CLIENTE, after the choice.
    QCOMPARE(map->mapButton(QStringLiteral("LOOKUP_6"))->toolTip(), QStringLiteral("PEDIDOS_M.CLIENTE"));

    // The table's field list: a copy, nothing written back.
    QTest::mouseClick(map->mapButton(QStringLiteral("TABELA_1")), Qt::LeftButton);
    TFEditor_Campos *fields = shell.childrenOf<TFEditor_Campos>().value(0);
    QVERIFY(fields);
    QCOMPARE(fields->windowTitle(), QStringLiteral("Editor de Campos"));
    QCOMPARE(fields->EdtDescricao->text(), QStringLiteral("Pedidos"));
    // Three grid rows for PEDIDO, CLIENTE and TOTAL. Column 4 holds the decimal places, so TOTAL
    // shows 2.
    QCOMPARE(fields->Grid->rowCount(), 3);
    QCOMPARE(fields->Grid->horizontalHeaderItem(4)->text(), QStringLiteral("Casas Decimais"));
    QCOMPARE(fields->Grid->item(2, 0)->text(), QStringLiteral("TOTAL"));
    QCOMPARE(fields->Grid->item(2, 2)->text(), QStringLiteral("N"));
    QCOMPARE(fields->Grid->item(2, 4)->text(), QStringLiteral("2"));
    // BtnIncluir adds a grid row, but CAMPOS still counts 3 rows: the grid is a copy and is not
    // written back.
    QTest::mouseClick(fields->BtnIncluir, Qt::LeftButton);
    QCOMPARE(fields->Grid->rowCount(), 4);
    QCOMPARE(dictionary.selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE TABELA = 'PEDIDOS_M'")).toInt(), 3);
    QTest::mouseClick(fields->BtnSair, Qt::LeftButton);
    QTRY_VERIFY(shell.childrenOf<TFEditor_Campos>().isEmpty());

    // A form that does not exist: a message, the map as it was.
    answerFormQuestion(QStringLiteral("NAO_EXISTE"));
    QTest::mouseClick(map->SpeedButton1, Qt::LeftButton);
    // The unknown form is reported through the handler, and the map keeps its 12 buttons and its
    // form, F_PEDIDO.
    QCOMPARE(messages, QStringList{QStringLiteral("O formulário \"NAO_EXISTE\" não existe no dicionário.")});
    QCOMPARE(map->buttons().size(), 12);
    QCOMPARE(map->form(), QStringLiteral("F_PEDIDO"));
    // The third button adds the form button again.
    QTest::mouseClick(map->SpeedButton3, Qt::LeftButton);
    QCOMPARE(map->buttons().size(), 13);
    QCOMPARE(map->buttons().last().name, QStringLiteral("FORMULARIO"));
}

void TestDefinitionMap::mapWindowNeedsTheRight()
{
    // Here ADMIN lacks the tools right; no handler is installed, so the UserError reaches the
    // test.
    auto s = mapSession(false);
    if (!s)
        QSKIP("PostgreSQL não disponível neste teste");
    ChildWindowShell shell(s->session, registerDesignerWindows);
    try {
        shell.open(OpenRequest::forWindow(QStringLiteral("TFFMExpress"), QStringLiteral("FFMEXPRESS")));
        QFAIL("the map opened without the tools right");
    } catch (const UserError &e) {
        // Opening is refused with "Acesso Restrito...", and no child window is left in the shell.
        QCOMPARE(e.message(), QStringLiteral("Acesso Restrito..."));
    }
    QVERIFY(shell.children.isEmpty());
}

// A full application object rather than the GUI-less main, since the window slots create widgets.
QTEST_MAIN(TestDefinitionMap)
#include "tst_definitionmap.moc"
