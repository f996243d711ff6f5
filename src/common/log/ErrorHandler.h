// The core of the global exception handler: every error that is not
// handled where it was raised ends here.
//
// Promises:
// - Never throws, whatever the error, the log or the presenter do.
// - A SilentAbort is neither logged nor shown.
// - Any other error is logged in EXECUCOES_MENSAGENS with its own text and
//   the ExecutionKey of the active form, query or report window ("0"
//   without one), then shown. Before the session has its log (the login),
//   the error goes to the fallback log instead; once the session ends
//   (detachLogs) it goes to neither. A required-field failure (the engine's own
//   check, the NOT NULL refusal of SQLite or PostgreSQL, the old texts
//   "must have a value" and " NULL ") is shown as one sentence asking for the
//   marked fields; the log keeps the original text.
// - An error raised while the error window is being shown (its modal loop
//   runs other events) is logged but not shown: the handler never stacks
//   error windows.
//
// The presenter shows the text modally (TFErro); the key finder looks at
// the active window. Both are given by the application; widget-free here.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class ExecutionLog;

class ErrorHandler
{
public:
    using Presenter = std::function<void(const QString &message)>;
    using KeyFinder = std::function<QString()>;
    using FallbackLog = std::function<void(const QString &message)>;

    static const QString &requiredFieldsMessage();
    // The text rule for the driver messages that reach the handler after
    // being wrapped (" Log SQL:" and the like) and have lost their type.
    static bool mentionsRequiredField(const QString &message);

    // `log` may be null (before the login); not owned.
    void setLog(ExecutionLog *log) { mLog = log; }
    // Where an error's message goes while no log is set.
    void setFallbackLog(FallbackLog log) { mFallbackLog = std::move(log); }
    // Forgets both logs: what they wrote to is going away.
    void detachLogs()
    {
        mLog = nullptr;
        mFallbackLog = {};
    }
    void setPresenter(Presenter presenter) { mPresenter = std::move(presenter); }
    void setKeyFinder(KeyFinder finder) { mKeyFinder = std::move(finder); }

    void handle(std::exception_ptr error) noexcept;
    // For use inside a catch block.
    void handleCurrentException() noexcept { handle(std::current_exception()); }

    // Runs `work`, handing whatever it throws to the handler; for work that
    // starts outside Qt's event dispatch. Returns whether it finished.
    template <typename Work>
    bool run(Work &&work) noexcept
    {
        try {
            work();
            return true;
        } catch (...) {
            handleCurrentException();
            return false;
        }
    }

    bool isPresenting() const { return mPresenting; }

private:
    void report(const QString &message, bool requiredField) noexcept;
    QString activeKey() const noexcept;

    ExecutionLog *mLog = nullptr;
    FallbackLog mFallbackLog;
    Presenter mPresenter;
    KeyFinder mKeyFinder;
    bool mPresenting = false;
};
