// The shared dialogs as the system uses them: one instance of each, made on
// first use (or at start for the few the program creates then) and kept
// until the program ends, so a dialog keeps its last values between uses.
//
// Dialogs are children of the owner window (the main window) and go with
// it; without an owner they are top-level windows of their own.
#pragma once

#include <QPointer>
#include <QWidget>

class SharedDialogs
{
public:
    static void setOwner(QWidget *owner) { ownerSlot() = owner; }
    static QWidget *owner() { return ownerSlot(); }

    template <typename T>
    static T &get()
    {
        QPointer<T> &p = slot<T>();
        if (!p)
            p = new T(owner());
        return *p;
    }

    template <typename T>
    static bool exists()
    {
        return !slot<T>().isNull();
    }

private:
    template <typename T>
    static QPointer<T> &slot()
    {
        static QPointer<T> instance;
        return instance;
    }
    static QPointer<QWidget> &ownerSlot()
    {
        static QPointer<QWidget> owner;
        return owner;
    }
};
