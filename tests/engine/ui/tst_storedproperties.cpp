// Stored control properties on a real form window offscreen: what a stored
// stream does to each kind of generated control, what it may never do, one
// read per form, and the "Propriedades" tool window's save and delete
// followed by a new opening of the form.

#include "FormWindowEnv.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "common/dataset/DatasetModel.h"
#include "engine/properties/ComponentStream.h"
#include "engine/properties/StoredProperties.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/TFPropriedades.h"

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

Q_DECLARE_METATYPE(StreamComponent)

class TestStoredProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows added in initTestCase_data make QtTest run every test function once per
    // row, so each test below runs once for each row TestInstallation::addBackendRows adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Runs after every test function and resets ErrorReporter's handler to an empty one, so no
    // test leaves its handler in place for the next.
    void cleanup() { ErrorReporter::setHandler({}); }
    void storedStreamIsApplied_data();
    void storedStreamIsApplied();
    void oneReadPerFormKeyedByForm();
    void designerMovesSaveReopenDelete();
    void inspectorFollowsTheControlEntered();
    void designModeFromTheToolsMenu_data();
    void designModeFromTheToolsMenu();
    void engineDialogsHoldTheDesigner();
    void enteredEditStandsOutAndShowsItsHint();
    void inspectorEditsEachKindWithItsEditor_data();
    void inspectorEditsEachKindWithItsEditor();
};

namespace {

// Adds a way to put rows into the form-properties store before a window is opened, so that opening
// the window is what reads them.
struct Env : FormWindowEnv
{
    using FormWindowEnv::FormWindowEnv;

    void store(const QString &form, const QString &object, const QByteArray &blob)
    {
        // Writes through the session's dictionary connection, the same one the statement observer
        // and selectValue calls below watch and query.
        StoredProperties::save(*session.dicionario, form, object, blob);
    }
};

// The action of a menu entry by its path of captions.
QAction *menuEntry(QMenu *menu, const QStringList &path)
{
    // Walks one level per caption; a null menu at any level ends the loop and gives nullptr, as
    // does an empty path.
    for (qsizetype i = 0; menu && i < path.size(); ++i) {
        QAction *found = nullptr;
        for (QAction *a : menu->actions()) {
            // No break, so if two entries share a caption the last one wins.
            if (a->text() == path[i])
                found = a;
        }
        // A missing caption ends the walk with nullptr; the last caption returns its action
        // without needing a submenu.
        if (!found || i == path.size() - 1)
            return found;
        // An entry that is not a submenu gives a null menu, which stops the loop on the next
        // check.
        menu = found->menu();
    }
    return nullptr;
}

StreamProperty prop(const char *name, StreamValue v)
{
    return {QByteArray(name), std::move(v)};
}

StreamComponent component(const char *className, const char *name, QList<StreamProperty> properties)
{
    StreamComponent c;
    c.className = className;
    c.name = name;
    c.properties = std::move(properties);
    return c;
}

} // namespace

