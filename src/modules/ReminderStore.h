// A user's reminder notes (LEMBRETES): listed, written, copied or handed
// to another user, deleted.
//
// Promises: a note is saved only with text (an empty one is dropped
// without a word, an edited note emptied keeps its old text); texts are
// cut at 255 characters, the column's size; every write is one statement.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class Connection;

struct Reminder
{
    qint64 lembrete = 0;
    QString descricao;
};

struct ReminderUser
{
    qint64 usuario = 0;
    QString nome;
};

class ReminderStore
{
public:
    static constexpr int kMaxLength = 255;

    ReminderStore(Connection &dados, qint64 user) : mDados(dados), mUser(user) {}

    // The current user's notes, oldest first.
    QList<Reminder> list();
    // Every user, by name: whom a note may be copied or handed to.
    QList<ReminderUser> users();
    // A new note (no key) for the current user, or the note's new text.
    // False when nothing was written (an empty text).
    bool save(std::optional<qint64> lembrete, const QString &text);
    // A new note of `user` with the text of `lembrete`.
    void copyTo(qint64 lembrete, qint64 user);
    // The note becomes `user`'s.
    void transferTo(qint64 lembrete, qint64 user);
    void remove(qint64 lembrete);

private:
    Connection &mDados;
    qint64 mUser;
};
