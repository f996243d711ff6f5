// The main window: the MDI frame of the whole session and the owner of its
// state. Closing it ends the program.
#pragma once

#include "common/SessionState.h"

#include <QMainWindow>

class QMdiArea;

class TFMenu : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFMenu(QWidget *parent = nullptr);
    ~TFMenu() override;

    SessionState &session() { return mSession; }
    QMdiArea *mdiArea() const { return mMdiArea; }

private:
    SessionState mSession;
    QMdiArea *mMdiArea = nullptr;
};
