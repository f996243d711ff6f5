/*
 * Shows a package's objects in a two-column grid that cannot be edited and selects whole rows.
 * setObjects replaces all rows with the given pairs of object and type.
 */
#include "designer/ui/TFTRPObjetos.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TFTRPObjetos::TFTRPObjetos(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FTRPOBJETOS"));
    setWindowTitle(QStringLiteral("Objetos do Pacote"));
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Objeto"), QStringLiteral("Tipo de Objeto")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    layout->addWidget(DBGrid1);
    resize(420, 360);
}

void TFTRPObjetos::setObjects(const QList<std::pair<QString, QString>> &objects)
{
    // Setting the row count first drops rows left from an earlier list. Each cell then gets a new
    // item, which the table takes over.
    DBGrid1->setRowCount(int(objects.size()));
    for (int i = 0; i < objects.size(); ++i) {
        DBGrid1->setItem(i, 0, new QTableWidgetItem(objects[i].first));
        DBGrid1->setItem(i, 1, new QTableWidgetItem(objects[i].second));
    }
}
