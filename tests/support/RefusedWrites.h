// A trigger that makes the server refuse writes, to show what a refused
// write leaves behind. On the common layer alone.
#pragma once

#include "common/db/Connection.h"

namespace RefusedWrites {

// Makes the server refuse `verb` (INSERT, UPDATE or DELETE) on `table` for
// rows where `condition` holds (written in the backend's trigger syntax:
// NEW.X / OLD.X on PostgreSQL, NEW.X / OLD.X in a WHEN clause on SQLite).
inline void refuse(Connection &c, const QString &verb, const QString &table, const QString &condition)
{
    if (c.backend() == Backend::Sqlite) {
        c.execute(QStringLiteral("CREATE TRIGGER TG_RECUSA_%2 BEFORE %1 ON %2 WHEN %3 BEGIN SELECT RAISE(ABORT, "
                                 "'recusado'); END")
                      .arg(verb, table, condition));
        return;
    }
    c.execute(QStringLiteral("CREATE FUNCTION FN_RECUSA_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN "
                             "RAISE EXCEPTION 'recusado'; END IF; RETURN NEW; END $$")
                  .arg(table, condition));
    c.execute(QStringLiteral("CREATE TRIGGER TG_RECUSA_%2 BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION FN_RECUSA_%2()")
                  .arg(verb, table));
}

} // namespace RefusedWrites
