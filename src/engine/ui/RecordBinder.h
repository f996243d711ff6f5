// Binds the editors of a record view to one dataset's fields: each editor
// shows its field in the dataset's current record and writes what the user
// types back through the field, with its validation.
//
// Promises:
// - Editors follow the dataset: a move, a refresh, a post or a cancel shows
//   the current record again.
// - Typing in an editor of a browsing dataset starts an edit (the data
//   source's auto-edit); a value the field refuses is not kept: the editor
//   shows the field's value again and refused() carries the message.
// - Read-only editors never write.
// - A number shows through its field's display format ("1.454,05") while
//   its editor is not being typed in; the editor with the focus shows the
//   plain number ("1454,05") and takes either.
#pragma once

#include "common/dataset/Dataset.h"

#include <QObject>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class SqlEditor;
class QWidget;

class RecordBinder final : public QObject, private DatasetObserver
{
    Q_OBJECT

public:
    explicit RecordBinder(Dataset &dataset, QObject *parent = nullptr);
    ~RecordBinder() override;

    Dataset &dataset() const { return mDataset; }

    void bind(QLineEdit *edit, const QString &field);
    void bind(QPlainTextEdit *memo, const QString &field);
    // The text is written back as the editor holds it, line ends included.
    void bind(SqlEditor *memo, const QString &field);
    // 'S' checked, 'N' unchecked.
    void bind(QCheckBox *check, const QString &field);

    // Shows the current record in every editor.
    void refresh();

Q_SIGNALS:
    void refused(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding
    {
        QPointer<QWidget> widget;
        QString field;
        // A memo's text as last typed or shown: reading a long text back
        // from its editor costs its whole length, and each key typed shows
        // every memo of the record again.
        QString memoText;
    };
    template <typename Memo>
    void bindMemo(Memo *memo, const QString &field);
    void show(Binding &b);
    void write(QWidget *widget, const QString &field, const QString &text);

    void rowsAboutToBeInserted(int, int) override {}
    void rowsInserted() override { refresh(); }
    void rowsAboutToBeRemoved(int, int) override {}
    void rowsRemoved() override { refresh(); }
    void aboutToReset() override {}
    void reset() override { refresh(); }
    void rowChanged(int) override { refresh(); }
    void currentMovedTo(int) override { refresh(); }
    void stateChangedTo(DatasetState) override { refresh(); }

    Dataset &mDataset;
    QList<Binding> mBindings;
    // The editor whose text is being written into its field.
    QWidget *mWriting = nullptr;
    bool mShowing = false;
};
