// The reminders window ("Lembretes"): the user's notes in a narrow
// borderless child docked at the right of the main window's area, with an
// empty last row for a new note.
//
// Created once by the main window and kept. Each activation reads the
// notes again and docks the window; a note typed or edited is saved when
// its editor closes, when the window is left or hidden. A save the server
// refuses is reported and the typed text stays where it was typed.
#pragma once

#include "modules/ReminderStore.h"

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;
class QMenu;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class SessionState;

class TFLembretes : public QWidget
{
    Q_OBJECT

public:
    explicit TFLembretes(SessionState &session, QWidget *parent = nullptr);

    // Where the window docks in an area of `area`'s size.
    static QRect placement(const QSize &area);

    QTableWidget *Grid = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *Copiar = nullptr;
    QMenu *Transferir = nullptr;

    const QList<Reminder> &reminders() const { return mReminders; }
    // The note's editor while one is open.
    QLineEdit *editor() const;
    // Reads the notes again and docks the window (its activation).
    void activate();
    // Saves the note whose editor is open (its deactivation).
    void saveEditing();
    // The popup's actions on the current note; nothing on the empty row.
    void copyTo(qint64 user);
    void transferTo(qint64 user);
    void deleteCurrent();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void reread();
    void dock();
    void saveRow(QTableWidgetItem *item);
    std::optional<qint64> currentKey() const;
    ReminderStore store() const;

    SessionState &mSession;
    QList<Reminder> mReminders;
    QPointer<QLineEdit> mEditor;
    bool mFilling = false;
};
