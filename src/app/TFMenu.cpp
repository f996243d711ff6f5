#include "app/TFMenu.h"

#include <QMdiArea>

TFMenu::TFMenu(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMenu"));
    setWindowTitle(QStringLiteral("TALVENOR"));
    mMdiArea = new QMdiArea(this);
    mMdiArea->setObjectName(QStringLiteral("MDIArea"));
    setCentralWidget(mMdiArea);
    resize(1024, 700);
}

// MDI children go first, while the session's connections they may use are
// still open.
TFMenu::~TFMenu()
{
    mMdiArea->closeAllSubWindows();
    delete mMdiArea;
    mMdiArea = nullptr;
}
