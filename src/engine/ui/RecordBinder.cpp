#include "engine/ui/RecordBinder.h"

#include "common/Errors.h"
#include "engine/ui/SqlEditor.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>

RecordBinder::RecordBinder(Dataset &dataset, QObject *parent) : QObject(parent), mDataset(dataset)
{
    mDataset.addObserver(this);
}

RecordBinder::~RecordBinder()
{
    mDataset.removeObserver(this);
}

void RecordBinder::bind(QLineEdit *edit, const QString &field)
{
    mBindings.append({edit, field});
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        if (!edit->isModified())
            return;
        // Left: a refused value gives way to the field's own.
        edit->setModified(false);
        write(edit, field, edit->text());
    });
    show(mBindings.last());
}

template <typename Memo>
void RecordBinder::bindMemo(Memo *memo, const QString &field)
{
    const qsizetype at = mBindings.size();
    mBindings.append({memo, field, memo->toPlainText()});
    connect(memo, &Memo::textChanged, this, [this, memo, field, at] {
        if (mShowing)
            return;
        const QString text = memo->toPlainText();
        mBindings[at].memoText = text;
        write(memo, field, text);
    });
    show(mBindings.last());
}

void RecordBinder::bind(QPlainTextEdit *memo, const QString &field)
{
    bindMemo(memo, field);
}

void RecordBinder::bind(SqlEditor *memo, const QString &field)
{
    bindMemo(memo, field);
}

void RecordBinder::bind(QCheckBox *check, const QString &field)
{
    mBindings.append({check, field});
    connect(check, &QCheckBox::clicked, this, [this, check, field](bool checked) {
        write(check, field, checked ? QStringLiteral("S") : QStringLiteral("N"));
    });
    show(mBindings.last());
}

void RecordBinder::refresh()
{
    for (Binding &b : mBindings)
        show(b);
}

void RecordBinder::show(Binding &b)
{
    if (!b.widget || b.widget == mWriting)
        return;
    const Field *f = mDataset.findField(b.field);
    const bool hasRow = mDataset.isActive() && (mDataset.isEditing() || !mDataset.isEmpty());
    auto *edit = qobject_cast<QLineEdit *>(b.widget);
    // The display format is for reading; typing starts from the plain value.
    const bool formatted = edit && !edit->hasFocus();
    const QString text = f && hasRow ? (formatted ? f->displayText() : f->editText()) : QString();
    mShowing = true;
    if (edit) {
        // What the user is typing stays until he leaves the editor.
        if (!(edit->hasFocus() && edit->isModified()))
            edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(b.widget)) {
        if (b.memoText != text) {
            memo->setPlainText(text);
            b.memoText = memo->toPlainText();
        }
    } else if (auto *editor = qobject_cast<SqlEditor *>(b.widget)) {
        if (b.memoText != text) {
            editor->setPlainText(text);
            b.memoText = editor->toPlainText();
        }
    } else if (auto *check = qobject_cast<QCheckBox *>(b.widget)) {
        check->setChecked(text == QLatin1String("S"));
    }
    mShowing = false;
}

bool RecordBinder::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the editor's own handling: on the way in the plain text is
    // there before a Tab selects it; on the way out a modified text is left
    // to editingFinished, which writes it and shows the field again.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (edit && !edit->isModified()) {
            for (Binding &b : mBindings) {
                if (b.widget == edit)
                    show(b);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void RecordBinder::write(QWidget *widget, const QString &field, const QString &text)
{
    Field *f = mDataset.findField(field);
    if (!f || f->isReadOnly() || mDataset.isReadOnly() || !mDataset.isActive())
        return;
    if (!mDataset.isEditing() && f->editText() == text)
        return;
    {
        // The edit this starts shows the record again, before the field
        // holds the text: the editor typed in keeps what it holds (and its
        // caret) until then, and is shown once the field has its value.
        mWriting = widget;
        const auto written = qScopeGuard([this] { mWriting = nullptr; });
        try {
            if (!mDataset.isEditing()) {
                if (mDataset.isEmpty())
                    return;
                mDataset.edit();
            }
            f->setAsString(text);
        } catch (const SilentAbort &) {
        } catch (const UserError &e) {
            Q_EMIT refused(e.message());
        }
    }
    for (Binding &b : mBindings) {
        if (b.widget == widget)
            show(b);
    }
}
