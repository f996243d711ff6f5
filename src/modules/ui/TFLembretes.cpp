#include "modules/ui/TFLembretes.h"

#include "common/session/SessionState.h"
#include "dialogs/ChildActivation.h"
#include "dialogs/ErrorReporter.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A note's editor, cut at the column's size; the window keeps the editor
// open now so that leaving the window saves it.
class NoteDelegate : public QStyledItemDelegate
{
public:
    NoteDelegate(QPointer<QLineEdit> &editor, QObject *parent) : QStyledItemDelegate(parent), mEditor(editor) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setMaxLength(ReminderStore::kMaxLength);
        edit->setFrame(false);
        mEditor = edit;
        return edit;
    }

    // Emits the delegate's own signals: the view commits and closes as it
    // does when the editor loses the focus.
    void commitAndClose(QWidget *editor)
    {
        Q_EMIT commitData(editor);
        Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

private:
    QPointer<QLineEdit> &mEditor;
};

} // namespace

TFLembretes::TFLembretes(SessionState &session, QWidget *parent) : QWidget(parent), mSession(session)
{
    setObjectName(QStringLiteral("FLembretes"));
    setWindowTitle(QStringLiteral("Lembretes"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, kRightGap, 0);
    setFixedWidth(kWidth + kRightGap);
    Grid = new QTableWidget(0, 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->hide();
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Not on a change of the current cell: the list is read again at every
    // activation of the main window, and an editor opened then would take
    // the focus (and the keys) from the window the user is typing in.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                          | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    auto *delegate = new NoteDelegate(mEditor, Grid);
    Grid->setItemDelegate(delegate);
    // A closed editor is no longer the note being typed (its deletion is
    // only scheduled).
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] { mEditor = nullptr; });
    layout->addWidget(Grid);
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { saveRow(item); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiar = PopupMenu1->addMenu(QStringLiteral("Copiar"));
    Transferir = PopupMenu1->addMenu(QStringLiteral("Transferir"));
    // Built once: users made later appear after a restart.
    const QList<ReminderUser> users = mSession.dados ? store().users() : QList<ReminderUser>();
    for (const ReminderUser &u : users) {
        Copiar->addAction(u.nome, this, [this, id = u.usuario] { ErrorReporter::guarded([&] { copyTo(id); }); })
            ->setData(u.usuario);
        Transferir->addAction(u.nome, this, [this, id = u.usuario] { ErrorReporter::guarded([&] { transferTo(id); }); })
            ->setData(u.usuario);
    }
    PopupMenu1->addAction(QStringLiteral("Deletar"), this, [this] { ErrorReporter::guarded([&] { deleteCurrent(); }); });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(Grid->viewport()->mapToGlobal(at)); });
    connect(qApp, &QApplication::focusChanged, this, &TFLembretes::focusChanged);
    reread();
}

ReminderStore TFLembretes::store() const
{
    return ReminderStore(*mSession.dados, mSession.user.userId());
}

void TFLembretes::reread()
{
    // Before a login there is nobody's list to show.
    mReminders = mSession.dados ? store().list() : QList<Reminder>();
    const int current = Grid->currentRow();
    mFilling = true;
    Grid->setRowCount(0);
    Grid->setRowCount(int(mReminders.size()) + 1);
    for (int i = 0; i < mReminders.size(); ++i)
        Grid->setItem(i, 0, new QTableWidgetItem(mReminders[i].descricao));
    // The empty row a new note is typed into.
    Grid->setItem(int(mReminders.size()), 0, new QTableWidgetItem);
    mFilling = false;
    Grid->setCurrentCell(qBound(0, current, int(mReminders.size())), 0);
}

std::optional<qint64> TFLembretes::currentKey() const
{
    const int row = Grid->currentRow();
    if (row < 0 || row >= mReminders.size())
        return std::nullopt;
    return mReminders[row].lembrete;
}

void TFLembretes::saveRow(QTableWidgetItem *item)
{
    if (mFilling)
        return;
    const int row = item->row();
    const std::optional<qint64> key =
        row < mReminders.size() ? std::optional<qint64>(mReminders[row].lembrete) : std::nullopt;
    try {
        store().save(key, item->text());
    } catch (const UserError &e) {
        // The text stays where it was typed.
        ErrorReporter::report(e);
        return;
    }
    // Read again once the view is done with the item that changed.
    QMetaObject::invokeMethod(this, [this] { ErrorReporter::guarded([this] { reread(); }); }, Qt::QueuedConnection);
}

QLineEdit *TFLembretes::editor() const
{
    return mEditor;
}

void TFLembretes::saveEditing()
{
    if (!mEditor)
        return;
    static_cast<NoteDelegate *>(Grid->itemDelegate())->commitAndClose(mEditor);
}

void TFLembretes::copyTo(qint64 user)
{
    if (const std::optional<qint64> key = currentKey()) {
        store().copyTo(*key, user);
        reread();
    }
}

void TFLembretes::transferTo(qint64 user)
{
    if (const std::optional<qint64> key = currentKey()) {
        store().transferTo(*key, user);
        reread();
    }
}

void TFLembretes::deleteCurrent()
{
    if (const std::optional<qint64> key = currentKey()) {
        store().remove(*key);
        reread();
    }
}

void TFLembretes::activate()
{
    saveEditing();
    reread();
}

void TFLembretes::focusChanged(QWidget *old, QWidget *now)
{
    const bool wasIn = old && isAncestorOf(old);
    const bool isIn = now && isAncestorOf(now);
    // Clicking elsewhere in the program saves the note; coming back shows
    // what others handed over meanwhile.
    if (wasIn && !isIn)
        ErrorReporter::guarded([this] { saveEditing(); });
    else if (isIn && !wasIn && !mEditor)
        ErrorReporter::guarded([this] { reread(); });
}

bool TFLembretes::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && ChildActivation::isOwn(this))
        ErrorReporter::guarded([this] { activate(); });
    else if (event->type() == QEvent::WindowDeactivate)
        saveEditing();
    return QWidget::event(event);
}

void TFLembretes::hideEvent(QHideEvent *event)
{
    saveEditing();
    QWidget::hideEvent(event);
}
