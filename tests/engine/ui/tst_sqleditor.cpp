// The SQL editor behind the face of a plain memo: texts come back byte for
// byte whatever their line ends, an unchanged text is no change to its
// record, and what the user types follows the text's own line ends; its
// right-click menu is Portuguese and acts; a change is announced once, with
// the text it left; a screen reader hears every change once it starts.

#include "ContextMenu.h"
#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <utility>

#include "engine/ui/QsciHeaders.h"

// Every slot runs once per backend row from initTestCase_data, though only
// storedTextKeepsItsLineEnds touches a database.
class TestSqlEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void storedTextKeepsItsLineEnds_data();
    void storedTextKeepsItsLineEnds();
    void memoFace();
    void textOfferedOnlyToAssistiveTechnology();
    void changesToldToAssistiveTechnologyOnceItStarts();
    void changeAnnouncedOnceWithItsText_data();
    void changeAnnouncedOnceWithItsText();
    void horizontalBarOnlyForAWideLine();
};

// afterTyping is the stored text with Return and X typed at its end, and the new line end copies
// the text's own. A CR LF text gets "\r\n" and an LF text gets "\n". A text with no final line end
// still takes CR LF from its first line.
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

// Loads the text through a RecordBinder, types at its end and posts, then reads the column back.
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
    // Binding neither changes the text nor marks the editor or the record as changed.
    QCOMPARE(editor.toPlainText(), stored);
    QVERIFY(!editor.isModified());
    QVERIFY(!ds->isEditing());

    // Moves the caret to the end of the document, so Return and X append.
    editor.scintilla()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClick(editor.scintilla(), Qt::Key_Return);
    QTest::keyClicks(editor.scintilla(), QStringLiteral("X"));
    QVERIFY(editor.isModified());
    // Typing is what puts the dataset into editing, so post writes the new text.
    QVERIFY(ds->isEditing());
    ds->post();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT OBS FROM CLIENTES")).toString(), afterTyping);
}

void TestSqlEditor::memoFace()
{
    SqlEditor sql;
    // The default language gives an SQL lexer, and Language::Pascal a Pascal one.
    QVERIFY(qobject_cast<QsciLexerSQL *>(sql.scintilla()->lexer()));
    SqlEditor script(nullptr, SqlEditor::Language::Pascal);
    QVERIFY(qobject_cast<QsciLexerPascal *>(script.scintilla()->lexer()));

    QSignalSpy changed(&sql, &SqlEditor::textChanged);
    sql.setPlainText(QStringLiteral("SELECT 1"));
    QVERIFY(!changed.isEmpty());
    // Each append starts a new line: "SELECT 1", an empty line, then "ABC", joined with "\n".
    sql.appendPlainText(QString());
    sql.appendPlainText(QStringLiteral("ABC"));
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\n\nABC"));

    sql.setPlainText(QStringLiteral("SELECT 1\r\nFROM T"));
    QVERIFY(!sql.hasSelectedText());
    sql.selectAll();
    // The selection returns the CR LF pair unchanged.
    QCOMPARE(sql.selectedText(), QStringLiteral("SELECT 1\r\nFROM T"));

    // Undo takes back what was typed, not the load.
    QTest::keyClicks(sql.scintilla(), QStringLiteral("X"));
    // The typed X replaced the whole selection; the second undo finds nothing of the load to take
    // back, so the loaded text is what remains.
    sql.scintilla()->undo();
    sql.scintilla()->undo();
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\r\nFROM T"));
    // Everything is selected, so the menu's Excluir deletes the whole text.
    sql.selectAll();

    sql.resize(400, 200);
    sql.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sql));
    QWidget *text = sql.scintilla()->viewport();
    // Returns the menu captions in order and chooses Excluir; Desfazer from the same menu then
    // restores the text.
    QCOMPARE(ContextMenu::rightClickAndChoose(text, QPoint(40, 10), QStringLiteral("Excluir")),
             (QStringList{QStringLiteral("&Desfazer (off)"), QStringLiteral("&Refazer"), QStringLiteral("Recor&tar"),
                          QStringLiteral("&Copiar"), QStringLiteral("Co&lar"), QStringLiteral("Excluir"),
                          QStringLiteral("Selecionar tudo")}));
    QCOMPARE(sql.toPlainText(), QString());
    ContextMenu::rightClickAndChoose(text, QPoint(40, 10), QStringLiteral("&Desfazer"));
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\r\nFROM T"));

    sql.setReadOnly(true);
    QVERIFY(sql.isReadOnly());
    // Keys are ignored while read-only, and the editor does not count as modified.
    QTest::keyClicks(sql.scintilla(), QStringLiteral("X"));
    QCOMPARE(sql.toPlainText(), QStringLiteral("SELECT 1\r\nFROM T"));
    QVERIFY(!sql.isModified());
}

