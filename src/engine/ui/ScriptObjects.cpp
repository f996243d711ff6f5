/*
 * Wraps a form's Qt widgets, menu actions, datasets, fields and data sources as script objects
 * that the script engine reads and writes by upper-case property, indexed-property, method and
 * event names. Registry hands out these wrappers and caches them per native object. Each wrapper
 * keeps a weak reference (Alive) to the registry, so every use first checks, through requireAlive
 * and living, that the registry and any QPointer target still exist, and throws UserError if not.
 * Properties a wrapper does not handle itself fall through to the ControlProperties facade,
 * converted by toFacade and fromFacade. Script handlers live in HandlerSlot objects: ControlEvents
 * and menu connections fire them inside the registry's Guard, while dataset and field hooks chain
 * them after the engine's existing callbacks.
 */
#include "engine/ui/ScriptObjects.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "engine/form/FormModel.h"
#include "engine/script/ScriptClass.h"
#include "engine/script/ScriptConstants.h"
#include "engine/script/ScriptStrings.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/DataGrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QWidget>

#include <array>

namespace ScriptObjects {

namespace {

const QString &goneMessage()
{
    // Built once on first use, so every throw shares the same string.
    static const QString text = QStringLiteral("O formulário deste script já foi fechado...");
    return text;
}

// Locks the weak reference and returns the strong pointer, so callers can also use the registry. A
// null result means the registry is gone, and the call throws instead of returning.
std::shared_ptr<Registry> requireAlive(const Alive &alive)
{
    std::shared_ptr<Registry> registry = alive.lock();
    if (!registry)
        throw UserError(goneMessage());
    return registry;
}

// What a script object plays (a widget, a menu entry), checked on every
// use: the binding and the thing itself must both be there.
template<typename T>
T &living(const QPointer<T> &thing, const Alive &alive)
{
    // The registry is checked first, so a closed form reports the form message even when the
    // widget is also gone.
    requireAlive(alive);
    if (!thing)
        throw UserError(QStringLiteral("O controle deste script já foi destruído..."));
    return *thing;
}

// A name's position in this array is its set member number in both conversions below: fsBold is 0
// and fsStrikeOut is 3.
const std::array<QString, 4> kFontStyleNames = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                                QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")};

// A script value as the property facade takes it.
QVariant toFacade(const QString &name, const ScriptValue &v)
{
    // Only names ending in STYLE with a set value are converted. For example, a set holding 0 and
    // 2 becomes ["fsBold", "fsUnderline"]. Members above 3 are never examined, so they are
    // dropped.
    if (name.endsWith(QLatin1String("STYLE")) && v.type() == ScriptValue::Type::Set) {
        QStringList names;
        for (qsizetype i = 0; i < qsizetype(kFontStyleNames.size()); ++i) {
            if (v.setContains(i))
                names << kFontStyleNames[size_t(i)];
        }
        return names;
    }
    return v.toVariant();
}

ScriptValue fromFacade(const QVariant &v)
{
    // Any string list coming from the facade is read as a style list. Each known name, matched
    // case-insensitively, becomes a one-member range {i, i}; unknown names are skipped. For
    // example, ["FSITALIC", "x"] gives the set {1}.
    if (v.typeId() == QMetaType::QStringList) {
        QList<ScriptValue::SetRange> ranges;
        for (const QString &name : v.toStringList()) {
            for (qsizetype i = 0; i < qsizetype(kFontStyleNames.size()); ++i) {
                if (name.compare(kFontStyleNames[size_t(i)], Qt::CaseInsensitive) == 0)
                    ranges.append({i, i});
            }
        }
        return ScriptValue::fromSet(ranges);
    }
    return ScriptValue::fromVariant(v);
}

// A field's value for a script: numbers as integers when whole, else as
// doubles (a script's arithmetic is binary; the field keeps its Decimal).
ScriptValue fieldValue(const Field &f)
{
    const QVariant v = f.value();
    // For example, a Decimal of 12.00 reaches the script as the integer 12 and 12.5 as the double
    // 12.5. Any other variant passes through fromVariant unchanged.
    if (v.userType() == qMetaTypeId<Decimal>()) {
        const Decimal d = v.value<Decimal>();
        return d.isInteger() ? ScriptValue::fromInt(d.toInt64()) : ScriptValue::fromDouble(d.toDouble());
    }
    return ScriptValue::fromVariant(v);
}

int stateOf(DatasetState state)
{
    // Maps each engine state onto the script constant of the same meaning.
    switch (state) {
    case DatasetState::Inactive: return ScriptConstants::dsInactive;
    case DatasetState::Browse: return ScriptConstants::dsBrowse;
    case DatasetState::Edit: return ScriptConstants::dsEdit;
    case DatasetState::Insert: return ScriptConstants::dsInsert;
    case DatasetState::CalcFields: return ScriptConstants::dsCalcFields;
    }
    // Reached only for a value outside the enumerators; it reads as dsInactive.
    return ScriptConstants::dsInactive;
}

// A handler slot shared by an object and the hook it installed, so that
// re-attaching replaces the handler and a gone object silences the hook.
struct HandlerSlot
{
    // May be null. invoke then does nothing while the slot and any hook installed for it stay in
    // place.
    std::shared_ptr<ScriptEventHandler> handler;
    // Weak, so a slot held in its own object's Slots does not keep that object alive. The handler
    // gets whatever lock() yields.
    std::weak_ptr<ScriptObject> sender;

