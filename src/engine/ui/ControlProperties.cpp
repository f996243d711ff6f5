/*
 * Reads and writes a widget's properties by the names a stored form stream uses (Left, Caption,
 * Font.Color, Columns[n].Width and so on), mapping each name onto the Qt widget state that shows
 * it. Every change goes through the private `write`, which is run once as a dry run to check that
 * the name applies and the value is acceptable, and then again to change the widget. `set` and
 * `apply` both keep that two-pass order, so a refused value leaves the widget untouched. `get`,
 * `names` and `capture` read back the same names, and dynamic property tags remember stored
 * colours and the read-only flag of check boxes. `fromStream` turns a stream value into the
 * QVariant kind `write` expects, while `capture` builds a stream component from the geometry plus
 * the properties that differ from their defaults.
 */
#include "engine/ui/ControlProperties.h"

#include "common/Errors.h"
#include "engine/properties/ColorNames.h"
#include "engine/properties/VisualProperties.h"
#include "engine/ui/DataGrid.h"

#include "common/dataset/DatasetModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>

namespace ControlProperties {

namespace {

// Dynamic properties that remember the stored colour a widget was given,
// so that "clInfoBk" reads back as itself and not as its RGB value.
const char *const kColourTag = "talvenorColor";
// The same kind of tag as kColourTag, kept for the text role that Font.Color writes.
const char *const kFontColourTag = "talvenorFontColor";
// Written by setReadOnly for every widget, but read back only for widgets that are not line edits,
// plain text edits or item views, which in practice means check boxes.
const char *const kReadOnlyTag = "talvenorReadOnly";

// The order is fixed: FONT.STYLE and fontStyleOf index this list as 0 bold, 1 italic, 2 underline
// and 3 strike-out.
const QStringList kFontStyles = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline"),
                                 QStringLiteral("fsStrikeOut")};

// Unknown means the name does not apply to this widget, so set returns false and apply skips it.
// Refused means the name applies but the value has the wrong type or range. Done means the value
// was accepted by a dry run or written.
enum class Outcome { Unknown, Refused, Done };

// Item views count as editors, so a grid gets the Base background, the Text colour and the
// ReadOnly property.
bool isEditor(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QAbstractItemView *>(w);
}

// A widget whose parent's parent is a QTabWidget is taken to be a tab page, as a page inside the
// tab widget's stack is, and its caption is the tab text.
bool hasCaption(const QWidget *w)
{
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) || w->isWindow()
           || qobject_cast<const QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
}

bool hasReadOnly(const QWidget *w)
{
    return isEditor(w) || qobject_cast<const QCheckBox *>(w);
}

// Only labels are excluded, so windows and panels also list TabStop and TabOrder.
bool takesFocus(const QWidget *w)
{
    return !qobject_cast<const QLabel *>(w);
}

QPalette::ColorRole backgroundRole(const QWidget *w)
{
    return isEditor(w) ? QPalette::Base : QPalette::Window;
}

QPalette::ColorRole textRole(const QWidget *w)
{
    if (isEditor(w))
        return QPalette::Text;
    if (qobject_cast<const QAbstractButton *>(w))
        return QPalette::ButtonText;
    return QPalette::WindowText;
}

// The palette role a system colour index stands for.
QPalette::ColorRole systemRole(int index)
{
    // Indexes not listed fall back to Window, and 6 and 21 both map to Shadow, so the mapping
    // cannot be reversed.
    switch (index) {
    case 5: return QPalette::Base;              // clWindow
    case 6: return QPalette::Shadow;            // clWindowFrame
    case 7: return QPalette::WindowText;        // clMenuText
    case 8: return QPalette::Text;              // clWindowText
    case 13: return QPalette::Highlight;        // clHighlight
    case 14: return QPalette::HighlightedText;  // clHighlightText
    case 15: return QPalette::Button;           // clBtnFace
    case 16: return QPalette::Dark;             // clBtnShadow
    case 17: return QPalette::PlaceholderText;  // clGrayText
    case 18: return QPalette::ButtonText;       // clBtnText
    case 20: return QPalette::Light;            // clBtnHighlight
    case 21: return QPalette::Shadow;           // cl3DDkShadow
    case 22: return QPalette::Midlight;         // cl3DLight
    case 23: return QPalette::ToolTipText;      // clInfoText
    case 24: return QPalette::ToolTipBase;      // clInfoBk
    default: return QPalette::Window;
    }
}