void TestStoredProperties::storedStreamIsApplied_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("blob");
    // Property facade name -> value read back from the widget.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    // Each row holds a component serialised by ComponentStream::write, so it goes through the same
    // writer the store uses rather than hand-built bytes.
    const auto row = [](const char *tag, const char *object, const StreamComponent &c, const char *property,
                        const QVariant &expected) {
        QTest::newRow(tag) << QString::fromLatin1(object) << ComponentStream::write(c) << QString::fromLatin1(property)
                           << expected;
    };
    // Only Left is read back, but all four geometry values are in the one stream.
    row("geometry", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE",
                  {prop("Left", StreamValue::fromInt(300)), prop("Top", StreamValue::fromInt(140)),
                   prop("Width", StreamValue::fromInt(77)), prop("Height", StreamValue::fromInt(25))}),
        "Left", 300);
    row("size", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE", {prop("Width", StreamValue::fromInt(77))}), "Width", 77);
    row("label caption", "LBL10_CLIENTE",
        component("TLabel", "LBL10_CLIENTE", {prop("Caption", StreamValue::fromText(QStringLiteral("Comprador")))}),
        "Caption", QStringLiteral("Comprador"));
    row("hint", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE", {prop("Hint", StreamValue::fromText(QStringLiteral("Código do cliente")))}),
        "Hint", QStringLiteral("Código do cliente"));
    // The identifier is given by name; the row expects the Color facade to read back the integer
    // shown, and the test body also checks the palette.
    row("system colour by name", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE", {prop("Color", StreamValue::fromIdent(QStringLiteral("clInfoBk")))}),
        "Color", qint32(0xFF000018));
    // Stored as BGR: 0x0000FF has its low byte set, which the test body expects to give a Base
    // colour of QColor(255, 0, 0).
    row("colour as BGR", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE", {prop("Color", StreamValue::fromInt(0x0000FF))}), "Color", 0x0000FF);
    row("font style", "LBL10_CLIENTE",
        component("TLabel", "LBL10_CLIENTE", {prop("Font.Style", StreamValue::fromSet({QStringLiteral("fsBold")}))}),
        "Font.Style", QStringList{QStringLiteral("fsBold")});
    // clBlue reads back as 0xFF0000: in the same BGR order, blue sits in the high byte.
    row("font colour", "LBL10_CLIENTE",
        component("TLabel", "LBL10_CLIENTE", {prop("Font.Color", StreamValue::fromIdent(QStringLiteral("clBlue")))}),
        "Font.Color", 0xFF0000);
    row("font size", "LBL10_CLIENTE",
        component("TLabel", "LBL10_CLIENTE", {prop("Font.Size", StreamValue::fromInt(14))}), "Font.Size", 14);
    row("hidden", "LBL10_CLIENTE",
        component("TLabel", "LBL10_CLIENTE", {prop("Visible", StreamValue::fromBool(false))}), "Visible", false);
    row("read-only", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE", {prop("ReadOnly", StreamValue::fromBool(true))}), "ReadOnly", true);
    row("out of tab order", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE", {prop("TabStop", StreamValue::fromBool(false))}), "TabStop", false);
    // Builds a Columns collection by hand: item 0 sets a title caption and a width, item 1 only
    // hides itself. The same grid stream serves the three grid rows.
    StreamValue columns;
    columns.type = StreamValue::Type::Collection;
    StreamCollectionItem first;
    first.properties = {prop("Title.Caption", StreamValue::fromText(QStringLiteral("Nº"))),
                        prop("Width", StreamValue::fromInt(61))};
    StreamCollectionItem second;
    second.properties = {prop("Visible", StreamValue::fromBool(false))};
    columns.items = {first, second};
    const StreamComponent grid = component("TDBGrid", "DBGrid20", {prop("Columns", columns)});
    // Collection items are addressed by index in the facade name, so Columns[0] is the first item
    // built above.
    row("grid column title", "DBGrid20", grid, "Columns[0].Title.Caption", QStringLiteral("Nº"));
    row("grid column width", "DBGrid20", grid, "Columns[0].Width", 61);
    row("grid column hidden", "DBGrid20", grid, "Columns[1].Visible", false);

    // What a stream may not do: events are never bound, a corrupt or
    // foreign blob changes nothing, and a value of the wrong kind makes the
    // whole stream ignored.
    row("event property ignored", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE",
                  {prop("OnExit", StreamValue::fromIdent(QStringLiteral("SpeedButton2Click"))),
                   prop("Hint", StreamValue::fromText(QStringLiteral("só isto")))}),
        "Hint", QStringLiteral("só isto"));
    // The Left value is text where an integer is expected; the row expects even the valid Hint
    // before it to be left unset.
    row("wrong kind ignores all", "EDT10_CLIENTE",
        component("TDBEdit", "EDT10_CLIENTE",
                  {prop("Hint", StreamValue::fromText(QStringLiteral("não"))),
                   prop("Left", StreamValue::fromText(QStringLiteral("x")))}),
        "Hint", QString());
    QTest::newRow("corrupt blob") << QStringLiteral("EDT10_CLIENTE")
                                  // A short string of 127 bytes of which 3 are there.
                                  << QByteArray("TPF0\x07TDBEdit") + QByteArray("\x0d") + "EDT10_CLIENTE" + "\x04Hint"
                                         + QByteArray("\x06\x7f") + "abc"
                                  << QStringLiteral("Hint") << QVariant(QString());
    // Plain text, not a stream written by ComponentStream, so nothing in it may reach the edit.
    QTest::newRow("foreign blob") << QStringLiteral("EDT10_CLIENTE") << QByteArray("<xml>Hint=abc</xml>")
                                  << QStringLiteral("Hint") << QVariant(QString());
}

void TestStoredProperties::storedStreamIsApplied()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, blob);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Stored under PEDIDOS, the form that env.open() opens when given no name, as every row here
    // relies on.
    env.store(QStringLiteral("PEDIDOS"), object, blob);
    auto w = env.open();
    QWidget *control = w->control(object);
    // Reads the value back through the same facade name the row stored, not through the widget's
    // own API.
    compareFacadeValue(control, property, expected);
    // Once the facade comparison has failed, the checks below are skipped.
    if (QTest::currentTestFailed())
        return;
    // For the system colour, the facade value alone is not enough; the edit's Base must also match
    // the application palette's ToolTipBase for that widget.
    if (property == QLatin1String("Color") && expected.toInt() == qint32(0xFF000018))
        QCOMPARE(control->palette().color(QPalette::Base), QApplication::palette(control).color(QPalette::ToolTipBase));
    if (property == QLatin1String("Color") && expected.toInt() == 0x0000FF)
        QCOMPARE(control->palette().color(QPalette::Base), QColor(255, 0, 0));
    // The grid row also checks that the caption reached the model's horizontal header, not just
    // the facade.
    if (property == QLatin1String("Columns[0].Title.Caption"))
        QCOMPARE(w->grid(QStringLiteral("DBGrid20"))->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nº"));
    if (QTest::currentDataTag() == QByteArray("event property ignored")) {
        // Leaving the edit does what it did before: nothing was rebound.
        QVERIFY(env.reported.isEmpty());
    }
    QVERIFY(w->close());
}

void TestStoredProperties::oneReadPerFormKeyedByForm()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The same control name under another form, and two rows of this one.
    env.store(QStringLiteral("CLIENTES"), QStringLiteral("EDT10_CLIENTE"),
              ComponentStream::write(component("TDBEdit", "EDT10_CLIENTE", {prop("Hint", StreamValue::fromText(QStringLiteral("de outro")))})));
    env.store(QStringLiteral("PEDIDOS"), QStringLiteral("LBL10_CLIENTE"),
              ComponentStream::write(component("TLabel", "LBL10_CLIENTE", {prop("Caption", StreamValue::fromText(QStringLiteral("A")))})));
    env.store(QStringLiteral("PEDIDOS"), QStringLiteral("LBL10_DATA"),
              ComponentStream::write(component("TLabel", "LBL10_DATA", {prop("Caption", StreamValue::fromText(QStringLiteral("B")))})));
    int reads = 0;
    // Counts every statement mentioning OBJETOS while the form opens; with two PEDIDOS rows
    // stored, exactly one read is expected.
    env.session.dicionario->setStatementObserver([&reads](const QString &sql, const SqlParams &) {
        if (sql.contains(QLatin1String("OBJETOS")))
            ++reads;
    });
    auto w = env.open();
    // Removed before the checks below, so statements made while closing or asserting are not
    // counted.
    env.session.dicionario->setStatementObserver({});
    QCOMPARE(reads, 1);
    QCOMPARE(qobject_cast<QLabel *>(w->control(QStringLiteral("LBL10_CLIENTE")))->text(), QStringLiteral("A"));
    QCOMPARE(qobject_cast<QLabel *>(w->control(QStringLiteral("LBL10_DATA")))->text(), QStringLiteral("B"));
    // Its only stored row belongs to CLIENTES, so on PEDIDOS its tooltip stays empty.
    QCOMPARE(w->control(QStringLiteral("EDT10_CLIENTE"))->toolTip(), QString());
    // Every generated control is the designer's to move, stored or not.
    const QStringList movable = w->dxfDesigner1->controlNames();
    for (const char *name : {"LBL10_CLIENTE", "EDT10_CLIENTE", "LKP10_CLIENTE", "BTN10_CLIENTE", "DBGrid20"})
        QVERIFY2(movable.contains(QLatin1String(name)), name);
    QVERIFY(w->close());
}

