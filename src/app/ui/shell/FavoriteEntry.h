// One favourite of the user (a FAVORITOS row) and the window it opened.
//
// TIPO and NOME are kept apart: joining them into one key text would read a
// TIPO of 10 or more as "1". Only 1 (form), 2 (query) and 3 (report) open
// anything.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

struct FavoriteEntry
{
    int tipo = 0;
    QString nome;
    QString titulo;
    // The window this entry opened last, while it exists.
    QPointer<QWidget> window;

    // The system's key text: TIPO as a whole number followed by NOME.
    QString keyText() const { return QString::number(tipo) + nome; }

    // The runner class of a TIPO, or empty when the TIPO opens nothing.
    static QString runnerFor(int tipo);
    // A form, query or report window, recognised by its name.
    static bool isRunnerWindow(const QWidget *window);
};