    // Also skips a handler whose isAlive() is false. args goes by reference so the handler can
    // write values back, which keyPress relies on.
    void invoke(QList<ScriptValue> &args) const
    {
        if (handler && handler->isAlive())
            handler->invoke(args);
    }
    void invokeWithSender() const
    {
        // The sender is the handler's only argument.
        QList<ScriptValue> args{ScriptValue::fromObject(sender.lock())};
        invoke(args);
    }
};

using Slots = QHash<QString, std::shared_ptr<HandlerSlot>>;

// A hook that runs what was there before it, then the slot's handler while
// the slot lives.
template<typename Arg>
std::function<void(Arg &)> chained(std::function<void(Arg &)> previous, std::weak_ptr<HandlerSlot> slot)
{
    // previous is captured as it was when the hook was installed and runs first, so the engine's
    // own behaviour happens before the script's. If previous throws, the script handler does not
    // run. Once the slot's owner drops it, lock fails and only previous runs.
    return [previous = std::move(previous), slot = std::move(slot)](Arg &arg) {
        if (previous)
            previous(arg);
        if (const auto s = slot.lock())
            s->invokeWithSender();
    };
}

// Puts a handler in the slot of an event; the first time, `install` hooks
// the slot into the engine's event.
void attachSlot(Slots &slots, const QString &name, std::shared_ptr<ScriptEventHandler> handler,
                std::weak_ptr<ScriptObject> sender, const std::function<void(std::weak_ptr<HandlerSlot>)> &install)
{
    // operator[] inserts a null pointer for a new name. The hook is therefore installed once per
    // name, and later attaches only swap the handler, so hooks never pile up.
    std::shared_ptr<HandlerSlot> &slot = slots[name];
    if (!slot) {
        slot = std::make_shared<HandlerSlot>();
        install(slot);
    }
    slot->handler = std::move(handler);
    slot->sender = std::move(sender);
}

// ---------------------------------------------------------------- controls

class ControlObject;

// Turns a widget's signals and events into the events a script attached.
// A child of the widget: it goes with it.
class ControlEvents : public QObject
{
public:
    // As a child of the widget it is deleted with it; mWidget still goes null if the widget is
    // destroyed first. Check boxes are left out of the clicked connection because they report
    // through toggled instead.
    ControlEvents(QWidget *widget, Guard guard) : QObject(widget), mWidget(widget), mGuard(std::move(guard))
    {
        widget->installEventFilter(this);
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !qobject_cast<QCheckBox *>(button))
            connect(button, &QAbstractButton::clicked, this, [this] { fire(QStringLiteral("ONCLICK")); });
        if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            // toggled also fires when the check state changes from code, so a script setting
            // Checked raises both OnClick and OnChange.
            connect(check, &QCheckBox::toggled, this, [this] {
                fire(QStringLiteral("ONCLICK"));
                fire(QStringLiteral("ONCHANGE"));
            });
        }
        // textChanged also fires for programmatic changes, so a script writing Text raises
        // OnChange.
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            connect(edit, &QLineEdit::textChanged, this, [this] { fire(QStringLiteral("ONCHANGE")); });
        if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
            connect(memo, &QPlainTextEdit::textChanged, this, [this] { fire(QStringLiteral("ONCHANGE")); });
        // currentChanged reports a tab switch as OnChange, whatever made it.
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            connect(tabs, &QTabWidget::currentChanged, this, [this] { fire(QStringLiteral("ONCHANGE")); });
    }

    static bool knows(const QString &name)
    {
        // The only widget events a script can attach to. attachEvent returns false for any other
        // name.
        static const QStringList names = {QStringLiteral("ONCLICK"), QStringLiteral("ONDBLCLICK"),
                                          QStringLiteral("ONENTER"), QStringLiteral("ONEXIT"),
                                          QStringLiteral("ONCHANGE"), QStringLiteral("ONKEYPRESS")};
        return names.contains(name);
    }

    // operator[] creates an empty slot for a new name; ControlObject fills it in.
    HandlerSlot &slot(const QString &name) { return mSlots[name]; }

protected:
    // Returns false in every case except a key press the script consumed, so the widget still
    // processes its events normally.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter is installed only on mWidget, but an event for any other watched object is
        // ignored.
        if (watched != mWidget)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            fire(QStringLiteral("ONENTER"));
            break;
        case QEvent::FocusOut:
            fire(QStringLiteral("ONEXIT"));
            break;
        // A left release inside the widget counts as a click, so pressing and dragging out before
        // releasing does not fire.
        case QEvent::MouseButtonRelease:
            // Buttons report clicks through their signal.
            if (!qobject_cast<QAbstractButton *>(mWidget) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
                && mWidget->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                fire(QStringLiteral("ONCLICK"));
            break;
        // Qt delivers this between the press and the release of the second click. The releases of
        // a double click therefore still raise ONCLICK on non-buttons.
        case QEvent::MouseButtonDblClick:
            fire(QStringLiteral("ONDBLCLICK"));
            break;
        case QEvent::KeyPress:
            // Only this case can consume the event.
            return keyPress(static_cast<QKeyEvent *>(event));
        default:
            break;
        }
        return false;
    }

private:
    void fire(const QString &name)
    {
        // Events with no handler assigned cost nothing and never reach the guard.
        const auto it = mSlots.constFind(name);
        if (it == mSlots.constEnd() || !it->handler)
            return;
        // A copy, so a handler that re-attaches the event (which writes mSlots) cannot invalidate
        // the slot during the call.
        const HandlerSlot slot = *it;
        mGuard([&slot] { slot.invokeWithSender(); });
    }

    // The script sees the typed character and may change it or drop it
    // (#0), as a key-press handler does.
    bool keyPress(QKeyEvent *event)
    {
        // mReplaying keeps the replacement event sent below from being filtered again, which would
        // re-run the handler on it. Only single printable characters reach the script; arrows,
        // control keys and multi-character input pass through untouched.
        if (mReplaying || event->text().size() != 1 || !event->text().at(0).isPrint())
            return false;
        const auto it = mSlots.constFind(QStringLiteral("ONKEYPRESS"));
        if (it == mSlots.constEnd() || !it->handler)
            return false;
        const HandlerSlot slot = *it;
        const QChar typed = event->text().at(0);
        QList<ScriptValue> args{ScriptValue::fromObject(slot.sender.lock()), ScriptValue::fromChar(typed)};
        // Stays true unless the handler returns normally inside the guard. A failed handler
        // therefore swallows the key.
        bool failed = true;
        mGuard([&] {
            slot.invoke(args);
            failed = false;
        });
        if (failed)
            return true;
        // The handler may overwrite the second argument. For example, if a script turns 'a' into
        // 'A', the original press is consumed and a new press with text "A" is sent; if it leaves
        // 'a', the widget handles the original.
        const QChar key = args.size() > 1 ? args[1].toChar() : typed;
        if (key == typed)
            return false;
        // A null or zero character is the script's way to drop the key: the event is consumed and
        // nothing is sent.
        if (key.isNull() || key.unicode() == 0)
            return true;
        // The key code is 0 and only the text is carried, so widgets that insert text, such as
        // line edits, take the new character.
        QKeyEvent replaced(QEvent::KeyPress, 0, event->modifiers(), QString(key));
        mReplaying = true;
        QCoreApplication::sendEvent(mWidget, &replaced);
        mReplaying = false;
        return true;
    }

    QPointer<QWidget> mWidget;
    Guard mGuard;
    QHash<QString, HandlerSlot> mSlots;
    bool mReplaying = false;
};