void TestStoredProperties::designerMovesSaveReopenDelete()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *edit = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    // Kept to compare against after the move, and again after Deletar, when the generated place
    // must come back.
    const QRect generated = edit->geometry();

    // Design mode: a drag moves the edit by (40, 30); a drag from its
    // bottom-right corner makes it 10 pixels wider; the tool window
    // inspects what was pressed.
    w->setDesignMode(true);
    // Switching on design mode is expected to have bound the shared tool window to this form
    // window.
    TFPropriedades *tool = TFPropriedades::instance();
    QCOMPARE(tool->EditedWindow.data(), w.get());
    // Sends press, one move and release directly with sendEvent, so the drag happens synchronously
    // with no event loop; from is local to target and the global points are mapped from it.
    const auto drag = [](QWidget *target, QPoint from, QPoint by) {
        const QPoint global = target->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    drag(edit, QPoint(5, 5), QPoint(40, 30));
    QCOMPARE(tool->inspected(), edit);
    QCOMPARE(edit->geometry().topLeft(), generated.topLeft() + QPoint(40, 30));
    // Pressed two pixels inside the bottom-right corner, where a drag resizes instead of moving;
    // 10 pixels right widens the edit by 10.
    drag(edit, QPoint(edit->width() - 2, edit->height() - 2), QPoint(10, 0));
    QCOMPARE(edit->width(), generated.width() + 10);
    const QRect moved = edit->geometry();

    // The inspector changes a property in place.
    for (int row = 0; row < tool->dxRTTIInspector1->rowCount(); ++row) {
        if (tool->dxRTTIInspector1->item(row, 0)->text() == QLatin1String("Hint"))
            tool->dxRTTIInspector1->item(row, 1)->setText(QStringLiteral("Quem compra"));
    }
    QCOMPARE(edit->toolTip(), QStringLiteral("Quem compra"));

    // The designer lets nothing through while a dialog holds it.
    w->dxfDesigner1->hold();
    drag(edit, QPoint(5, 5), QPoint(40, 30));
    QCOMPARE(edit->geometry(), moved);
    w->dxfDesigner1->release();

    tool->ButtonSalvar->click();
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    // Reads the raw blob back and parses it, so the check covers the stored bytes, not just the
    // live widget.
    const QVariant blob = env.session.dicionario->selectValue(
        QStringLiteral("SELECT PROPRIEDADES FROM OBJETOS WHERE FORMULARIO = 'PEDIDOS' AND OBJETO = 'EDT10_CLIENTE'"));
    const ComponentStream::Result stored = ComponentStream::read(blob.toByteArray());
    QVERIFY2(stored.component, qPrintable(stored.error));
    QCOMPARE(stored.component->className, QByteArray("TDBEdit"));
    QCOMPARE(stored.component->property(QStringLiteral("Left"))->toInteger(), moved.left());
    QCOMPARE(stored.component->property(QStringLiteral("Hint"))->toText(), QStringLiteral("Quem compra"));
    w->setDesignMode(false);
    QVERIFY(w->close());
    // The window is destroyed before reopening, so the reopened geometry can only come from the
    // store.
    w.reset();

    // Reopened: the edit where it was saved; after "Deletar", where the
    // layout puts it.
    w = env.open();
    edit = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    QCOMPARE(edit->geometry(), moved);
    QCOMPARE(edit->toolTip(), QStringLiteral("Quem compra"));
    w->setDesignMode(true);
    // Inspected explicitly, since the earlier window and its controls are gone.
    tool->inspect(edit);
    tool->ButtonDeletar->click();
    QVERIFY(env.reported.isEmpty());
    // The edit's row was the only one in OBJETOS, so deleting it leaves the table empty.
    QCOMPARE(env.session.dicionario->selectValue(QStringLiteral("SELECT COUNT(*) FROM OBJETOS")).toInt(), 0);
    w->setDesignMode(false);
    QVERIFY(w->close());
    w.reset();
    w = env.open();
    QCOMPARE(w->control(QStringLiteral("EDT10_CLIENTE"))->geometry(), generated);

    // A control without a name has no row to be kept in.
    w->setDesignMode(true);
    // A QLabel made here has an empty object name, unlike the generated controls.
    auto *unnamed = new QLabel(w.get());
    tool->inspect(unnamed);
    tool->ButtonSalvar->click();
    QCOMPARE(env.reported, QStringList{QStringLiteral("O controle não tem nome; suas propriedades não podem ser gravadas...")});
    // The error is reported and no row is written.
    QCOMPARE(env.session.dicionario->selectValue(QStringLiteral("SELECT COUNT(*) FROM OBJETOS")).toInt(), 0);
    w->setDesignMode(false);
    QVERIFY(w->close());
}

