// The SQL editor behind the face of a plain memo: texts come back byte for
// byte whatever their line ends, an unchanged text is no change to its
// record, and what the user types follows the text's own line ends; its
// right-click menu is Portuguese and acts.

#include "ContextMenu.h"
#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QAccessible>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "engine/ui/QsciHeaders.h"

class TestSqlEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void storedTextKeepsItsLineEnds_data();
    void storedTextKeepsItsLineEnds();
    void memoFace();
    void textOfferedOnlyToAssistiveTechnology();
};

void TestSqlEditor::storedTextKeepsItsLineEnds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("afterTyping");
    QTest::newRow("CR LF, from an older dictionary")
        << QStringLiteral("SELECT A\r\nFROM T\r\n") << QStringLiteral("SELECT A\r\nFROM T\r\n\r\nX");
    QTest::newRow("LF") << QStringLiteral("SELECT A\nFROM T\n") << QStringLiteral("SELECT A\nFROM T\n\nX");
    QTest::newRow("accents and a single line")
        << QStringLiteral("-- validação\r\nSELECT 'ção'") << QStringLiteral("-- validação\r\nSELECT 'ção'\r\nX");
}

void TestSqlEditor::storedTextKeepsItsLineEnds()
{
    QFETCH(QString, stored);
    QFETCH(QString, afterTyping);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    DatasetFixture::createTables(c);
    c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, OBS) VALUES ('A', :OBS)"), {{QStringLiteral("OBS"), stored}});
    auto ds = DatasetFixture::clients(c);
    ds->open();

    SqlEditor editor;
    RecordBinder binder(*ds);
    binder.bind(&editor, QStringLiteral("OBS"));
    QCOMPARE(editor.toPlainText(), stored);
    QVERIFY(!editor.isModified());
    QVERIFY(!ds->isEditing());

    editor.scintilla()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClick(editor.scintilla(), Qt::Key_Return);
    QTest::keyClicks(editor.scintilla(), QStringLiteral("X"));
    QVERIFY(editor.isModified());
    QVERIFY(ds->isEditing());
    ds->post();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT OBS FROM CLIENTES")).toString(), afterTyping);
}

void TestSqlEditor::memoFace()
{
    SqlEditor sql;
    QVERIFY(qobject_cast<QsciLexerSQL *>(sql.scintilla()->lexer()));
    SqlEditor script(nullptr, SqlEditor::Language::Pascal);
    QVERIFY(qobject_cast<QsciLexerPascal *>(script.scintilla()->lexer()));

    QSignalSpy changed(&sql, &SqlEditor::textChanged);
    sql.setPlainText(QStringLiteral("SELECT 1"));
    QVERIFY(!changed.isEmpty());
    sql.appendPlainText(QString());
    sql.appendPlainText(QStringLiteral("ABC"));
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\n\nABC"));

    sql.setPlainText(QStringLiteral("SELECT 1\r\nFROM T"));
    QVERIFY(!sql.hasSelectedText());
    sql.selectAll();
    QCOMPARE(sql.selectedText(), QStringLiteral("SELECT 1\r\nFROM T"));

    // Undo takes back what was typed, not the load.
    QTest::keyClicks(sql.scintilla(), QStringLiteral("X"));
    sql.scintilla()->undo();
    sql.scintilla()->undo();
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\r\nFROM T"));
    sql.selectAll();

    sql.resize(400, 200);
    sql.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sql));
    QWidget *text = sql.scintilla()->viewport();
    QCOMPARE(ContextMenu::rightClickAndChoose(text, QPoint(40, 10), QStringLiteral("Excluir")),
             (QStringList{QStringLiteral("&Desfazer (off)"), QStringLiteral("&Refazer"), QStringLiteral("Recor&tar"),
                          QStringLiteral("&Copiar"), QStringLiteral("Co&lar"), QStringLiteral("Excluir"),
                          QStringLiteral("Selecionar tudo")}));
    QCOMPARE(sql.toPlainText(), QString());
    ContextMenu::rightClickAndChoose(text, QPoint(40, 10), QStringLiteral("&Desfazer"));
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\r\nFROM T"));

    sql.setReadOnly(true);
    QVERIFY(sql.isReadOnly());
    QTest::keyClicks(sql.scintilla(), QStringLiteral("X"));
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\r\nFROM T"));
    QVERIFY(!sql.isModified());
}

void TestSqlEditor::textOfferedOnlyToAssistiveTechnology()
{
    SqlEditor editor;
    editor.setPlainText(QStringLiteral("SELECT 'ção'\nFROM T\n"));
    QTest::keyClick(editor.scintilla(), Qt::Key_X);

    QAccessibleInterface *quiet = QAccessible::queryAccessibleInterface(editor.scintilla());
    QVERIFY(quiet);
    QCOMPARE(quiet->role(), QAccessible::EditableText);
    QVERIFY(!quiet->textInterface());

    // A screen reader starting later is given the editor made before it.
    QAccessible::setActive(true);
    auto quietAgain = qScopeGuard([] { QAccessible::setActive(false); });
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(editor.scintilla());
    QVERIFY(heard && heard->textInterface());
    QCOMPARE(heard->textInterface()->text(0, 6), QStringLiteral("xSELEC"));

    SqlEditor later;
    later.setPlainText(QStringLiteral("SELECT 2"));
    QAccessibleInterface *laterHeard = QAccessible::queryAccessibleInterface(later.scintilla());
    QVERIFY(laterHeard && laterHeard->textInterface());
}

QTEST_MAIN(TestSqlEditor)
#include "tst_sqleditor.moc"