// Base for wrappers over a widget. It bundles the liveness check with the conversions to and from
// the facade.
class WidgetPart : public ScriptObject
{
public:
    WidgetPart(QPointer<QWidget> widget, Alive alive) : mWidget(std::move(widget)), mAlive(std::move(alive)) {}

protected:
    // Throws when the registry or the widget is gone, so every facade call below runs on a live
    // widget.
    QWidget &widget() const { return living(mWidget, mAlive); }
    // False when the facade does not know the name, so the caller can report an unknown property.
    bool getFacade(const QString &name, ScriptValue &value) const
    {
        const std::optional<QVariant> v = ControlProperties::get(&widget(), name);
        if (!v)
            return false;
        value = fromFacade(*v);
        return true;
    }
    bool setFacade(const QString &name, const ScriptValue &value) const
    {
        // The full prefixed name reaches toFacade, so style detection sees names such as
        // FONT.STYLE.
        return ControlProperties::set(&widget(), name, toFacade(name, value));
    }

    QPointer<QWidget> mWidget;
    Alive mAlive;
};

// "Font" of a control, and "Title" of a grid column: a prefix on the
// facade's names.
class PrefixObject : public WidgetPart
{
public:
    // With prefix "FONT.", a script reading Font.Size asks the facade for "FONT.SIZE".
    PrefixObject(QPointer<QWidget> widget, Alive alive, QString className, QString prefix)
        : WidgetPart(std::move(widget), std::move(alive)), mClass(std::move(className)), mPrefix(std::move(prefix))
    {
    }
    QString className() const override { return mClass; }
    bool getProperty(const QString &name, ScriptValue &value) override { return getFacade(mPrefix + name, value); }
    bool setProperty(const QString &name, const ScriptValue &value) override { return setFacade(mPrefix + name, value); }

private:
    QString mClass;
    QString mPrefix;
};

class ColumnObject : public WidgetPart
{
public:
    // For index 2 the prefix is "COLUMNS[2].". The column is addressed by position, so the wrapper
    // reaches whatever column sits at that index when it is used.
    ColumnObject(QPointer<QWidget> grid, Alive alive, int index)
        : WidgetPart(std::move(grid), std::move(alive)), mPrefix(QStringLiteral("COLUMNS[%1].").arg(index))
    {
    }
    QString className() const override { return QStringLiteral("TColumn"); }
    bool getProperty(const QString &name, ScriptValue &value) override
    {
        // Title is a nested prefix object. For column 2, Title.Caption becomes
        // "COLUMNS[2].TITLE.CAPTION".
        if (name == QLatin1String("TITLE")) {
            value = ScriptValue::fromObject(
                std::make_shared<PrefixObject>(mWidget, mAlive, QStringLiteral("TColumnTitle"), mPrefix + QStringLiteral("TITLE.")));
            return true;
        }
        return getFacade(mPrefix + name, value);
    }
    bool setProperty(const QString &name, const ScriptValue &value) override { return setFacade(mPrefix + name, value); }

private:
    QString mPrefix;
};

std::shared_ptr<ScriptObject> columnOf(const QPointer<QWidget> &w, const Alive &alive, const ScriptValue &index)
{
    auto *grid = qobject_cast<DataGrid *>(w.data());
    const qint64 i = index.toInt();
    // Also fails for a widget that is not a DataGrid and for a non-integer index. For a grid with
    // 3 columns, 0 to 2 pass and 3 throws.
    if (!grid || index.type() != ScriptValue::Type::Integer || i < 0 || i >= grid->columns().size())
        throw UserError(QStringLiteral("Índice de coluna fora dos limites (%1)").arg(index.toString()));
    return std::make_shared<ColumnObject>(w, alive, int(i));
}

// ControlObject creates this only for a DataGrid, which the cast in getProperty relies on.
class ColumnsObject : public WidgetPart
{
public:
    using WidgetPart::WidgetPart;
    QString className() const override { return QStringLiteral("TDBGridColumns"); }
    bool getProperty(const QString &name, ScriptValue &value) override
    {
        if (name != QLatin1String("COUNT"))
            return false;
        // Count is the only plain property; anything else returns false.
        value = ScriptValue::fromInt(qobject_cast<DataGrid *>(&widget())->columns().size());
        return true;
    }
    bool setProperty(const QString &, const ScriptValue &) override { return false; }
    // An empty name is the default indexed property, so Columns[i] and Columns.Items[i] reach the
    // same place.
    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override
    {
        if (!name.isEmpty() && name != QLatin1String("ITEMS"))
            return false;
        // Called only for its liveness check, so a gone widget reports as gone instead of as a bad
        // column index.
        widget();
        value = ScriptValue::fromObject(columnOf(mWidget, mAlive, index.value(0)));
        return true;
    }
};

// "Items" of a list box: its lines as TStrings; Objects[i] is the control
// a line was indexed with (the edit index of the window), when it has one.
class ListItemsObject final : public ScriptStrings
{
public:
    ListItemsObject(QPointer<QListWidget> list, Alive alive) : mList(std::move(list)), mAlive(std::move(alive)) {}

    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override
    {
        // Every other indexed name is handled by the TStrings behaviour of ScriptStrings.
        if (name != QLatin1String("OBJECTS"))
            return ScriptStrings::getIndexed(name, index, value);
        QListWidget &l = list();
        const qint64 i = index.value(0).toInt();
        // Exactly one integer index within the list's rows is accepted. For example, with 4 lines,
        // Objects[4] throws.
        if (index.size() != 1 || index[0].type() != ScriptValue::Type::Integer || i < 0 || i >= l.count())
            throw UserError(QStringLiteral("Índice de lista fora dos limites (%1)").arg(index.value(0).toString()));
        // The row's UserRole data holds a control's object name. It is looked up among all
        // children of the list's window; an empty name or no match yields nil.
        const QString control = l.item(int(i))->data(Qt::UserRole).toString();
        QWidget *w = control.isEmpty() ? nullptr : l.window()->findChild<QWidget *>(control);
        // Goes through the registry, so the script gets the same cached wrapper as for any other
        // route to that control.
        value = w ? ScriptValue::fromObject(requireAlive(mAlive)->control(w)) : ScriptValue::nil();
        return true;
    }

protected:
    // These primitives are what ScriptStrings builds its TStrings behaviour on. Each one checks
    // liveness through list().
    int count() const override { return list().count(); }
    QString at(int i) const override { return list().item(i)->text(); }
    void replace(int i, const QString &text) override { list().item(i)->setText(text); }
    void insert(int i, const QString &text) override { list().insertItem(i, text); }
    // takeItem hands the item to the caller, so it is deleted here.
    void removeAt(int i) override { delete list().takeItem(i); }
    void clear() override { list().clear(); }

private:
    QListWidget &list() const { return living(mList, mAlive); }

    QPointer<QListWidget> mList;
    Alive mAlive;
};