void TestStoredProperties::inspectorFollowsTheControlEntered()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto orders = env.open();
    auto clients = env.open(QStringLiteral("CLIENTES"));
    QVERIFY(QTest::qWaitForWindowExposed(clients.get()));
    // Only PEDIDOS is put in design mode, yet focus and clicks in CLIENTES are followed too.
    orders->setDesignMode(true);
    TFPropriedades *tool = TFPropriedades::instance();

    // Outside design mode, entering an edit or clicking a label of any
    // form window makes it the inspected control.
    auto *name = clients->control(QStringLiteral("EDT10_NOME"));
    clients->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(clients.get()));
    // The window must be active first, or setFocus would not give the edit focus and the inspector
    // would not follow.
    name->setFocus();
    QCOMPARE(tool->inspected(), name);
    QWidget *label = orders->control(QStringLiteral("LBL10_CLIENTE"));
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(tool->inspected(), label);

    // Stored under the form the control belongs to, not the one last put
    // in design mode.
    tool->inspect(name);
    tool->ButtonSalvar->click();
    QVERIFY(env.reported.isEmpty());
    // The row's FORMULARIO is CLIENTES, the edit's own form, even though PEDIDOS was the window
    // put in design mode.
    QCOMPARE(env.session.dicionario
                 ->selectValue(QStringLiteral("SELECT FORMULARIO FROM OBJETOS WHERE OBJETO = 'EDT10_NOME'"))
                 .toString(),
             QStringLiteral("CLIENTES"));
    orders->setDesignMode(false);
    QVERIFY(clients->close());
    QVERIFY(orders->close());
}

