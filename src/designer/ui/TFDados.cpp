/*
 * Opens the table's dataset on construction and hands it to a single grid that fills the dialog.
 * The dialog owns the dataset through a unique_ptr, and the grid only points at it. Closing goes
 * through done, which first tries to post a row that is still being edited.
 */
#include "designer/ui/TFDados.h"

#include "common/dataset/Dataset.h"
#include "designer/TableDataTools.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

TFDados::TFDados(Connection &data, const QString &table, QWidget *parent)
    : QDialog(parent), mDataset(TableDataTools::dataset(data, table))
{
    setObjectName(QStringLiteral("FDADOS"));
    setWindowTitle(QStringLiteral("Acesso aos Dados da Tabela"));
    mDataset->open();
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(mDataset.get());
    layout->addWidget(DBGrid1);
    resize(800, 500);
    // The dialog is centred on the primary screen's available area. With no screen, it keeps the
    // position Qt gives it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFDados::~TFDados()
{
    // Members are destroyed before the QDialog base deletes its child widgets. Without this, the
    // grid would outlive mDataset while still pointing at it.
    DBGrid1->setDataset(nullptr);
}

void TFDados::done(int result)
{
    // A row being typed is written, or the dialog stays with the message.
    if (mDataset->isEditing()) {
        try {
            mDataset->post();
        } catch (const UserError &e) {
            ErrorReporter::report(e);
            // The dialog stays open after a refused post, and the row stays in edit.
            return;
        }
    }
    QDialog::done(result);
}