// Packs red into bits 0–7, green into bits 8–15 and blue into bits 16–23, dropping alpha;
// QColor(0x12, 0x34, 0x56) gives 0x563412. The result is never above 0xFFFFFF.
qint32 storedOf(const QColor &c)
{
    return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Both lie above 0xFFFFFF, so no packed RGB equals them; setColour treats either one as "use the
// application palette".
constexpr qint32 kNone = 0x1FFFFFFF;
constexpr qint32 kDefault = 0x20000000;

// A string tries a colour name first, then a base-10 integer, so "0xFF" is refused. Other variants
// accept values from the qint32 minimum up to 0xFFFFFFFF, and unsigned values wrap: 4278190080
// (0xFF000000) becomes -16777216.
std::optional<qint32> colourValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        if (const auto named = ColorNames::value(v.toString()))
            return named;
        bool ok = false;
        const qint32 n = v.toString().toInt(&ok);
        return ok ? std::optional<qint32>(n) : std::nullopt;
    }
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > 0xFFFFFFFFLL)
        return std::nullopt;
    return qint32(quint32(n));
}

// A colour name when the value has one, so that a stored stream says
// "clInfoBk" as the window library would.
StreamValue colourStream(qint32 value)
{
    QString found;
    // When several names share a value, the first one ColorNames visits wins; a value with no name
    // is written as a plain integer.
    ColorNames::forEach([&](const QString &name, qint32 v) {
        if (found.isEmpty() && v == value)
            found = name;
    });
    return found.isEmpty() ? StreamValue::fromInt(value) : StreamValue::fromIdent(found);
}

// Bools are refused even though toLongLong would convert them. Strings such as "12" pass through
// the conversion, and anything outside ±100000 is refused.
std::optional<int> intValue(const QVariant &v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || v.typeId() == QMetaType::Bool || n < -100000 || n > 100000)
        return std::nullopt;
    return int(n);
}