void TestStoredProperties::designModeFromTheToolsMenu_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<QStringList>("reported");
    // S grants the FERRAMENTAS right: the designer switches on and nothing is reported; N reports
    // the restricted-access message and leaves it off.
    QTest::newRow("with FERRAMENTAS") << QStringLiteral("S") << true << QStringList();
    QTest::newRow("without") << QStringLiteral("N") << false << QStringList{QStringLiteral("Acesso Restrito...")};
}

void TestStoredProperties::designModeFromTheToolsMenu()
{
    QFETCH(QString, right);
    QFETCH(bool, switchedOn);
    QFETCH(QStringList, reported);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Loads the user from a one-row select that returns user 7 with the FERRAMENTAS value of the
    // data row.
    env.session.user.load(env.session.dados->select(
        QStringLiteral("SELECT 7 AS USUARIO, CAST(:F AS VARCHAR(1)) AS FERRAMENTAS"), {{QStringLiteral("F"), right}}));
    auto w = env.open();
    // The tools submenu holds a submenu with the same caption, hence the caption repeated in the
    // path.
    const QStringList root{QStringLiteral("Desenvolvimento"), QStringLiteral("Desenvolvimento")};
    QAction *on = menuEntry(w->PopupMenu1, root + QStringList{QStringLiteral("Ativar")});
    QAction *off = menuEntry(w->PopupMenu1, root + QStringList{QStringLiteral("Desativar")});
    QVERIFY(on && off);
    on->trigger();
    QCOMPARE(env.reported, reported);
    QCOMPARE(w->dxfDesigner1->isActive(), switchedOn);
    // The false argument goes with the check below, which allows the pointer to be null when the
    // designer was refused.
    TFPropriedades *tool = TFPropriedades::instance(false);
    QCOMPARE(tool && tool->isVisible(), switchedOn);
    if (switchedOn)
        QCOMPARE(tool->EditedWindow.data(), w.get());
    // Switching off needs no right.
    off->trigger();
    QVERIFY(!w->dxfDesigner1->isActive());
    // The report list is unchanged after switching off, so switching off added no message.
    QCOMPARE(env.reported, reported);
    QVERIFY(w->close());
}

