// The reminders window ("Lembretes"): the user's notes in a narrow
// borderless panel that the main window places at the right of its MDI
// area, with an empty last row for a new note.
//
// Created once by the main window and kept. Each activation of the main
// window, and the focus coming into the panel, read the notes again; the
// panel never takes the focus by itself (no editor opens until the user
// clicks or types into a note). A note typed or edited is saved when its
// editor closes, when the focus leaves the panel, when the main window is
// left or the panel hidden. A save the server refuses is reported and the
// typed text stays where it was typed.
#pragma once

#include "modules/ReminderStore.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class SessionState;

class TFLembretes : public QWidget
{
    Q_OBJECT

public:
    // The notes' width, and the gap left at the right of the main window.
    static constexpr int kWidth = 200;
    static constexpr int kRightGap = 3;

    explicit TFLembretes(SessionState &session, QWidget *parent = nullptr);

    QTableWidget *Grid = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *Copiar = nullptr;
    QMenu *Transferir = nullptr;

    const QList<Reminder> &reminders() const { return mReminders; }
    // The note's editor while one is open.
    QLineEdit *editor() const;
    // Saves what is being typed and reads the notes again (its activation).
    void activate();
    // Saves the note whose editor is open (its deactivation).
    void saveEditing();
    // The popup's actions on the current note; nothing on the empty row.
    void copyTo(qint64 user);
    void transferTo(qint64 user);
    void deleteCurrent();

protected:
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void reread();
    void focusChanged(QWidget *old, QWidget *now);
    void saveRow(QTableWidgetItem *item);
    std::optional<qint64> currentKey() const;
    ReminderStore store() const;

    SessionState &mSession;
    QList<Reminder> mReminders;
    QPointer<QLineEdit> mEditor;
    bool mFilling = false;
};