// A menu entry (TMenuItem) over its action: caption, visibility, the entries
// under it (Items[i], Count, Add, Insert, Delete, Clear, Find) and OnClick.
// A popup menu's Items is the entry of the menu itself.
class MenuItemObject final : public ScriptObject, public std::enable_shared_from_this<MenuItemObject>
{
public:
    MenuItemObject(QPointer<QAction> action, Alive alive) : mAction(std::move(action)), mAlive(std::move(alive)) {}

    QAction *actionOf() const { return mAction; }
    QString className() const override { return QStringLiteral("TMenuItem"); }

    bool getProperty(const QString &name, ScriptValue &value) override
    {
        QAction &a = action();
        // A separator reads as "-", the same text that turns an entry into a separator in
        // setProperty.
        if (name == QLatin1String("CAPTION"))
            value = ScriptValue::fromString(a.isSeparator() ? QStringLiteral("-") : a.text());
        else if (name == QLatin1String("NAME"))
            value = ScriptValue::fromString(a.menu() ? a.menu()->objectName() : a.objectName());
        else if (name == QLatin1String("VISIBLE"))
            value = ScriptValue::fromBool(a.isVisible());
        else if (name == QLatin1String("ENABLED"))
            value = ScriptValue::fromBool(a.isEnabled());
        else if (name == QLatin1String("CHECKED"))
            value = ScriptValue::fromBool(a.isChecked());
        else if (name == QLatin1String("COUNT"))
            value = ScriptValue::fromInt(a.menu() ? a.menu()->actions().size() : 0);
        else if (name == QLatin1String("ITEMS"))
            value = ScriptValue::fromObject(shared_from_this());
        else
            return false;
        return true;
    }

    bool setProperty(const QString &name, const ScriptValue &value) override
    {
        QAction &a = action();
        if (name == QLatin1String("CAPTION")) {
            // Writing "-" makes the entry a separator; any other caption turns it back into a
            // normal entry.
            a.setSeparator(value.toString() == QLatin1String("-"));
            a.setText(value.toString());
        } else if (name == QLatin1String("VISIBLE")) {
            a.setVisible(value.toBool());
        } else if (name == QLatin1String("ENABLED")) {
            a.setEnabled(value.toBool());
        } else if (name == QLatin1String("CHECKED")) {
            // Made checkable first, because Qt ignores setChecked on a non-checkable action.
            a.setCheckable(true);
            a.setChecked(value.toBool());
        } else {
            return false;
        }
        return true;
    }

    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override
    {
        if (!name.isEmpty() && name != QLatin1String("ITEMS"))
            return false;
        // Each read builds a new wrapper for the child, so two reads of the same index give
        // distinct but equivalent objects.
        value = ScriptValue::fromObject(item(children().at(checkedIndex(index.value(0), false))));
        return true;
    }

    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override
    {
        QAction &a = action();
        if (name == QLatin1String("ADD") || name == QLatin1String("INSERT")) {
            const bool insert = name == QLatin1String("INSERT");
            // Insert accepts an index equal to the count, which appends. Add always appends.
            const int at = insert ? checkedIndex(args.value(0), true) : int(children().size());
            // The argument must be a menu item wrapper whose action still exists; anything else
            // throws.
            QAction *added = actionArgument(args.value(insert ? 1 : 0));
            QMenu &menu = submenu();
            // Rejects adding this entry to itself or to an entry that lies under it.
            if (reaches(added, &a))
                throw UserError(QStringLiteral("Um item de menu não pode ficar dentro de si mesmo..."));
            const QList<QAction *> present = menu.actions();
            // Inserted before the entry currently at that position, so it ends up at index at.
            if (at < present.size())
                menu.insertAction(present.at(at), added);
            else
                menu.addAction(added);
        } else if (name == QLatin1String("DELETE")) {
            QAction *gone = children().at(checkedIndex(args.value(0), false));
            // Only detaches the action from the menu; its owner is unchanged.
            submenu().removeAction(gone);
        } else if (name == QLatin1String("CLEAR")) {
            // An entry with no submenu has nothing to clear.
            if (a.menu())
                a.menu()->clear();
        } else if (name == QLatin1String("FIND")) {
            result = ScriptValue::nil();
            const QString caption = args.value(0).toString();
            for (QAction *c : children()) {
                // Mnemonic ampersands are ignored on both sides and case does not matter, so
                // "&Save" matches "save". The first match wins.
                if (QString(c->text()).remove(QLatin1Char('&')).compare(QString(caption).remove(QLatin1Char('&')), Qt::CaseInsensitive) == 0) {
                    result = ScriptValue::fromObject(item(c));
                    break;
                }
            }
        } else if (name == QLatin1String("INDEXOF")) {
            // -1 when the given entry is not directly under this one.
            result = ScriptValue::fromInt(children().indexOf(actionArgument(args.value(0))));
        } else if (name == QLatin1String("CLICK")) {
            // Runs every triggered connection, including a script's OnClick.
            a.trigger();
        } else if (name != QLatin1String("FREE")) {
            return false;
        }
        return true;
    }

