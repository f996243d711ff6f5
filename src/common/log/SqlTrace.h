// The SQL trace: every statement the traced connections run, shown in the
// debug window while one is open (the system's MSSQLMonitor1).
//
// A connection is traced once attach() has given it the trace's observer;
// its clones inherit it, so windows that clone a traced session connection
// are traced too. Without a sink the observer costs one test per
// statement. Texts pass the same SqlRedaction rules as the SQL log; bound
// values are never shown. The observer outlives nothing: once the trace is
// gone it does nothing.
#pragma once

#include "common/db/Connection.h"
#include "common/install/InstallationSettings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class SqlTrace
{
public:
    using Sink = std::function<void(const QString &line)>;

    // The password salt is read from `settings` when a statement runs.
    explicit SqlTrace(const InstallationSettings &settings);
    SqlTrace(const SqlTrace &) = delete;
    SqlTrace &operator=(const SqlTrace &) = delete;

    void attach(Connection &connection);
    // Lines go to `sink` while `owner` lives (or until another sink).
    void setSink(QObject *owner, Sink sink);
    bool isOn() const;
    // A line of the program's own (a step of work that is not a
    // statement) shown while the trace is on.
    void note(const QString &line) const;

    // The line shown for one statement.
    QString lineFor(const QString &sql, const SqlParams &params) const;

private:
    struct State
    {
        const InstallationSettings *settings;
        QPointer<QObject> owner;
        Sink sink;

        QString lineFor(const QString &sql, const SqlParams &params) const;
    };

    std::shared_ptr<State> mState;
};