// Strict: only a real bool variant is accepted, so the string "true" or the integer 1 is Refused.
std::optional<bool> boolValue(const QVariant &v)
{
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

// The reset path copies the role from the application palette for this widget's class and clears
// the tag. Any other value is resolved by colour(), so system indexes follow the palette, and the
// stored value is kept in the tag for readColour.
void setColour(QWidget *w, QPalette::ColorRole role, const char *tag, qint32 value)
{
    QPalette p = w->palette();
    if (value == kDefault || value == kNone) {
        p.setColor(role, QApplication::palette(w).color(role));
        w->setProperty(tag, QVariant());
    } else {
        p.setColor(role, colour(value, w));
        w->setProperty(tag, value);
    }
    w->setPalette(p);
    // A label paints its Window role only when it auto-fills its background, so auto-fill is
    // switched on for an explicit colour and off on reset.
    if (role == QPalette::Window && qobject_cast<QLabel *>(w))
        w->setAutoFillBackground(value != kDefault && value != kNone);
}

// The tag is trusted only while the palette still shows the colour the tag resolves to. If the
// palette was changed some other way, the packed RGB of what is shown is returned instead.
qint32 readColour(const QWidget *w, QPalette::ColorRole role, const char *tag)
{
    const QVariant stored = w->property(tag);
    if (stored.isValid() && w->palette().color(role) == colour(stored.toInt(), w))
        return stored.toInt();
    return storedOf(w->palette().color(role));
}

bool colourIsDefault(const QWidget *w, QPalette::ColorRole role, const char *tag)
{
    // Both conditions are needed: a tagged colour that happens to equal the application colour
    // still counts as set, so capture writes it.
    return !w->property(tag).isValid() && w->palette().color(role) == QApplication::palette(w).color(role);
}

// The focusable siblings of `w` in the order Tab visits them.
QList<QWidget *> tabSiblings(const QWidget *w)
{
    QList<QWidget *> out;
    QWidget *parent = w->parentWidget();
    if (!parent)
        return out;
    QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The walk starts at the parent's successor in the focus chain and stops when it comes back to
    // that widget. The guard bounds the loop if the chain never closes.
    QWidget *start = parent->nextInFocusChain();
    QWidget *step = start;
    // Walk the window's focus chain once; siblings come out in Tab order.
    for (int guard = 0; step && guard < 100000; ++guard) {
        if (children.contains(step) && !out.contains(step))
            out << step;
        step = step->nextInFocusChain();
        if (step == start)
            break;
    }
    // Direct children that the chain never reached are appended at the end, in findChildren order,
    // so every sibling appears exactly once.
    for (QWidget *c : children) {
        if (!out.contains(c))
            out << c;
    }
    return out;
}

struct ColumnPath
{
    int index = -1;
    QString member; // TITLE.CAPTION, WIDTH, VISIBLE
};

// Expects an upper-cased name. The index has one to four digits (0–9999), and the remainder is
// checked later by writeColumn or readColumn.
std::optional<ColumnPath> columnPath(const QString &upper)
{
    static const QRegularExpression re(QStringLiteral("^COLUMNS\\[(\\d{1,4})\\]\\.(.+)$"));
    const QRegularExpressionMatch m = re.match(upper);
    if (!m.hasMatch())
        return std::nullopt;
    return ColumnPath{m.captured(1).toInt(), m.captured(2)};
}

Outcome writeColumn(DataGrid *grid, const ColumnPath &path, const QVariant &value, bool dryRun)
{
    // An index out of range or a grid without a dataset model gives Unknown, so set returns false
    // rather than throwing.
    if (path.index < 0 || path.index >= grid->columns().size() || !grid->datasetModel())
        return Outcome::Unknown;
    if (path.member == QLatin1String("TITLE.CAPTION")) {
        if (!dryRun)
            grid->datasetModel()->setColumnTitle(path.index, value.toString());
        return Outcome::Done;
    }
    if (path.member == QLatin1String("WIDTH")) {
        const auto n = intValue(value);
        // Width must be a non-negative integer; TITLE.CAPTION above accepts any value through
        // toString and is never refused.
        if (!n || *n < 0)
            return Outcome::Refused;
        if (!dryRun)
            grid->setColumnWidth(path.index, *n);
        return Outcome::Done;
    }
    if (path.member == QLatin1String("VISIBLE")) {
        const auto b = boolValue(value);
        if (!b)
            return Outcome::Refused;
        if (!dryRun)
            grid->setColumnHidden(path.index, !*b);
        return Outcome::Done;
    }
    return Outcome::Unknown;
}

std::optional<QVariant> readColumn(const DataGrid *grid, const ColumnPath &path)
{
    if (path.index < 0 || path.index >= grid->columns().size() || !grid->model())
        return std::nullopt;
    if (path.member == QLatin1String("TITLE.CAPTION"))
        return grid->model()->headerData(path.index, Qt::Horizontal).toString();
    if (path.member == QLatin1String("WIDTH"))
        return grid->columnWidth(path.index);
    if (path.member == QLatin1String("VISIBLE"))
        return !grid->isColumnHidden(path.index);
    return std::nullopt;
}

// Tries the same cases, in the same order, as hasCaption; a widget that matches none of them is
// left unchanged.
void setCaption(QWidget *w, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
    else if (w->isWindow())
        w->setWindowTitle(text);
    else if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        tabs->setTabText(tabs->indexOf(w), text);
}

QString caption(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (w->isWindow())
        return w->windowTitle();
    if (auto *tabs = qobject_cast<const QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        return tabs->tabText(tabs->indexOf(const_cast<QWidget *>(w)));
    return {};
}

void setReadOnly(QWidget *w, bool readOnly)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setReadOnly(readOnly);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setReadOnly(readOnly);
    else if (auto *view = qobject_cast<QAbstractItemView *>(w))
        view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                             | QAbstractItemView::AnyKeyPressed);
    else {
        // A check box keeps its look and ignores the user.
        w->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        // Clearing read-only sets StrongFocus, which also makes TabStop read back as true.
        w->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    }
    w->setProperty(kReadOnlyTag, readOnly);
}