    bool attachEvent(const QString &name, std::shared_ptr<ScriptEventHandler> handler) override
    {
        if (name != QLatin1String("ONCLICK"))
            return false;
        QAction &a = action();
        // Assigning OnClick replaces what the entry did, as for a button.
        QObject::disconnect(&a, &QAction::triggered, nullptr, nullptr);
        // A null handler just leaves the entry with no click action.
        if (!handler)
            return true;
        auto slot = std::make_shared<HandlerSlot>();
        slot->handler = std::move(handler);
        slot->sender = weak_from_this();
        // Taken now, which also fails at once if the form is already closed.
        Guard guard = requireAlive(mAlive)->guard();
        // The connection keeps the entry's object, so that Sender is it
        // however the script reached the entry.
        QObject::connect(&a, &QAction::triggered, &a, [slot, guard, self = shared_from_this()] {
            guard([&slot] { slot->invokeWithSender(); });
        });
        return true;
    }

private:
    QAction &action() const { return living(mAction, mAlive); }
    QList<QAction *> children() const
    {
        QAction &a = action();
        return a.menu() ? a.menu()->actions() : QList<QAction *>();
    }
    int checkedIndex(const ScriptValue &index, bool forInsert) const
    {
        // With 3 children, Items[3] throws while Insert(3, x) is allowed.
        const qsizetype n = children().size();
        const qint64 i = index.toInt();
        if (index.type() != ScriptValue::Type::Integer || i < 0 || i > (forInsert ? n : n - 1))
            throw UserError(QStringLiteral("Índice de menu fora dos limites (%1)").arg(index.toString()));
        return int(i);
    }
    // The entries under this one; a plain entry gets a submenu on its
    // first Add.
    QMenu &submenu()
    {
        QAction &a = action();
        if (!a.menu()) {
            // The new menu's parent is the action's parent when that is a widget. The destroyed
            // connection deletes the menu when the action goes.
            auto *menu = new QMenu(qobject_cast<QWidget *>(a.parent()));
            menu->setTitle(a.text());
            QObject::connect(&a, &QObject::destroyed, menu, &QObject::deleteLater);
            a.setMenu(menu);
        }
        return *a.menu();
    }
    // Whether `target` is `from` or an entry somewhere under it: adding
    // such an entry under `target` would make the menus a cycle.
    static bool reaches(QAction *from, const QAction *target)
    {
        // Depth-first walk through submenus. The seen set stops menus that share entries from
        // being walked more than once.
        QList<QAction *> pending{from};
        QSet<QAction *> seen;
        while (!pending.isEmpty()) {
            QAction *next = pending.takeLast();
            if (next == target)
                return true;
            if (seen.contains(next))
                continue;
            seen.insert(next);
            if (next->menu())
                pending += next->menu()->actions();
        }
        return false;
    }
    std::shared_ptr<ScriptObject> item(QAction *child) const
    {
        // Not cached; every child wrapper shares this entry's Alive.
        return std::make_shared<MenuItemObject>(child, mAlive);
    }
    static QAction *actionArgument(const ScriptValue &v)
    {
        // A non-object or a wrapper of another class yields null here and leads to the throw.
        const auto *item = dynamic_cast<const MenuItemObject *>(v.toObject().get());
        QAction *a = item ? item->actionOf() : nullptr;
        if (!a)
            throw UserError(QStringLiteral("Item de menu esperado"));
        return a;
    }

    QPointer<QAction> mAction;
    Alive mAlive;
};

// Wrapper for a widget or a whole form. Menus are handed to a MenuItemObject, list boxes and grids
// get their own sub-objects, and everything else goes to the facade.
class ControlObject : public WidgetPart, public std::enable_shared_from_this<ControlObject>
{
public:
    ControlObject(QWidget *w, Alive alive, bool isForm) : WidgetPart(w, std::move(alive)), mIsForm(isForm) {}

    // A destroyed widget's null QPointer never matches a live address, which Registry uses to
    // detect reused addresses.
    bool isFor(const QWidget *w) const { return mWidget == w; }

    QString className() const override
    {
        // A form always reports TForm. A destroyed control reports TControl rather than throwing.
        return mIsForm ? QStringLiteral("TForm") : (mWidget ? ControlProperties::className(mWidget) : QStringLiteral("TControl"));
    }

    bool getProperty(const QString &name, ScriptValue &value) override
    {
        QWidget &w = widget();
        // Every property of a menu widget goes through the entry that its menu action plays.
        if (auto *menu = qobject_cast<QMenu *>(&w))
            return menuItem(*menu)->getProperty(name, value);
        if (auto *list = qobject_cast<QListWidget *>(&w)) {
            if (name == QLatin1String("ITEMS")) {
                value = ScriptValue::fromObject(std::make_shared<ListItemsObject>(list, mAlive));
                return true;
            }
            if (name == QLatin1String("ITEMINDEX")) {
                // -1 when no row is current.
                value = ScriptValue::fromInt(list->currentRow());
                return true;
            }
        }
        if (name == QLatin1String("NAME")) {
            value = ScriptValue::fromString(w.objectName());
            return true;
        }
        if (name == QLatin1String("FONT")) {
            // A new Font object on each read; it holds no state beyond its prefix.
            value = ScriptValue::fromObject(std::make_shared<PrefixObject>(mWidget, mAlive, QStringLiteral("TFont"), QStringLiteral("FONT.")));
            return true;
        }
        if (name == QLatin1String("COLUMNS") && qobject_cast<DataGrid *>(&w)) {
            value = ScriptValue::fromObject(std::make_shared<ColumnsObject>(mWidget, mAlive));
            return true;
        }
        if (name == QLatin1String("CHECKED")) {
            // Only checkable buttons have Checked. For others this returns false, so the name is
            // reported as unknown instead of reaching the facade.
            if (auto *check = qobject_cast<QAbstractButton *>(&w); check && check->isCheckable()) {
                value = ScriptValue::fromBool(check->isChecked());
                return true;
            }
            return false;
        }
        // On a form, Caption is the window title. On a control it falls through to the facade.
        if (mIsForm && name == QLatin1String("CAPTION")) {
            value = ScriptValue::fromString(w.windowTitle());
            return true;
        }
        return getFacade(name, value);
    }

    bool setProperty(const QString &name, const ScriptValue &value) override
    {
        QWidget &w = widget();
        if (auto *menu = qobject_cast<QMenu *>(&w))
            return menuItem(*menu)->setProperty(name, value);
        if (auto *list = qobject_cast<QListWidget *>(&w); list && name == QLatin1String("ITEMINDEX")) {
            list->setCurrentRow(int(value.toInt()));
            return true;
        }
        if (name == QLatin1String("CHECKED")) {
            auto *check = qobject_cast<QAbstractButton *>(&w);
            if (!check || !check->isCheckable())
                return false;
            check->setChecked(value.toBool());
            return true;
        }
        if (mIsForm && name == QLatin1String("CAPTION")) {
            w.setWindowTitle(value.toString());
            return true;
        }
        return setFacade(name, value);
    }

    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override
    {
        // widget() checks liveness on each call.
        if (auto *menu = qobject_cast<QMenu *>(&widget()))
            return menuItem(*menu)->getIndexed(name, index, value);
        // A temporary strings object with an empty name reaches the default indexed property of
        // ScriptStrings, so ListBox.Items[i] works directly.
        if (auto *list = qobject_cast<QListWidget *>(&widget()); list && name == QLatin1String("ITEMS"))
            return ListItemsObject(list, mAlive).getIndexed(QString(), index, value);
        if (name != QLatin1String("COLUMNS") || !qobject_cast<DataGrid *>(&widget()))
            return false;
        value = ScriptValue::fromObject(columnOf(mWidget, mAlive, index.value(0)));
        return true;
    }

