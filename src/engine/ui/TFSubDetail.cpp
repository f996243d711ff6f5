/*
 * Builds the sub-detail dialog's widgets from top to bottom: a navigator toolbar with 16-pixel
 * icons, the data grid, and a right-aligned "&Retornar" button that accepts the dialog.
 */
#include "engine/ui/TFSubDetail.h"

#include "engine/ui/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TFSubDetail::TFSubDetail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFSubDetail"));
    setWindowTitle(QStringLiteral("Sub-Detail"));
    auto *layout = new QVBoxLayout(this);
    DBAdvNavigator1 = new QToolBar(this);
    DBAdvNavigator1->setObjectName(QStringLiteral("DBAdvNavigator1"));
    DBAdvNavigator1->setIconSize(QSize(16, 16));
    layout->addWidget(DBAdvNavigator1);
    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Stretch factor 1 gives the grid all the height that the toolbar and the button row leave
    // free.
    layout->addWidget(DBGrid1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *back = new QPushButton(QStringLiteral("&Retornar"), this);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(back);
    layout->addLayout(bottom);
    resize(640, 420);
}
