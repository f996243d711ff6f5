// Answers a form window's questions from a list prepared by the test, and
// keeps every question asked so the test can check their texts and order.
// A question with no answer left fails the test: a window that asks more
// than the test expected is a fault, not a default.
#pragma once

#include "engine/form/UserPrompts.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <stdexcept>

class ScriptedPrompts : public UserPrompts
{
public:
    QList<Answer> answers;
    QList<AuthorizationResult> authorizations;
    // "confirm: text", "ask: text", "authorize: FORM", "inform: text".
    QStringList asked;

    bool confirm(const QString &text) override
    {
        asked << QStringLiteral("confirm: ") + text;
        return next() == Answer::Yes;
    }
    Answer ask(const QString &text) override
    {
        asked << QStringLiteral("ask: ") + text;
        return next();
    }
    AuthorizationResult authorize(const QString &formCode) override
    {
        asked << QStringLiteral("authorize: ") + formCode;
        if (authorizations.isEmpty())
            throw std::logic_error("an authorization was asked that the test did not prepare");
        return authorizations.takeFirst();
    }
    void inform(const QString &text) override { asked << QStringLiteral("inform: ") + text; }

private:
    Answer next()
    {
        if (answers.isEmpty())
            throw std::logic_error(("a question was asked that the test did not prepare: "
                                    + asked.last()).toStdString());
        return answers.takeFirst();
    }
};
