// The questions a form window asks its user while it inserts, edits, deletes
// and saves. The record operations and the dataset events ask through this
// interface so that they run without widgets: the window answers with its
// dialogs, a test with a prepared list of answers, an unattended caller (the
// EDI agent) with fixed ones.
#pragma once

#include "common/session/UserAuthorization.h"

#include <QString>

class UserPrompts
{
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~UserPrompts() = default;

    // A Yes/No question (TFConfirme); true for Yes.
    virtual bool confirm(const QString &text) = 0;
    // A Yes/No/Cancel question.
    virtual Answer ask(const QString &text) = 0;
    // A second user authorizes an operation on the form `formCode`
    // (TFAutorizacao); a cancelled dialog gives a result that is not
    // authorized.
    virtual AuthorizationResult authorize(const QString &formCode) = 0;
    // A message the user acknowledges (TFMensagem).
    virtual void inform(const QString &text) = 0;
    // The wait window of a long step shows `text` (empty: shown without
    // one yet); closeProgress() closes it. A caller with nobody at the
    // screen shows nothing.
    virtual void showProgress(const QString &text) { (void)text; }
    virtual void closeProgress() {}
};