bool readOnly(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->isReadOnly();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        return memo->isReadOnly();
    // A view counts as read-only only when its triggers are exactly NoEditTriggers.
    if (auto *view = qobject_cast<const QAbstractItemView *>(w))
        return view->editTriggers() == QAbstractItemView::NoEditTriggers;
    return w->property(kReadOnlyTag).toBool();
}

void setTabOrder(QWidget *w, int position)
{
    QList<QWidget *> order = tabSiblings(w);
    order.removeOne(w);
    // The position is clamped to the other siblings' count. With siblings A, B, C, moving B to
    // position 5 gives the order A, C, B, and consecutive pairs are then chained.
    order.insert(qBound(0, position, int(order.size())), w);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// `upper` must already be upper-cased. A dry run returns before any change, and a grid's
// Columns[n] path is matched first, so "COLUMNS[0].WIDTH" never reaches the plain WIDTH branch.
Outcome write(QWidget *w, const QString &upper, const QVariant &value, bool dryRun)
{
    if (auto *grid = qobject_cast<DataGrid *>(w)) {
        if (const auto path = columnPath(upper))
            return writeColumn(grid, *path, value, dryRun);
    }
    if (upper == QLatin1String("LEFT") || upper == QLatin1String("TOP") || upper == QLatin1String("WIDTH")
        || upper == QLatin1String("HEIGHT")) {
        const auto n = intValue(value);
        // Left and Top may be negative; only Width and Height must be zero or more.
        if (!n || ((upper == QLatin1String("WIDTH") || upper == QLatin1String("HEIGHT")) && *n < 0))
            return Outcome::Refused;
        if (dryRun)
            return Outcome::Done;
        // LEFT and TOP move the rectangle and keep its size, while WIDTH and HEIGHT resize it and
        // keep the top-left corner.
        QRect r = w->geometry();
        if (upper == QLatin1String("LEFT"))
            r.moveLeft(*n);
        else if (upper == QLatin1String("TOP"))
            r.moveTop(*n);
        else if (upper == QLatin1String("WIDTH"))
            r.setWidth(*n);
        else
            r.setHeight(*n);
        w->setGeometry(r);
        return Outcome::Done;
    }
    if (upper == QLatin1String("VISIBLE") || upper == QLatin1String("ENABLED") || upper == QLatin1String("TABSTOP")
        || upper == QLatin1String("READONLY")) {
        // The capability checks come before the value check, so a bad value for a property the
        // widget lacks gives Unknown, not Refused.
        if (upper == QLatin1String("READONLY") && !hasReadOnly(w))
            return Outcome::Unknown;
        if (upper == QLatin1String("TABSTOP") && !takesFocus(w))
            return Outcome::Unknown;
        const auto b = boolValue(value);
        if (!b)
            return Outcome::Refused;
        if (dryRun)
            return Outcome::Done;
        if (upper == QLatin1String("VISIBLE"))
            w->setVisible(*b);
        else if (upper == QLatin1String("ENABLED"))
            w->setEnabled(*b);
        else if (upper == QLatin1String("TABSTOP"))
            w->setFocusPolicy(*b ? Qt::StrongFocus : Qt::ClickFocus);
        else
            setReadOnly(w, *b);
        return Outcome::Done;
    }
    // These four properties accept any value through toString and are never Refused.
    if (upper == QLatin1String("CAPTION") || upper == QLatin1String("HINT") || upper == QLatin1String("TEXT")
        || upper == QLatin1String("FONT.NAME")) {
        if (upper == QLatin1String("CAPTION") && !hasCaption(w))
            return Outcome::Unknown;
        if (upper == QLatin1String("TEXT") && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QPlainTextEdit *>(w))
            return Outcome::Unknown;
        if (dryRun)
            return Outcome::Done;
        const QString text = value.toString();
        if (upper == QLatin1String("CAPTION"))
            setCaption(w, text);
        else if (upper == QLatin1String("HINT"))
            w->setToolTip(text);
        else if (upper == QLatin1String("FONT.NAME")) {
            QFont f = w->font();
            f.setFamily(text);
            w->setFont(f);
        } else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(text);
        else
            static_cast<QPlainTextEdit *>(w)->setPlainText(text);
        return Outcome::Done;
    }
    if (upper == QLatin1String("COLOR") || upper == QLatin1String("FONT.COLOR")) {
        const auto c = colourValue(value);
        if (!c)
            return Outcome::Refused;
        if (!dryRun) {
            if (upper == QLatin1String("COLOR"))
                setColour(w, backgroundRole(w), kColourTag, *c);
            else
                setColour(w, textRole(w), kFontColourTag, *c);
        }
        return Outcome::Done;
    }
    if (upper == QLatin1String("FONT.SIZE") || upper == QLatin1String("FONT.HEIGHT")) {
        const auto n = intValue(value);
        // FONT.SIZE must be a positive point size. FONT.HEIGHT may have either sign within ±500
        // and sets the pixel size from its absolute value, so -13 and 13 both give 13 pixels.
        if (!n || *n == 0 || qAbs(*n) > 500 || (upper == QLatin1String("FONT.SIZE") && *n < 0))
            return Outcome::Refused;
        if (dryRun)
            return Outcome::Done;
        QFont f = w->font();
        // A negative height is the letters' height in pixels, a positive one
        // the whole cell's, as the window library counts them.
        if (upper == QLatin1String("FONT.SIZE"))
            f.setPointSize(*n);
        else
            f.setPixelSize(qAbs(*n));
        w->setFont(f);
        return Outcome::Done;
    }
    if (upper == QLatin1String("FONT.STYLE")) {
        // Requires a QStringList, which fromStream builds from a set value. Names match
        // case-insensitively, a single unknown name refuses the whole list, and an empty list
        // clears all four styles.
        if (value.typeId() != QMetaType::QStringList)
            return Outcome::Refused;
        const QStringList names = value.toStringList();
        for (const QString &n : names) {
            if (!kFontStyles.contains(n, Qt::CaseInsensitive))
                return Outcome::Refused;
        }
        if (dryRun)
            return Outcome::Done;
        QFont f = w->font();
        f.setBold(names.contains(kFontStyles[0], Qt::CaseInsensitive));
        f.setItalic(names.contains(kFontStyles[1], Qt::CaseInsensitive));
        f.setUnderline(names.contains(kFontStyles[2], Qt::CaseInsensitive));
        f.setStrikeOut(names.contains(kFontStyles[3], Qt::CaseInsensitive));
        w->setFont(f);
        return Outcome::Done;
    }
    if (upper == QLatin1String("TABORDER")) {
        if (!takesFocus(w))
            return Outcome::Unknown;
        const auto n = intValue(value);
        if (!n || *n < 0)
            return Outcome::Refused;
        if (!dryRun)
            setTabOrder(w, *n);
        return Outcome::Done;
    }
    return Outcome::Unknown;
}

QStringList fontStyleOf(const QFont &f)
{
    QStringList out;
    if (f.bold())
        out << kFontStyles[0];
    if (f.italic())
        out << kFontStyles[1];
    if (f.underline())
        out << kFontStyles[2];
    if (f.strikeOut())
        out << kFontStyles[3];
    return out;
}

} // namespace

