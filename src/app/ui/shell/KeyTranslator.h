// The program's keyboard translation, one filter on the whole application.
//
// Only key presses are touched. Unless the session's KeyTranslationPaused is
// set (a product search is open): the keypad's decimal key types a comma
// (with Num Lock on; with it off that key is Delete and stays Delete);
// with the login option "Trocar o TAB por ENTER" Tab and Enter swap. The
// translated key goes on to the same widget in place of the original, which
// is consumed. Installed once for the whole program, so the translation does
// not depend on which windows are open.
#pragma once

#include <QObject>

class SessionState;
class QKeyEvent;

class KeyTranslator : public QObject
{
    Q_OBJECT

public:
    explicit KeyTranslator(const SessionState &session, QObject *parent = nullptr);

    // The key event that replaces `event`, or nullptr when it goes on as it is.
    static QKeyEvent *translated(const QKeyEvent &event, bool swapTabAndEnter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const SessionState &mSession;
    bool mSending = false;
};
