/*
 * Reads and writes the LEMBRETES table on the data connection. list() gives the notes of the user
 * the store was made for, and users() gives the users that copyTo() and transferTo() can target.
 * save(), copyTo(), transferTo() and remove() each run one statement, addressed by a note's key
 * LEMBRETE.
 */
#include "modules/ReminderStore.h"

#include "common/db/Connection.h"

QList<Reminder> ReminderStore::list()
{
    std::unique_ptr<Cursor> c = mDados.query(
        QStringLiteral("SELECT LEMBRETE, DESCRICAO FROM LEMBRETES WHERE USUARIO = :USUARIO ORDER BY LEMBRETE"),
        {{QStringLiteral("USUARIO"), mUser}});
    QList<Reminder> out;
    while (c->next())
        out.append({c->value(0).toLongLong(), c->value(1).toString()});
    return out;
}

QList<ReminderUser> ReminderStore::users()
{
    std::unique_ptr<Cursor> c = mDados.query(QStringLiteral("SELECT USUARIO , NOME FROM USUARIOS ORDER BY NOME"));
    QList<ReminderUser> out;
    while (c->next())
        out.append({c->value(0).toLongLong(), c->value(1).toString()});
    return out;
}

bool ReminderStore::save(std::optional<qint64> lembrete, const QString &text)
{
    // An empty text writes nothing and returns false, so a note the user clears keeps its stored
    // text.
    if (text.isEmpty())
        return false;
    // Cut to the column's 255 characters, so a 300-character text is stored as its first 255.
    const QString note = text.left(kMaxLength);
    if (lembrete) {
        mDados.execute(QStringLiteral("UPDATE LEMBRETES SET DESCRICAO = :D WHERE LEMBRETE = :L"),
                       {{QStringLiteral("D"), note}, {QStringLiteral("L"), *lembrete}});
        return true;
    }
    mDados.execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (:U, :D)"),
                   {{QStringLiteral("U"), mUser}, {QStringLiteral("D"), note}});
    return true;
}

void ReminderStore::copyTo(qint64 lembrete, qint64 user)
{
    // The copy is made inside the database in one statement; a key that matches no row inserts
    // nothing.
    mDados.execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) SELECT :U, DESCRICAO FROM LEMBRETES "
                                  "WHERE LEMBRETE = :L"),
                   {{QStringLiteral("U"), user}, {QStringLiteral("L"), lembrete}});
}

void ReminderStore::transferTo(qint64 lembrete, qint64 user)
{
    mDados.execute(QStringLiteral("UPDATE LEMBRETES SET USUARIO = :U WHERE LEMBRETE = :L"),
                   {{QStringLiteral("U"), user}, {QStringLiteral("L"), lembrete}});
}

void ReminderStore::remove(qint64 lembrete)
{
    mDados.execute(QStringLiteral("DELETE FROM LEMBRETES WHERE LEMBRETE = :L"), {{QStringLiteral("L"), lembrete}});
}