QColor colour(qint32 value, const QWidget *widget)
{
    // A system index is resolved through the application palette for the widget's class, or the
    // global palette when no widget is given.
    const int system = ColorNames::systemIndex(value);
    if (system >= 0) {
        const QPalette p = widget ? QApplication::palette(widget) : QApplication::palette();
        return p.color(systemRole(system));
    }
    // Otherwise only the low three bytes are used: 0x00FF8000 gives red 0x00, green 0x80 and blue
    // 0xFF.
    const quint32 v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The order matters: QCheckBox is tested before QAbstractButton, and widget kinds are tested
// before isWindow, so a top-level label is still TLabel. Anything unrecognised becomes TPanel.
QString className(const QWidget *w)
{
    if (qobject_cast<const QLabel *>(w))
        return QStringLiteral("TLabel");
    if (qobject_cast<const QLineEdit *>(w))
        return QStringLiteral("TDBEdit");
    if (qobject_cast<const QPlainTextEdit *>(w))
        return QStringLiteral("TDBMemo");
    if (qobject_cast<const QCheckBox *>(w))
        return QStringLiteral("TDBCheckBox");
    if (qobject_cast<const QAbstractButton *>(w))
        return QStringLiteral("TSpeedButton");
    if (qobject_cast<const QAbstractItemView *>(w))
        return QStringLiteral("TDBGrid");
    if (qobject_cast<const QTabWidget *>(w))
        return QStringLiteral("TPageControl");
    if (w->isWindow())
        return QStringLiteral("TForm");
    return QStringLiteral("TPanel");
}

// The list follows the same capability tests as write and get, and adds three entries for each
// grid column.
QStringList names(const QWidget *w)
{
    QStringList out = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"), QStringLiteral("Height"),
                       QStringLiteral("Visible"), QStringLiteral("Enabled")};
    if (hasCaption(w))
        out << QStringLiteral("Caption");
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
        out << QStringLiteral("Text");
    out << QStringLiteral("Hint") << QStringLiteral("Color") << QStringLiteral("Font.Name") << QStringLiteral("Font.Size")
        << QStringLiteral("Font.Color") << QStringLiteral("Font.Style");
    if (hasReadOnly(w))
        out << QStringLiteral("ReadOnly");
    if (takesFocus(w))
        out << QStringLiteral("TabStop") << QStringLiteral("TabOrder");
    if (auto *grid = qobject_cast<const DataGrid *>(w)) {
        for (qsizetype i = 0; i < grid->columns().size(); ++i) {
            out << QStringLiteral("Columns[%1].Title.Caption").arg(i) << QStringLiteral("Columns[%1].Width").arg(i)
                << QStringLiteral("Columns[%1].Visible").arg(i);
        }
    }
    return out;
}

