/*
 * Links connections' statement observers to a sink through a shared State. Each observer holds
 * only a weak pointer, so it does nothing once the SqlTrace is destroyed. It forwards a line only
 * while the QPointer owner is alive and a sink is set.
 */
#include "common/log/SqlTrace.h"

#include "common/log/SqlRedaction.h"

SqlTrace::SqlTrace(const InstallationSettings &settings) : mState(std::make_shared<State>())
{
    mState->settings = &settings;
}

void SqlTrace::attach(Connection &connection)
{
    std::weak_ptr<State> weak = mState;
    connection.setStatementObserver([weak](const QString &sql, const SqlParams &params) {
        const std::shared_ptr<State> state = weak.lock();
        if (state && state->owner && state->sink)
            state->sink(state->lineFor(sql, params));
    });
}

void SqlTrace::setSink(QObject *owner, Sink sink)
{
    mState->owner = owner;
    // A null owner also clears the sink, so isOn() and every observer stay silent.
    mState->sink = owner ? std::move(sink) : Sink();
}

bool SqlTrace::isOn() const
{
    return mState->owner && mState->sink;
}

void SqlTrace::note(const QString &line) const
{
    if (isOn())
        mState->sink(line);
}

QString SqlTrace::lineFor(const QString &sql, const SqlParams &params) const
{
    return mState->lineFor(sql, params);
}

QString SqlTrace::State::lineFor(const QString &sql, const SqlParams &params) const
{
    // The salt is read from the settings on each statement, so a changed salt applies at once; the
    // settings must outlive the trace.
    return SqlRedaction(settings->passwordSalt).loggedText(sql, params, false);
}