void TestStoredProperties::engineDialogsHoldTheDesigner()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    w->setDesignMode(true);
    // The window's own question (a delete's, a rule's): while it is up the
    // designer lets it be answered; afterwards it designs again.
    bool activeDuringDialog = true;
    // A zero-delay timer runs inside the event loop the confirmation dialog starts, so this lambda
    // sees the dialog while confirm() is still waiting.
    QTimer::singleShot(0, [&] {
        TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
        // Waits until the shared confirmation dialog is on screen before reading the designer's
        // state.
        QTRY_VERIFY(dialog.isVisible());
        activeDuringDialog = w->dxfDesigner1->isActive();
        // Answering no makes confirm() return false, which the next line checks.
        QTest::mouseClick(dialog.btnNao, Qt::LeftButton);
    });
    QVERIFY(!w->records().prompts().confirm(QStringLiteral("Confirma?")));
    QVERIFY(!activeDuringDialog);
    // Once the dialog has closed, the designer is active again without being switched on anew.
    QVERIFY(w->dxfDesigner1->isActive());
    w->setDesignMode(false);
    QVERIFY(w->close());
}

void TestStoredProperties::enteredEditStandsOutAndShowsItsHint()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // A stored colour is what the edit goes back to when it is left.
    env.store(QStringLiteral("PEDIDOS"), QStringLiteral("EDT10_CLIENTE"),
              ComponentStream::write(component("TDBEdit", "EDT10_CLIENTE",
                                               {prop("Color", StreamValue::fromInt(0x00FFFF)),
                                                prop("Hint", StreamValue::fromText(QStringLiteral("Quem compra")))})));
    auto w = env.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QWidget *client = w->control(QStringLiteral("EDT10_CLIENTE"));
    QWidget *date = w->control(QStringLiteral("EDT10_DATA"));
    // The colour an entered edit takes: the application palette's ToolTipBase for that widget.
    const QColor infoBk = QApplication::palette(client).color(QPalette::ToolTipBase);
    // Taken before the date edit is entered, to check later that design mode restores it.
    const QColor dateColour = date->palette().color(QPalette::Base);

    client->setFocus();
    QCOMPARE(client->palette().color(QPalette::Base), infoBk);
    // Entering an edit shows its hint in the window's hint label; here the stored Hint.
    QCOMPARE(w->Label_Hint->text(), QStringLiteral("Quem compra"));
    date->setFocus();
    // The stored 0x00FFFF is BGR with red and green bytes set, so the edit goes back to
    // QColor(255, 255, 0) when left.
    QCOMPARE(client->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(date->palette().color(QPalette::Base), infoBk);
    // The date edit has no stored hint, so the label shows the date edit's own tooltip.
    QCOMPARE(w->Label_Hint->text(), date->toolTip());

    // Design mode gives the edit its own colour back, so that what the
    // inspector stores is not the entry colour.
    w->setDesignMode(true);
    QCOMPARE(date->palette().color(QPalette::Base), dateColour);
    w->setDesignMode(false);
    QVERIFY(w->close());
}

