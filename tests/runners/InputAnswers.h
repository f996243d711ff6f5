// Answers a runner window's input boxes with one prepared answer and keeps
// every box asked as "title|prompt|proposed value".
#pragma once

#include "runners/ui/RunnerWindow.h"

#include <QStringList>

struct InputAnswers
{
    QStringList asked;
    // Nothing: the user cancels.
    std::optional<QString> answer;

    void answerFor(RunnerWindow *w)
    {
        w->prompts().input = [this](const QString &title, const QString &prompt, const QString &value) {
            asked << title + QLatin1Char('|') + prompt + QLatin1Char('|') + value;
            return answer;
        };
    }
};
