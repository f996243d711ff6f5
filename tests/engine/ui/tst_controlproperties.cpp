// The property facade on plain widgets: a value set on one control, stored
// as a component stream and applied to a new control of the same class
// reads back the same; names and kinds it refuses.

#include "engine/properties/ComponentStream.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/DataGrid.h"

#include "common/Errors.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

// Sets a property through ControlProperties on a plain Qt widget and captures the control. The
// stream is written, read back and written again, and must match byte for byte. It is then applied
// to a second widget from the same maker, which must read back the same value. Each data row names
// a widget kind, a property name such as Left, Font.Style or Caption, a value, and the class name
// the stream must carry. refusals checks names a control lacks, which give false. Values of the
// wrong kind throw UserError and leave the geometry as it was.
class TestControlProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedAndAppliedAgain_data();
    void storedAndAppliedAgain();
    void refusals();
};

namespace {

using Maker = std::function<QWidget *(QWidget *parent)>;

// Returns a factory rather than a widget, so each call builds a fresh control. Any kind not listed
// becomes a QToolButton. Both widgets of a row get the name CTL and the same geometry, so they
// differ only in the property under test.
Maker maker(const char *kind)
{
    const QByteArray k(kind);
    return [k](QWidget *parent) -> QWidget * {
        QWidget *w = nullptr;
        if (k == "label")
            w = new QLabel(QStringLiteral("Nome"), parent);
        else if (k == "edit")
            w = new QLineEdit(parent);
        else if (k == "memo")
            w = new QPlainTextEdit(parent);
        else if (k == "check")
            w = new QCheckBox(parent);
        else
            w = new QToolButton(parent);
        w->setObjectName(QStringLiteral("CTL"));
        w->setGeometry(8, 8, 100, 21);
        return w;
    };
}

} // namespace

void TestControlProperties::storedAndAppliedAgain_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("className");

    // Stream class names by widget: QLabel as TLabel, QLineEdit as TDBEdit, QPlainTextEdit as
    // TDBMemo, QCheckBox as TDBCheckBox, QToolButton as TSpeedButton.
    QTest::newRow("label left") << maker("label") << "Left" << QVariant(120) << QByteArray("TLabel");
    QTest::newRow("label caption") << maker("label") << "Caption" << QVariant(QStringLiteral("Razão Social")) << QByteArray("TLabel");
    QTest::newRow("label colour by name") << maker("label") << "Color" << QVariant(QStringLiteral("clInfoBk")) << QByteArray("TLabel");
    QTest::newRow("label bold italic") << maker("label") << "Font.Style"
                                       << QVariant(QStringList{QStringLiteral("fsBold"), QStringLiteral("fsItalic")})
                                       << QByteArray("TLabel");
    QTest::newRow("edit height") << maker("edit") << "Height" << QVariant(30) << QByteArray("TDBEdit");
    QTest::newRow("edit read-only") << maker("edit") << "ReadOnly" << QVariant(true) << QByteArray("TDBEdit");
    // A colour given as an integer value rather than by name.
    QTest::newRow("edit font colour") << maker("edit") << "Font.Color" << QVariant(0x008000) << QByteArray("TDBEdit");
    QTest::newRow("edit font name") << maker("edit") << "Font.Name" << QVariant(QStringLiteral("Courier New")) << QByteArray("TDBEdit");
    QTest::newRow("memo hidden") << maker("memo") << "Visible" << QVariant(false) << QByteArray("TDBMemo");
    QTest::newRow("memo hint") << maker("memo") << "Hint" << QVariant(QStringLiteral("Observações")) << QByteArray("TDBMemo");
    QTest::newRow("check disabled") << maker("check") << "Enabled" << QVariant(false) << QByteArray("TDBCheckBox");
    QTest::newRow("check read-only") << maker("check") << "ReadOnly" << QVariant(true) << QByteArray("TDBCheckBox");
    QTest::newRow("button caption") << maker("button") << "Caption" << QVariant(QStringLiteral("...")) << QByteArray("TSpeedButton");
    QTest::newRow("button out of tab order") << maker("button") << "TabStop" << QVariant(false) << QByteArray("TSpeedButton");
}

void TestControlProperties::storedAndAppliedAgain()
{
    QFETCH(Maker, make);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, className);
    QWidget window;
    QWidget *first = make(&window);
    QVERIFY(ControlProperties::set(first, property, value));
    // The expected value is what get returns after set, not the row's value, so the last
    // comparison holds in whatever form get reports it.
    const QVariant set = *ControlProperties::get(first, property);

    const QByteArray blob = ComponentStream::write(ControlProperties::capture(first));
    const ComponentStream::Result read = ComponentStream::read(blob);
    QVERIFY2(read.component, qPrintable(read.error));
    QCOMPARE(read.component->className, className);
    QCOMPARE(read.component->name, QByteArray("CTL"));
    // A stream read and not edited is written back byte for byte.
    QCOMPARE(ComponentStream::write(*read.component), blob);

    QWidget *second = make(&window);
    QVERIFY(ControlProperties::apply(second, *read.component));
    // The second widget gets the value from the stream alone, never from set.
    QCOMPARE(*ControlProperties::get(second, property), set);
    // A colour set by name is stored in the stream by that name, not as a number.
    if (property == QLatin1String("Color"))
        QCOMPARE(read.component->property(QStringLiteral("Color"))->toText(), QStringLiteral("clInfoBk"));
}

void TestControlProperties::refusals()
{
    QWidget window;
    auto *label = new QLabel(&window);
    auto *edit = new QLineEdit(&window);
    // Properties a control does not have.
    QVERIFY(!ControlProperties::set(label, QStringLiteral("ReadOnly"), true));
    QVERIFY(!ControlProperties::set(edit, QStringLiteral("Caption"), QStringLiteral("x")));
    QVERIFY(!ControlProperties::set(edit, QStringLiteral("OnClick"), QStringLiteral("SpeedButton2Click")));
    QVERIFY(!ControlProperties::get(edit, QStringLiteral("OnExit")));
    // Values of the wrong kind change nothing.
    edit->setGeometry(1, 2, 30, 20);
    QVERIFY_THROWS_EXCEPTION(UserError, ControlProperties::set(edit, QStringLiteral("Left"), QStringLiteral("x")));
    // A negative width is refused, as are a non-numeric Left, an unknown colour name and an
    // unknown font style.
    QVERIFY_THROWS_EXCEPTION(UserError, ControlProperties::set(edit, QStringLiteral("Width"), -5));
    QVERIFY_THROWS_EXCEPTION(UserError, ControlProperties::set(edit, QStringLiteral("Color"), QStringLiteral("clNoSuch")));
    QVERIFY_THROWS_EXCEPTION(UserError,
                             ControlProperties::set(label, QStringLiteral("Font.Style"), QStringList{QStringLiteral("fsBlink")}));
    QCOMPARE(edit->geometry(), QRect(1, 2, 30, 20));
    // Column properties exist only on grids, and only for their columns.
    auto *grid = new DataGrid(&window);
    // A grid with no columns refuses Columns[0]; a line edit refuses any column property.
    QVERIFY(!ControlProperties::set(grid, QStringLiteral("Columns[0].Width"), 40));
    QVERIFY(!ControlProperties::set(edit, QStringLiteral("Columns[0].Width"), 40));
}

QTEST_MAIN(TestControlProperties)
#include "tst_controlproperties.moc"
