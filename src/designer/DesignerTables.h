// What every dictionary table a designer writes is to the write rules:
// whose object its rows belong to, the key text its audit rows carry, the
// column numbered in steps of 10 and the columns that scope that number,
// and whether its rows are stamped, given a NUMID, logged, or re-post their
// object row. One row per table, read by DesignerWrites; the designers
// describe nothing of their own.
#pragma once

#include <QString>
#include <QStringList>

struct DesignerTable
{
    enum Flag : unsigned {
        // DATA_CRIACAO / LOGIN_CRIACAO on insert, ULTIMA_ALTERACAO /
        // LOGIN_ALTERACAO on edit, from the server's clock and the login.
        Stamped = 1,
        // NUMID from ObjectNumber when it is empty.
        Numbered = 2,
        // Written without audit rows.
        Unlogged = 4,
        // A write of a row re-posts its object row in the same transaction.
        RepostsObject = 8,
    };

    QString table;
    // The object row's table; empty for an object row itself.
    QString object;
    // The columns of the audit's key text, joined by ".".
    QStringList key;
    // The key text of a delete, when it differs.
    QStringList deleteKey;
    // The column a new row gets as MAX + 10 when it is left empty, and the
    // columns whose values scope that MAX; empty when the number is typed.
    QString order;
    QStringList orderScope;
    unsigned flags = 0;

    bool has(Flag f) const { return (flags & f) != 0; }
    bool isObject() const { return object.isEmpty(); }

    // The description of `table` (upper case), or nullptr.
    static const DesignerTable *find(const QString &table);
    // Every table described, object rows before their details.
    static const QList<DesignerTable> &all();
};