    bool setIndexed(const QString &name, const QList<ScriptValue> &index, const ScriptValue &value) override
    {
        if (auto *list = qobject_cast<QListWidget *>(&widget()); list && name == QLatin1String("ITEMS"))
            return ListItemsObject(list, mAlive).setIndexed(QString(), index, value);
        return false;
    }

    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override
    {
        QWidget &w = widget();
        // Popup is kept here because it shows the menu widget itself.
        if (auto *menu = qobject_cast<QMenu *>(&w); menu && name != QLatin1String("POPUP"))
            return menuItem(*menu)->callMethod(name, args, result);
        if (name == QLatin1String("SETFOCUS"))
            w.setFocus(Qt::OtherFocusReason);
        else if (name == QLatin1String("SHOW"))
            w.show();
        else if (name == QLatin1String("HIDE"))
            w.hide();
        else if (name == QLatin1String("REFRESH") || name == QLatin1String("REPAINT") || name == QLatin1String("INVALIDATE"))
            w.update();
        else if (name == QLatin1String("BRINGTOFRONT"))
            w.raise();
        else if (name == QLatin1String("SENDTOBACK"))
            w.lower();
        else if (name == QLatin1String("CLICK") && qobject_cast<QAbstractButton *>(&w))
            qobject_cast<QAbstractButton *>(&w)->click();
        else if (name == QLatin1String("CANFOCUS"))
            result = ScriptValue::fromBool(w.isEnabled() && w.isVisible() && w.focusPolicy() != Qt::NoFocus);
        else if (name == QLatin1String("FOCUSED"))
            result = ScriptValue::fromBool(w.hasFocus());
        else if (mIsForm && name == QLatin1String("CLOSE"))
            w.close();
        else if (name == QLatin1String("POPUP") && qobject_cast<QMenu *>(&w))
            qobject_cast<QMenu *>(&w)->popup(QPoint(int(args.value(0).toInt()), int(args.value(1).toInt())));
        else
            return false;
        return true;
    }

    bool attachEvent(const QString &name, std::shared_ptr<ScriptEventHandler> handler) override
    {
        QWidget &w = widget();
        if (auto *menu = qobject_cast<QMenu *>(&w))
            return menuItem(*menu)->attachEvent(name, std::move(handler));
        if (!ControlEvents::knows(name))
            return false;
        // Created once per wrapper on first attach. Later attaches only fill slots, so each widget
        // gets one event filter from this wrapper.
        if (!mEvents)
            mEvents = new ControlEvents(&w, requireAlive(mAlive)->guard());
        HandlerSlot &slot = mEvents->slot(name);
        slot.handler = std::move(handler);
        slot.sender = weak_from_this();
        // A script's OnClick replaces the click the window gave the button
        // (a lookup button's record finder, for one), as assigning the event
        // always did: both running would open a finder the script replaced.
        if (name == QLatin1String("ONCLICK"))
            if (auto *button = qobject_cast<QAbstractButton *>(&w); button && button->window() != button)
                QObject::disconnect(button, &QAbstractButton::clicked, button->window(), nullptr);
        return true;
    }

private:
    // A menu (the tools menu, "Funções") is played by its own entry.
    std::shared_ptr<MenuItemObject> menuItem(QMenu &menu)
    {
        // Rebuilt if the menu's action changed. Otherwise the same entry is reused, so properties
        // set through it stick to one wrapper.
        if (!mMenuItem || mMenuItem->actionOf() != menu.menuAction())
            mMenuItem = std::make_shared<MenuItemObject>(menu.menuAction(), mAlive);
        return mMenuItem;
    }

    bool mIsForm;
    QPointer<ControlEvents> mEvents;
    std::shared_ptr<MenuItemObject> mMenuItem;
};

// ---------------------------------------------------------------- data

// The dataset hooks a script may attach to, by event name.
using HookMember = DatasetEvents::Hook DatasetEvents::*;
// Pointers to the DatasetEvents members, so attachEvent can reach any hook through a single code
// path.
const QHash<QString, HookMember> &datasetHooks()
{
    static const QHash<QString, HookMember> hooks = {
        {QStringLiteral("BEFOREINSERT"), &DatasetEvents::beforeInsert},
        {QStringLiteral("AFTERINSERT"), &DatasetEvents::afterInsert},
        {QStringLiteral("BEFOREEDIT"), &DatasetEvents::beforeEdit},
        {QStringLiteral("AFTEREDIT"), &DatasetEvents::afterEdit},
        {QStringLiteral("BEFOREPOST"), &DatasetEvents::beforePost},
        {QStringLiteral("AFTERPOST"), &DatasetEvents::afterPost},
        {QStringLiteral("BEFORECANCEL"), &DatasetEvents::beforeCancel},
        {QStringLiteral("AFTERCANCEL"), &DatasetEvents::afterCancel},
        {QStringLiteral("BEFOREDELETE"), &DatasetEvents::beforeDelete},
        {QStringLiteral("AFTERDELETE"), &DatasetEvents::afterDelete},
        {QStringLiteral("ONCALCFIELDS"), &DatasetEvents::onCalcFields},
        {QStringLiteral("AFTERSCROLL"), &DatasetEvents::afterScroll},
    };
    return hooks;
}

// Looks its field up by name on every use, so it reaches whatever field the dataset currently has
// under that name.
class FieldObject : public ScriptObject, public std::enable_shared_from_this<FieldObject>
{
public:
    FieldObject(Dataset *dataset, QString name, Alive alive) : mDataset(dataset), mName(std::move(name)), mAlive(std::move(alive)) {}

    QString className() const override { return QStringLiteral("TField"); }

    bool getProperty(const QString &name, ScriptValue &value) override
    {
        Field &f = field();
        // Value and AsVariant use fieldValue: whole numbers come back as integers and others as
        // doubles.
        if (name == QLatin1String("VALUE") || name == QLatin1String("ASVARIANT"))
            value = fieldValue(f);
        else if (name == QLatin1String("ASSTRING") || name == QLatin1String("TEXT"))
            value = ScriptValue::fromString(f.asString());
        else if (name == QLatin1String("DISPLAYTEXT"))
            value = ScriptValue::fromString(f.displayText());
        else if (name == QLatin1String("ASINTEGER"))
            value = ScriptValue::fromInt(f.asInteger());
        else if (name == QLatin1String("ASFLOAT") || name == QLatin1String("ASCURRENCY"))
            value = ScriptValue::fromDouble(f.asFloat());
        else if (name == QLatin1String("ASDATETIME"))
            value = f.isNull() ? ScriptValue::fromDateTime(0.0) : ScriptValue::fromDateTime(f.asDateTime());
        else if (name == QLatin1String("ASBOOLEAN"))
            value = ScriptValue::fromBool(f.asString() == QLatin1String("S"));
        else if (name == QLatin1String("ISNULL"))
            value = ScriptValue::fromBool(f.isNull());
        else if (name == QLatin1String("FIELDNAME"))
            value = ScriptValue::fromString(f.name());
        else if (name == QLatin1String("DISPLAYLABEL"))
            value = ScriptValue::fromString(f.label());
        else if (name == QLatin1String("READONLY"))
            value = ScriptValue::fromBool(f.isReadOnly());
        else if (name == QLatin1String("REQUIRED"))
            value = ScriptValue::fromBool(f.isRequired());
        else if (name == QLatin1String("SIZE"))
            value = ScriptValue::fromInt(f.definition().size);
        else if (name == QLatin1String("DATASET"))
            value = ScriptValue::fromObject(requireAlive(mAlive)->dataset(mDataset));
        else
            return false;
        return true;
    }

