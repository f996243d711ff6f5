// What the main window does when it becomes active.
//
// Promises:
// - A cancelled login (result 2) closes the program at the first activation.
// - After a successful login (result 1) the login's steps run once for that
//   login, in the system's order: reminders, size, EDI agent, e-mail agent,
//   auto-form, favourites, dashboard. Later activations (every modal dialog
//   that closes re-activates the main window) run nothing again, so a
//   resized main window stays as the user left it, the agents' lines are
//   written once and no agent pass starts twice.
// - An activation that arrives while the steps are running (a step showing a
//   dialog) is ignored.
// - The reminders window and the favourites are made once per session.
// - A failing step is reported once and the next steps still run; errors of
//   the dashboard step are ignored.
#pragma once

#include "common/Errors.h"

#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>

class MainActivation
{
public:
    enum LoginResult { NoLogin = 0, LoggedIn = 1, Cancelled = 2 };

    struct Steps
    {
        std::function<void()> createReminders;
        std::function<void()> size;
        std::function<void()> ediAgent;
        std::function<void()> emailAgent;
        std::function<void()> autoForm;
        std::function<void()> favourites;
        std::function<void()> dashboard;
        std::function<void()> close;
        std::function<void(const UserError &)> report;
    };

    explicit MainActivation(Steps steps) : mSteps(std::move(steps)) {}

    // `loginSerial` changes with every successful login.
    void activate(int loginResult, int loginSerial);

    bool favouritesLoaded() const { return mFavouritesLoaded; }
    void forgetFavourites() { mFavouritesLoaded = false; }

    // The window-size options: nothing when both are empty (the designed
    // position), else the size. Throws UserError when one is not a whole
    // number above zero.
    static std::optional<QSize> windowSize(const QString &width, const QString &height);
    static bool isWholeNumber(const QString &text);
    // An empty interval is one minute; throws UserError when not a whole number.
    static int agentIntervalMinutes(const QString &text);
    static QStringList ediAgentLines(int minutes);
    static QStringList emailAgentLines(int minutes);

private:
    void runStep(const std::function<void()> &step);

    Steps mSteps;
    int mDoneSerial = -1;
    bool mRunning = false;
    bool mRemindersCreated = false;
    bool mFavouritesLoaded = false;
};