void TestStoredProperties::inspectorEditsEachKindWithItsEditor_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("editorClass");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("integer") << QStringLiteral("Width") << QByteArray("QSpinBox") << QStringLiteral("123") << QVariant(123);
    QTest::newRow("font size") << QStringLiteral("Font.Size") << QByteArray("QSpinBox") << QStringLiteral("14") << QVariant(14);
    // Booleans are picked by text from a combo box, so True is entered as a caption.
    QTest::newRow("boolean") << QStringLiteral("ReadOnly") << QByteArray("QComboBox") << QStringLiteral("True")
                             << QVariant(true);
    QTest::newRow("colour by name") << QStringLiteral("Color") << QByteArray("QComboBox") << QStringLiteral("clRed")
                                    << QVariant(0x0000FF);
    // 65280 is 0x00FF00, the green byte in BGR order; the combo box also takes a number typed in
    // place of a name.
    QTest::newRow("colour typed as a number") << QStringLiteral("Font.Color") << QByteArray("QComboBox")
                                              << QStringLiteral("65280") << QVariant(0x00FF00);
    QTest::newRow("text") << QStringLiteral("Hint") << QByteArray("QLineEdit") << QStringLiteral("Dica") << QVariant(QStringLiteral("Dica"));
    // A set is typed as bracketed text in a line edit, and two names give a list of two.
    QTest::newRow("font style") << QStringLiteral("Font.Style") << QByteArray("QLineEdit") << QStringLiteral("[fsBold, fsItalic]")
                                << QVariant(QStringList{QStringLiteral("fsBold"), QStringLiteral("fsItalic")});
    // Whatever family this machine has.
    const QString family = QFontDatabase::families().value(0);
    QTest::newRow("font name") << QStringLiteral("Font.Name") << QByteArray("QFontComboBox") << family << QVariant(family);
}

void TestStoredProperties::inspectorEditsEachKindWithItsEditor()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, editorClass);
    QFETCH(QString, entered);
    QFETCH(QVariant, expected);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->setDesignMode(true);
    TFPropriedades *tool = TFPropriedades::instance();
    QWidget *edit = w->control(QStringLiteral("EDT10_CLIENTE"));
    tool->inspect(edit);
    QTableWidget *inspector = tool->dxRTTIInspector1;
    QTableWidgetItem *value = nullptr;
    // The row is found by caption in column 0; no match leaves value null, which the check below
    // reports by the property name.
    for (int row = 0; row < inspector->rowCount(); ++row) {
        if (inspector->item(row, 0)->text() == property)
            value = inspector->item(row, 1);
    }
    QVERIFY2(value, qPrintable(property));
    // Opening the editor puts a widget on the cell, which indexWidget retrieves.
    inspector->editItem(value);
    QWidget *editor = inspector->indexWidget(inspector->indexFromItem(value));
    QVERIFY(editor);
    // The kind of editor depends on the property's kind: spin box, combo box, font combo box or
    // line edit.
    QVERIFY2(editor->inherits(editorClass.constData()), editor->metaObject()->className());
    // QFontComboBox is tested before QComboBox, because it inherits QComboBox and would otherwise
    // go to the plain text branch.
    if (auto *fonts = qobject_cast<QFontComboBox *>(editor))
        fonts->setCurrentFont(QFont(entered));
    else if (auto *choice = qobject_cast<QComboBox *>(editor))
        choice->setCurrentText(entered);
    else if (auto *number = qobject_cast<QSpinBox *>(editor))
        number->setValue(entered.toInt());
    else
        qobject_cast<QLineEdit *>(editor)->setText(entered);
    // Emitting the delegate's commitData makes the view write the editor's value back through the
    // delegate, as a user leaving the editor would.
    Q_EMIT inspector->itemDelegateForColumn(1)->commitData(editor);
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
    // The value must reach the control itself, read back through the same facade name as the row.
    compareFacadeValue(edit, property, expected);
    if (QTest::currentTestFailed())
        return;
    w->setDesignMode(false);
    QVERIFY(w->close());
}

QTEST_MAIN(TestStoredProperties)
#include "tst_storedproperties.moc"