    bool setProperty(const QString &name, const ScriptValue &value) override
    {
        Field &f = field();
        // All these setters hand the variant to the field unchanged and leave the conversion to
        // Field.
        if (name == QLatin1String("VALUE") || name == QLatin1String("ASVARIANT") || name == QLatin1String("ASINTEGER")
            || name == QLatin1String("ASFLOAT") || name == QLatin1String("ASCURRENCY") || name == QLatin1String("ASDATETIME"))
            f.setValue(value.toVariant());
        else if (name == QLatin1String("ASSTRING") || name == QLatin1String("TEXT"))
            f.setAsString(value.toString());
        else if (name == QLatin1String("ASBOOLEAN"))
            f.setValue(value.toBool() ? QStringLiteral("S") : QStringLiteral("N"));
        else if (name == QLatin1String("READONLY"))
            f.setReadOnly(value.toBool());
        else
            return false;
        return true;
    }

    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override
    {
        Q_UNUSED(args) Q_UNUSED(result)
        if (name != QLatin1String("CLEAR"))
            return false;
        field().clear();
        return true;
    }

    bool attachEvent(const QString &name, std::shared_ptr<ScriptEventHandler> handler) override
    {
        // Both names are served by the field's validate hook, each with its own slot. Attaching
        // both chains two calls.
        if (name != QLatin1String("ONVALIDATE") && name != QLatin1String("ONCHANGE"))
            return false;
        Field &f = field();
        // After the engine's own validation: a value its rules refuse never
        // reaches the script.
        attachSlot(mSlots, name, std::move(handler), weak_from_this(),
                   [&f](std::weak_ptr<HandlerSlot> slot) { f.setOnValidate(chained(f.onValidate(), std::move(slot))); });
        return true;
    }

private:
    Field &field() const
    {
        // The registry is checked first, so mDataset is used only while the form lives.
        requireAlive(mAlive);
        Field *f = mDataset->findField(mName);
        if (!f)
            throw UserError(QStringLiteral("Campo '%1' não encontrado...").arg(mName));
        return *f;
    }

    Dataset *mDataset;
    QString mName;
    Alive mAlive;
    Slots mSlots;
};

class DatasetObject : public ScriptObject, public std::enable_shared_from_this<DatasetObject>
{
public:
    DatasetObject(Dataset *dataset, Alive alive) : mDataset(dataset), mAlive(std::move(alive)) {}

    QString className() const override { return QStringLiteral("TDataSet"); }

    bool getProperty(const QString &name, ScriptValue &value) override
    {
        Dataset &d = dataset();
        if (name == QLatin1String("ACTIVE"))
            value = ScriptValue::fromBool(d.isActive());
        else if (name == QLatin1String("EOF"))
            value = ScriptValue::fromBool(d.atEof());
        else if (name == QLatin1String("BOF"))
            value = ScriptValue::fromBool(d.atBof());
        else if (name == QLatin1String("RECORDCOUNT")) {
            // Every row, as the count means; a lazy dataset reads the rest.
            while (d.isActive() && !d.reachesEnd() && d.fetchMore() > 0) {
            }
            value = ScriptValue::fromInt(d.rowCount());
        } else if (name == QLatin1String("RECNO"))
            value = ScriptValue::fromInt(d.currentRow() + 1);
        else if (name == QLatin1String("FIELDCOUNT"))
            value = ScriptValue::fromInt(d.fieldCount());
        else if (name == QLatin1String("NAME"))
            value = ScriptValue::fromString(d.name());
        else if (name == QLatin1String("TABLENAME") || name == QLatin1String("UPDATINGTABLE"))
            value = ScriptValue::fromString(d.table());
        else if (name == QLatin1String("MODIFIED"))
            value = ScriptValue::fromBool(d.isModified());
        else if (name == QLatin1String("STATE"))
            value = ScriptValue::fromInt(stateOf(d.state()));
        else if (name == QLatin1String("ISEMPTY"))
            value = ScriptValue::fromBool(d.isEmpty());
        else
            return false;
        return true;
    }

    bool setProperty(const QString &name, const ScriptValue &value) override
    {
        if (name != QLatin1String("ACTIVE"))
            return false;
        Dataset &d = dataset();
        // Acts only when the requested state differs from the current one; setting the same value
        // does nothing.
        if (value.toBool() && !d.isActive())
            d.open();
        else if (!value.toBool() && d.isActive())
            d.close();
        return true;
    }

