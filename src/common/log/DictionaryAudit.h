// The field-by-field audit of dictionary changes in
// QMZ_LOG_DICIONARIO.LOG_DICIONARIO.
//
// Promises:
// - The rows are written on the connection that holds the change, in its
//   open transaction, so they commit and roll back with it (the dictionary
//   and its log are set up to commit atomically on SQLite as well). Without
//   an open transaction the rows of one change are written together or not
//   at all.
// - A delete writes one row per field, ATUAL "EXCLUSÃO"; an insert or an
//   edit one row per field whose value changed (an empty old value differs
//   from any non-empty one); nothing changed, nothing written. All rows of
//   one change carry the same server time.
// - A failed audit is swallowed and leaves the caller's transaction as it
//   was (it runs under a savepoint), so it never stops the change it logs.
// - Values of secret fields, and of fields named for a password, are
//   written as "CONTEUDO CRYPTOGRAFADO".
#pragma once

#include "common/db/Connection.h"
#include "common/log/DictionaryChange.h"

#include <functional>

class DictionaryAudit
{
public:
    static const QString &deletedText();

    // Returns the number of rows written.
    static int LogDictionaryChanges(Connection &connection, const QString &login, const DictionaryChange &change);
    // The same for a caller that owns the open transaction and has written
    // nothing in it yet (its reads may be lost): no savepoint is taken, and
    // a failed audit is undone by `restart`, which rolls the transaction back
    // and begins it again, so the change still goes ahead, unlogged.
    static int LogDictionaryChanges(Connection &connection, const QString &login, const DictionaryChange &change,
                                    const std::function<void()> &restart);

    // A field value as the log writes it (the Brazilian forms of numbers and
    // dates); NULL for a value that has no text form.
    static QVariant valueText(const QVariant &value);
    static bool hasChanged(const QVariant &oldValue, const QVariant &newValue);
};