void TestSqlEditor::textOfferedOnlyToAssistiveTechnology()
{
    SqlEditor editor;
    editor.setPlainText(QStringLiteral("SELECT 'ção'\nFROM T\n"));
    // setPlainText leaves the caret at the start, so the x lands in front of SELECT.
    QTest::keyClick(editor.scintilla(), Qt::Key_X);

    QAccessibleInterface *quiet = QAccessible::queryAccessibleInterface(editor.scintilla());
    QVERIFY(quiet);
    // While accessibility is inactive, the accessible has the EditableText role but no text
    // interface.
    QCOMPARE(quiet->role(), QAccessible::EditableText);
    QVERIFY(!quiet->textInterface());

    // A screen reader starting later is given the editor made before it.
    QAccessible::setActive(true);
    // Turns accessibility back off however the function ends, so later functions start with it
    // inactive.
    auto quietAgain = qScopeGuard([] { QAccessible::setActive(false); });
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(editor.scintilla());
    QVERIFY(heard && heard->textInterface());
    QCOMPARE(heard->textInterface()->text(0, 6), QStringLiteral("xSELEC"));

    // An editor made while accessibility is active gets a text interface too.
    SqlEditor later;
    later.setPlainText(QStringLiteral("SELECT 2"));
    QAccessibleInterface *laterHeard = QAccessible::queryAccessibleInterface(later.scintilla());
    QVERIFY(laterHeard && laterHeard->textInterface());
}

namespace {

// The insertions and deletions an editor is told of, as "inserted|removed
// <byte position> <text>": QScintilla's Qt layer hands each of these to its
// accessible, which tells assistive technology. Offscreen no platform
// bridge is active, so Qt passes the accessible's events to no one; these
// notices are what a screen reader would be told.
class TextNotices
{
public:
    explicit TextNotices(QsciScintilla *editor)
    {
        // The editor is the connection's context, so the lambda is dropped with it. Only inserts
        // and deletes are recorded, each text decoded from its length in UTF-8 bytes.
        QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED, editor,
                         [this](int position, int kind, const char *text, int length, int, int, int, int, int, int) {
                             if (kind & QsciScintillaBase::SC_MOD_INSERTTEXT)
                                 mHeard << QStringLiteral("inserted %1 %2").arg(position).arg(QString::fromUtf8(text, length));
                             else if (kind & QsciScintillaBase::SC_MOD_DELETETEXT)
                                 mHeard << QStringLiteral("removed %1 %2").arg(position).arg(QString::fromUtf8(text, length));
                         });
    }
    // Returns what was recorded since the last call and empties the list.
    QStringList take() { return std::exchange(mHeard, {}); }

private:
    QStringList mHeard;
};

} // namespace

void TestSqlEditor::changesToldToAssistiveTechnologyOnceItStarts()
{
    // Set before anything else, so accessibility is off again even when a check fails.
    auto quietAgain = qScopeGuard([] { QAccessible::setActive(false); });
    SqlEditor editor;
    // Attached before the load, yet neither the load nor the X typed while inactive produces a
    // notice.
    TextNotices told(editor.scintilla());
    editor.setPlainText(QStringLiteral("-- ção\nSELECT 1"));
    QsciScintilla *sci = editor.scintilla();
    // Spied after the load, so the load is not counted.
    QSignalSpy changed(&editor, &SqlEditor::textChanged);
    sci->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClick(sci, Qt::Key_X);
    QCOMPARE(told.take(), QStringList());

    // Positions are bytes ("ção" is five).
    QAccessible::setActive(true);
    // "-- ção\n" is 9 bytes and "SELECT 1x" 9 more, so y goes in at 18; Backspace removes it
    // there, and undo puts it back.
    QTest::keyClick(sci, Qt::Key_Y);
    QTest::keyClick(sci, Qt::Key_Backspace);
    sci->undo();
    QCOMPARE(told.take(), (QStringList{QStringLiteral("inserted 18 y"), QStringLiteral("removed 18 y"),
                                       QStringLiteral("inserted 18 y")}));
    QCOMPARE(editor.toPlainText(), QStringLiteral("-- ção\nSELECT 1xy"));
    // One change each for x, y, Backspace and undo.
    QCOMPARE(changed.size(), 4);
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(sci);
    QVERIFY(heard && heard->textInterface());
    // Counted in characters, not bytes: 7 for "-- ção\n" and 10 for "SELECT 1xy".
    QCOMPARE(heard->textInterface()->characterCount(), 17);

    // An editor made while a screen reader listens is told from the start.
    SqlEditor later;
    TextNotices laterTold(later.scintilla());
    later.setPlainText(QStringLiteral("ção"));
    later.scintilla()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClick(later.scintilla(), Qt::Key_Z);
    // The load is heard as one insertion at 0, and z lands at 5, the byte length of "ção".
    QCOMPARE(laterTold.take(), (QStringList{QStringLiteral("inserted 0 ção"), QStringLiteral("inserted 5 z")}));

    // When it stops, neither editor is told any more.
    QAccessible::setActive(false);
    // Each editor loses its last character without a notice.
    QTest::keyClick(sci, Qt::Key_Backspace);
    QTest::keyClick(later.scintilla(), Qt::Key_Backspace);
    QCOMPARE(told.take(), QStringList());
    QCOMPARE(laterTold.take(), QStringList());
    QCOMPARE(editor.toPlainText(), QStringLiteral("-- ção\nSELECT 1x"));
    QCOMPARE(later.toPlainText(), QStringLiteral("ção"));
    // The first editor's Backspace still counts: the notices stop, but textChanged does not.
    QCOMPARE(changed.size(), 5);
}