    bool getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value) override
    {
        if (name != QLatin1String("FIELDS"))
            return false;
        Dataset &d = dataset();
        const qint64 i = index.value(0).toInt();
        // Exactly one integer index is accepted. With 5 fields, Fields[5] throws.
        if (index.size() != 1 || index[0].type() != ScriptValue::Type::Integer || i < 0 || i >= d.fieldCount())
            throw UserError(QStringLiteral("Índice de campo fora dos limites (%1)").arg(index.value(0).toString()));
        // Goes through the registry, so Fields[i] and FieldByName give the same cached wrapper and
        // share its event slots.
        value = ScriptValue::fromObject(requireAlive(mAlive)->field(mDataset, d.field(int(i)).name()));
        return true;
    }

    bool callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result) override
    {
        Dataset &d = dataset();
        if (name == QLatin1String("FIELDBYNAME") || name == QLatin1String("FINDFIELD")) {
            const QString fieldName = args.value(0).toString();
            // FindField returns nil for an unknown name, while FieldByName throws.
            if (!d.findField(fieldName)) {
                if (name == QLatin1String("FINDFIELD")) {
                    result = ScriptValue::nil();
                    return true;
                }
                throw UserError(QStringLiteral("Campo '%1' não encontrado...").arg(fieldName));
            }
            // The dataset's own spelling of the name is passed to the registry.
            result = ScriptValue::fromObject(requireAlive(mAlive)->field(mDataset, d.findField(fieldName)->name()));
            return true;
        }
        if (name == QLatin1String("LOCATE")) {
            result = ScriptValue::fromBool(d.locate(args.value(0).toString(), args.value(1).toVariant()));
            return true;
        }
        if (name == QLatin1String("ISEMPTY")) {
            result = ScriptValue::fromBool(d.isEmpty());
            return true;
        }
        // Methods without arguments or results, mapped onto Dataset members. Built once; Delete
        // maps to remove.
        static const QHash<QString, void (Dataset::*)()> plain = {
            {QStringLiteral("FIRST"), &Dataset::first},     {QStringLiteral("LAST"), &Dataset::last},
            {QStringLiteral("NEXT"), &Dataset::next},       {QStringLiteral("PRIOR"), &Dataset::prior},
            {QStringLiteral("EDIT"), &Dataset::edit},       {QStringLiteral("INSERT"), &Dataset::insert},
            {QStringLiteral("APPEND"), &Dataset::append},   {QStringLiteral("POST"), &Dataset::post},
            {QStringLiteral("CANCEL"), &Dataset::cancel},   {QStringLiteral("DELETE"), &Dataset::remove},
            {QStringLiteral("REFRESH"), &Dataset::refresh}, {QStringLiteral("OPEN"), &Dataset::open},
            {QStringLiteral("CLOSE"), &Dataset::close},
        };
        if (const auto it = plain.constFind(name); it != plain.constEnd()) {
            (d.**it)();
            return true;
        }
        // Screen updates follow the dataset's observers; nothing to hold.
        return name == QLatin1String("DISABLECONTROLS") || name == QLatin1String("ENABLECONTROLS");
    }

    bool attachEvent(const QString &name, std::shared_ptr<ScriptEventHandler> handler) override
    {
        const auto hook = datasetHooks().constFind(name);
        if (hook == datasetHooks().constEnd())
            return false;
        // A reference into the dataset's events object. install replaces that hook with a chain
        // that still runs the old one first.
        DatasetEvents::Hook &target = dataset().events().**hook;
        attachSlot(mSlots, name, std::move(handler), weak_from_this(),
                   [&target](std::weak_ptr<HandlerSlot> slot) { target = chained(target, std::move(slot)); });
        return true;
    }

private:
    Dataset &dataset() const
    {
        requireAlive(mAlive);
        return *mDataset;
    }

    Dataset *mDataset;
    Alive mAlive;
    Slots mSlots;
};

class DataSourceObject : public ScriptObject
{
public:
    DataSourceObject(DataSource *source, Dataset *dataset, Alive alive)
        : mSource(source), mDataset(dataset), mAlive(std::move(alive))
    {
    }
    QString className() const override { return QStringLiteral("TDataSource"); }
    // Checked on every use; the returned strong pointer also serves to look up the cached dataset
    // wrapper.
    bool getProperty(const QString &name, ScriptValue &value) override
    {
        const std::shared_ptr<Registry> registry = requireAlive(mAlive);
        if (name == QLatin1String("DATASET"))
            value = ScriptValue::fromObject(registry->dataset(mDataset));
        else if (name == QLatin1String("AUTOEDIT"))
            value = ScriptValue::fromBool(mSource->autoEdit);
        else if (name == QLatin1String("NAME"))
            value = ScriptValue::fromString(mSource->name);
        else
            return false;
        return true;
    }
    bool setProperty(const QString &name, const ScriptValue &value) override
    {
        requireAlive(mAlive);
        if (name != QLatin1String("AUTOEDIT"))
            return false;
        // Written straight into the source, so the change is seen by everything that reads
        // autoEdit.
        mSource->autoEdit = value.toBool();
        return true;
    }

private:
    DataSource *mSource;
    Dataset *mDataset;
    Alive mAlive;
};

} // namespace

std::shared_ptr<ScriptObject> Registry::control(QWidget *widget)
{
    // mObjects is shared by controls, forms, datasets and data sources, so the slot may hold a
    // wrapper of another kind.
    std::shared_ptr<ScriptObject> &slot = mObjects[widget];
    // A freed widget's address may come back for another one.
    const auto *existing = dynamic_cast<const ControlObject *>(slot.get());
    // A wrapper is kept only if it is a ControlObject still bound to this live widget. A form
    // wrapper made earlier for the same window is also reused here, so it keeps its form
    // behaviour.
    if (!existing || !existing->isFor(widget))
        slot = std::make_shared<ControlObject>(widget, weak_from_this(), false);
    return slot;
}

std::shared_ptr<ScriptObject> Registry::form(QWidget *window)
{
    std::shared_ptr<ScriptObject> &slot = mObjects[window];
    const auto *existing = dynamic_cast<const ControlObject *>(slot.get());
    // Same reuse rule as control; an existing ControlObject for this window is kept as it is.
    if (!existing || !existing->isFor(window))
        slot = std::make_shared<ControlObject>(window, weak_from_this(), true);
    return slot;
}

std::shared_ptr<ScriptObject> Registry::menuItemClass(QWidget *window)
{
    // Create(Owner) makes an entry that the window owns, to be added to a
    // menu with Add or Insert.
    return std::make_shared<ScriptClass>(QStringLiteral("TMenuItem"),
                                         [window = QPointer<QWidget>(window), alive = Alive(weak_from_this())](QList<ScriptValue> &) {
                                             QWidget &owner = living(window, alive);
                                             return std::make_shared<MenuItemObject>(new QAction(&owner), alive);
                                         });
}

std::shared_ptr<ScriptObject> Registry::dataset(Dataset *dataset)
{
    std::shared_ptr<ScriptObject> &slot = mObjects[dataset];
    // Cached by address alone, with no check for a reused address.
    if (!slot)
        slot = std::make_shared<DatasetObject>(dataset, weak_from_this());
    return slot;
}

std::shared_ptr<ScriptObject> Registry::field(Dataset *dataset, const QString &fieldName)
{
    // For a dataset at address 1a2b, "Price" gives the key "1a2b.PRICE". Case-differing lookups
    // therefore share one wrapper and its event slots.
    const QString key = QString::number(quintptr(dataset), 16) + QLatin1Char('.') + fieldName.toUpper();
    std::shared_ptr<ScriptObject> &slot = mFields[key];
    if (!slot)
        slot = std::make_shared<FieldObject>(dataset, fieldName, weak_from_this());
    return slot;
}

std::shared_ptr<ScriptObject> Registry::dataSource(DataSource *source, Dataset *dataset)
{
    std::shared_ptr<ScriptObject> &slot = mObjects[source];
    // Cached in the same map as controls, by the source's address.
    if (!slot)
        slot = std::make_shared<DataSourceObject>(source, dataset, weak_from_this());
    return slot;
}

} // namespace ScriptObjects
