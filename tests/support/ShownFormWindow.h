// A form window as the window tests use it: at a fixed size, shown offscreen
// and made the active window, so keys typed and shortcuts reach it as they
// reach a user's window; `shownInEdit` also starts changing its record.
#pragma once

#include "engine/ui/TFExecute.h"

#include <QTest>

#include <memory>

inline std::unique_ptr<TFExecute> shownActive(std::unique_ptr<TFExecute> w)
{
    w->resize(900, 700);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

inline std::unique_ptr<TFExecute> shownInEdit(std::unique_ptr<TFExecute> w)
{
    w = shownActive(std::move(w));
    w->SpeedButton8Click();
    return w;
}