// Names are matched case-insensitively, and nullopt means the property does not apply. VISIBLE
// uses isHidden, so a widget that is not hidden itself reads true even inside a hidden parent.
std::optional<QVariant> get(const QWidget *w, const QString &name)
{
    const QString upper = name.toUpper();
    if (auto *grid = qobject_cast<const DataGrid *>(w)) {
        if (const auto path = columnPath(upper))
            return readColumn(grid, *path);
    }
    const QRect r = w->geometry();
    if (upper == QLatin1String("LEFT"))
        return r.left();
    if (upper == QLatin1String("TOP"))
        return r.top();
    if (upper == QLatin1String("WIDTH"))
        return r.width();
    if (upper == QLatin1String("HEIGHT"))
        return r.height();
    if (upper == QLatin1String("VISIBLE"))
        return !w->isHidden();
    if (upper == QLatin1String("ENABLED"))
        return w->isEnabled();
    if (upper == QLatin1String("CAPTION") && hasCaption(w))
        return caption(w);
    if (upper == QLatin1String("TEXT")) {
        if (auto *edit = qobject_cast<const QLineEdit *>(w))
            return edit->text();
        if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
            return memo->toPlainText();
        return std::nullopt;
    }
    if (upper == QLatin1String("HINT"))
        return w->toolTip();
    if (upper == QLatin1String("COLOR"))
        return readColour(w, backgroundRole(w), kColourTag);
    if (upper == QLatin1String("FONT.COLOR"))
        return readColour(w, textRole(w), kFontColourTag);
    if (upper == QLatin1String("FONT.NAME"))
        return w->font().family();
    if (upper == QLatin1String("FONT.SIZE"))
        return w->font().pointSize() > 0 ? w->font().pointSize() : QFontInfo(w->font()).pointSize();
    if (upper == QLatin1String("FONT.HEIGHT"))
        return -QFontInfo(w->font()).pixelSize();
    if (upper == QLatin1String("FONT.STYLE"))
        return fontStyleOf(w->font());
    if (upper == QLatin1String("READONLY") && hasReadOnly(w))
        return readOnly(w);
    if (upper == QLatin1String("TABSTOP") && takesFocus(w))
        return bool(w->focusPolicy() & Qt::TabFocus);
    if (upper == QLatin1String("TABORDER") && takesFocus(w))
        return int(tabSiblings(w).indexOf(const_cast<QWidget *>(w)));
    return std::nullopt;
}

