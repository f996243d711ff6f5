// The window's translation of database errors: the three violations a user
// meets while saving or deleting get fixed sentences, and the server's own
// text goes to the last-error log for whoever supports him.
//
// Errors are told apart by the kind the connection classified from the
// driver's code (SQLSTATE, SQLite's extended codes), never by message text,
// so a PostgreSQL delete refused by a reference ("... foreign key ...") reads
// as a delete. The log is one line, rewritten at every error, in the user's
// own data folder and readable by him alone: server texts quote key values.
// A log that cannot be written costs nothing but the log.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class DatabaseError;

namespace DadosError {

extern const QString kInvalidContent;   // foreign key on insert or update
extern const QString kDuplicateKey;     // primary key or unique index
extern const QString kDeleteReferenced; // a delete refused by a reference

// The sentence for `error`; empty when the error goes on unchanged.
QString translatedMessage(const DatabaseError &error);

// Where the log lives: the user's application data folder + "/last_error.log".
QString lastErrorLogPath();
// Rewrites the log with "dd/MM/yyyy HH:mm:ss " + `serverText`; false when it
// could not be written.
bool writeLastErrorLog(const QString &path, const QDateTime &when, const QString &serverText);

// Logs `error` and throws what the user reads: a UserError with the fixed
// sentence, or `error` itself.
[[noreturn]] void raise(const DatabaseError &error, const QString &logPath = lastErrorLogPath(),
                        const QDateTime &when = QDateTime::currentDateTime());

// Runs `action` as a window runs what its user asked for: a database error
// it raises is logged and raised as raise() says; anything else passes.
void translating(const std::function<void()> &action);

} // namespace DadosError