void TestSqlEditor::changeAnnouncedOnceWithItsText_data()
{
    // One row per way of changing the text, each expected to give a single announcement that
    // carries the final text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectFrom"); // caret, or start of the selection
    QTest::addColumn<int>("selectTo");
    // typedBefore is typed before the spy is connected, so Ctrl+Z and undo() have something to
    // take back.
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("after");
    QTest::newRow("a character typed") << QStringLiteral("SELECT 1") << 6 << 6 << QString() << QStringLiteral("x")
                                       << QStringLiteral("SELECTx 1");
    // Return carries the line's two-space indentation onto the new line.
    QTest::newRow("Return, with the indentation it brings")
        << QStringLiteral("  SELECT 1") << 10 << 10 << QString() << QStringLiteral("Return")
        << QStringLiteral("  SELECT 1\n  ");
    QTest::newRow("Return in a CR LF text") << QStringLiteral("SELECT 1\r\nFROM T") << 8 << 8 << QString()
                                            << QStringLiteral("Return") << QStringLiteral("SELECT 1\r\n\r\nFROM T");
    QTest::newRow("Backspace") << QStringLiteral("SELECT 12") << 9 << 9 << QString() << QStringLiteral("Backspace")
                               << QStringLiteral("SELECT 1");
    // Positions 7 to 9 select "12", so deleting or cutting leaves "SELECT 3".
    QTest::newRow("Delete of a selection") << QStringLiteral("SELECT 123") << 7 << 9 << QString()
                                           << QStringLiteral("Delete") << QStringLiteral("SELECT 3");
    QTest::newRow("Ctrl+X") << QStringLiteral("SELECT 123") << 7 << 9 << QString() << QStringLiteral("Ctrl+X")
                            << QStringLiteral("SELECT 3");
    // The clipboard holds "Y", set at the start of each row.
    QTest::newRow("Ctrl+V") << QStringLiteral("SELECT 1") << 8 << 8 << QString() << QStringLiteral("Ctrl+V")
                            << QStringLiteral("SELECT 1Y");
    QTest::newRow("Ctrl+Z") << QStringLiteral("SELECT 1") << 8 << 8 << QStringLiteral("2") << QStringLiteral("Ctrl+Z")
                            << QStringLiteral("SELECT 1");
    QTest::newRow("undo()") << QStringLiteral("SELECT 1") << 8 << 8 << QStringLiteral("2") << QStringLiteral("undo()")
                            << QStringLiteral("SELECT 1");
    // paste() replaces "SELECT", selected from 0 to 6, with "Y".
    QTest::newRow("paste()") << QStringLiteral("SELECT 1") << 0 << 6 << QString() << QStringLiteral("paste()")
                             << QStringLiteral("Y 1");
    // SCI_APPENDTEXT adds at the end whatever the caret's position, and the editor announces it
    // only once the event loop runs.
    QTest::newRow("a raw message, announced from the event loop")
        << QStringLiteral("SELECT 1") << 0 << 0 << QString() << QStringLiteral("raw") << QStringLiteral("SELECT 1Z");
}