bool set(QWidget *w, const QString &name, const QVariant &value)
{
    const QString upper = name.toUpper();
    // The dry run decides before any change: Unknown returns false with the widget untouched, and
    // Refused throws a UserError naming the property and the value.
    switch (write(w, upper, value, true)) {
    case Outcome::Unknown:
        return false;
    case Outcome::Refused:
        throw UserError(QStringLiteral("Valor inválido para a propriedade %1: '%2'...").arg(name, value.toString()));
    case Outcome::Done:
        break;
    }
    write(w, upper, value, false);
    return true;
}

std::optional<QVariant> fromStream(const QString &name, const StreamValue &v)
{
    const QString upper = name.toUpper();
    // The choice is made on the last dotted segment, so Color and Font.Color share one path, and
    // so do Style and Font.Style.
    const QString last = upper.section(QLatin1Char('.'), -1);
    if (last == QLatin1String("COLOR")) {
        // Identifiers are accepted only as colour names; any other identifier gives nullopt, which
        // makes apply fail.
        if (v.type == StreamValue::Type::Ident) {
            if (const auto c = ColorNames::value(v.toText()))
                return QVariant(*c);
            return std::nullopt;
        }
        return v.isInteger() ? std::optional<QVariant>(QVariant(qint64(v.toInteger()))) : std::nullopt;
    }
    if (last == QLatin1String("STYLE")) {
        if (v.type != StreamValue::Type::Set)
            return std::nullopt;
        return QVariant(v.toSetNames());
    }
    if (v.type == StreamValue::Type::True || v.type == StreamValue::Type::False)
        return QVariant(v.toBool());
    if (v.isInteger() && v.type != StreamValue::Type::Currency)
        return QVariant(qint64(v.toInteger()));
    if (v.isText() && v.type != StreamValue::Type::Ident)
        return QVariant(v.toText());
    // Floating values are rounded to a whole number, because every numeric property write accepts
    // only integers.
    if (v.isFloat())
        return QVariant(qint64(qRound64(v.toDouble())));
    return std::nullopt;
}

