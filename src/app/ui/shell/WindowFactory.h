// Creates the windows the main window opens, by the system's class name
// ("TFExecute", "TFFuncoes", "TFCRM", ...).
//
// Each subsystem wires its windows in (see WindowCatalogue.cpp) so that the
// shell never depends on the classes it opens. Asking for a class nobody has
// registered raises a UserError that names the window, so the user learns
// what is missing instead of seeing nothing happen.
#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QWidget;
class TFMenu;

class WindowFactory
{
public:
    // Returns the new window, not yet shown; the main window makes it an
    // MDI child. A creator of a modal dialog shows it itself and returns
    // nullptr.
    using Creator = std::function<QWidget *(TFMenu &menu)>;

    void add(const QString &className, Creator creator);
    bool has(const QString &className) const { return mCreators.contains(className); }
    // Throws UserError when `className` is not registered.
    QWidget *create(const QString &className, TFMenu &menu) const;

    static QString missingMessage(const QString &className);

private:
    QHash<QString, Creator> mCreators;
};