void TestSqlEditor::changeAnnouncedOnceWithItsText()
{
    QFETCH(QString, text);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(QString, typedBefore);
    QFETCH(QString, action);
    QFETCH(QString, after);
    QApplication::clipboard()->setText(QStringLiteral("Y"));
    SqlEditor editor;
    editor.setPlainText(text);
    QsciScintilla *sci = editor.scintilla();
    // SCI_SETSEL takes the anchor, then the caret; equal values only place the caret.
    sci->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(selectFrom), static_cast<long>(selectTo));
    QTest::keyClicks(sci, typedBefore);
    QStringList seen;
    // Connected after the load and typedBefore, so only the action's own announcements are
    // collected, each with the text at that moment.
    connect(&editor, &SqlEditor::textChanged, &editor, [&] { seen << editor.toPlainText(); });

    if (action == QLatin1String("x"))
        QTest::keyClick(sci, Qt::Key_X);
    else if (action == QLatin1String("Return"))
        QTest::keyClick(sci, Qt::Key_Return);
    else if (action == QLatin1String("Backspace"))
        QTest::keyClick(sci, Qt::Key_Backspace);
    else if (action == QLatin1String("Delete"))
        QTest::keyClick(sci, Qt::Key_Delete);
    else if (action == QLatin1String("Ctrl+X"))
        QTest::keyClick(sci, Qt::Key_X, Qt::ControlModifier);
    else if (action == QLatin1String("Ctrl+V"))
        QTest::keyClick(sci, Qt::Key_V, Qt::ControlModifier);
    else if (action == QLatin1String("Ctrl+Z"))
        QTest::keyClick(sci, Qt::Key_Z, Qt::ControlModifier);
    else if (action == QLatin1String("undo()"))
        sci->undo();
    else if (action == QLatin1String("paste()"))
        sci->paste();
    else if (action == QLatin1String("raw"))
        sci->SendScintilla(QsciScintilla::SCI_APPENDTEXT, 1, "Z");
    else
        QFAIL("unknown action");

    // The raw message is not announced before control returns to the event loop, and is then
    // announced exactly once.
    if (action == QLatin1String("raw")) {
        QVERIFY(seen.isEmpty());
        QTRY_COMPARE(seen, QStringList{after});
    }
    // Every action gives a single announcement whose text is the final one.
    QCOMPARE(seen, QStringList{after});
    QCOMPARE(editor.toPlainText(), after);
}

// As on a plain memo, the horizontal scroll bar is there only while a line
// wider than the view is shown (Scintilla's own reserves a 2,000 px line
// and keeps a width once measured),
// and the only margin is the line numbers' (none for markers).
void TestSqlEditor::horizontalBarOnlyForAWideLine()
{
    SqlEditor editor;
    editor.resize(400, 200);
    editor.setPlainText(QStringLiteral("SELECT A\nFROM T\n"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QsciScintilla *sci = editor.scintilla();
    QScrollBar *bar = sci->horizontalScrollBar();
    // The line numbers' margin is the only one with a width.
    QVERIFY(sci->marginWidth(0) > 0);
    for (int margin = 1; margin < sci->margins(); ++margin)
        QCOMPARE(sci->marginWidth(margin), 0);
    // Scintilla widens the bar on a timer after the paint that measured.
    QTest::qWait(100);
    QVERIFY(!bar->isVisible());

    sci->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    // Eighty characters are wider than the 400 px view, so the bar appears.
    QTest::keyClicks(sci, QString(80, QLatin1Char('x')));
    QTRY_VERIFY(bar->isVisible());
    for (int i = 0; i < 80; ++i)
        QTest::keyClick(sci, Qt::Key_Backspace);
    // Deleting them hides the bar again, and it stays hidden after another measuring pass.
    QTRY_VERIFY(!bar->isVisible());
    QTest::qWait(100);
    QVERIFY(!bar->isVisible());
    QCOMPARE(editor.toPlainText(), QStringLiteral("SELECT A\nFROM T\n"));

    // Loading a short text keeps the bar hidden.
    editor.setPlainText(QStringLiteral("SELECT 1"));
    QTest::qWait(100);
    QVERIFY(!bar->isVisible());

    // A loaded 207-character line shows the bar without any typing.
    editor.setPlainText(QStringLiteral("SELECT ") + QString(200, QLatin1Char('A')));
    QTRY_VERIFY(bar->isVisible());
}

QTEST_MAIN(TestSqlEditor)
#include "tst_sqleditor.moc"