// All or nothing: each applicable entry is converted and dry-run first, and a value that cannot be
// converted or is refused returns false before anything is written. Names that do not apply to
// this widget are skipped silently, and the accepted values are then written in their original
// order.
bool apply(QWidget *w, const StreamComponent &component)
{
    QList<std::pair<QString, QVariant>> values;
    for (const VisualProperties::Entry &e : VisualProperties::applicable(component)) {
        const std::optional<QVariant> v = fromStream(e.path, e.value);
        if (!v)
            return false;
        const QString upper = e.path.toUpper();
        switch (write(w, upper, *v, true)) {
        case Outcome::Unknown:
            continue;
        case Outcome::Refused:
            return false;
        case Outcome::Done:
            values.append({upper, *v});
        }
    }
    for (const auto &[name, value] : values)
        write(w, name, value, false);
    return true;
}

// The geometry is always written. Visible and Enabled are written only when false, and the other
// properties only when they differ from the empty or application default, so a stream read back
// through apply restores the same state.
StreamComponent capture(const QWidget *w)
{
    StreamComponent c;
    c.className = className(w).toLatin1();
    c.name = w->objectName().toLatin1();
    const auto add = [&c](const char *name, StreamValue v) { c.properties.append({QByteArray(name), std::move(v)}); };
    const QRect r = w->geometry();
    add("Left", StreamValue::fromInt(r.left()));
    add("Top", StreamValue::fromInt(r.top()));
    add("Width", StreamValue::fromInt(r.width()));
    add("Height", StreamValue::fromInt(r.height()));
    if (w->isHidden())
        add("Visible", StreamValue::fromBool(false));
    if (!w->isEnabled())
        add("Enabled", StreamValue::fromBool(false));
    if (hasCaption(w) && !caption(w).isEmpty())
        add("Caption", StreamValue::fromText(caption(w)));
    if (!w->toolTip().isEmpty())
        add("Hint", StreamValue::fromText(w->toolTip()));
    if (!colourIsDefault(w, backgroundRole(w), kColourTag))
        add("Color", colourStream(readColour(w, backgroundRole(w), kColourTag)));
    const QFont font = w->font();
    const QFont standard = QApplication::font(w);
    if (font.family() != standard.family())
        add("Font.Name", StreamValue::fromText(font.family()));
    // A size set in points is preferred. A size set by pixels is written as a negative
    // Font.Height, which apply turns back into the same pixel size.
    if (font.pointSize() > 0 && font.pointSize() != standard.pointSize())
        add("Font.Size", StreamValue::fromInt(font.pointSize()));
    else if (font.pixelSize() > 0 && font.pixelSize() != standard.pixelSize())
        add("Font.Height", StreamValue::fromInt(-font.pixelSize()));
    if (!colourIsDefault(w, textRole(w), kFontColourTag))
        add("Font.Color", colourStream(readColour(w, textRole(w), kFontColourTag)));
    if (const QStringList style = fontStyleOf(font); !style.isEmpty())
        add("Font.Style", StreamValue::fromSet(style));
    if (hasReadOnly(w) && readOnly(w))
        add("ReadOnly", StreamValue::fromBool(true));
    if (takesFocus(w) && !(w->focusPolicy() & Qt::TabFocus))
        add("TabStop", StreamValue::fromBool(false));
    // Columns form a collection with one item per grid column; Visible is added only for hidden
    // columns.
    if (auto *grid = qobject_cast<const DataGrid *>(w); grid && grid->model()) {
        StreamValue columns;
        columns.type = StreamValue::Type::Collection;
        for (qsizetype i = 0; i < grid->columns().size(); ++i) {
            StreamCollectionItem item;
            item.properties.append({QByteArray("Title.Caption"),
                                    StreamValue::fromText(grid->model()->headerData(int(i), Qt::Horizontal).toString())});
            item.properties.append({QByteArray("Width"), StreamValue::fromInt(grid->columnWidth(int(i)))});
            if (grid->isColumnHidden(int(i)))
                item.properties.append({QByteArray("Visible"), StreamValue::fromBool(false)});
            columns.items.append(item);
        }
        add("Columns", columns);
    }
    return c;
}

} // namespace ControlProperties
