/*
 * A dialog that lists object packages through the caller's Hooks. Each row of the grid shows a
 * package's number, description, creation time and creator. Selecting a row shows that package's
 * complement text below the grid. Each button action runs inside ErrorReporter::guarded, so a
 * thrown UserError is reported and the dialog stays open. Every time the dialog is shown, the list
 * is read again from the list hook.
 */
#include "designer/ui/TFRTRP.h"

#include "common/Errors.h"
#include "designer/ui/TFTRPObjetos.h"
#include "dialogs/ErrorReporter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFRTRP::TFRTRP(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRTRP"));
    setWindowTitle(QStringLiteral("Baixar Pacote de Objetos"));
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new QTableWidget(0, 4, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Registro"), QStringLiteral("Descrição"), QStringLiteral("Criado em"), QStringLiteral("Criado Por")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    layout->addWidget(DBGrid1, 2);
    Complemento = new QPlainTextEdit(this);
    Complemento->setObjectName(QStringLiteral("Complemento"));
    Complemento->setReadOnly(true);
    layout->addWidget(Complemento, 1);
    auto *buttons = new QHBoxLayout;
    btnListar = new QPushButton(QStringLiteral("Listar Objetos"), this);
    btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), this);
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(btnListar);
    buttons->addWidget(btnAtualizar);
    buttons->addStretch(1);
    buttons->addWidget(btnConfirmar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    // The row can be -1 or past mPackages while the grid is being cleared or refilled, and then
    // the complement is blanked.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        Complemento->setPlainText(row >= 0 && row < mPackages.size() ? mPackages[row].complemento : QString());
    });
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { confirm(); }); });
    connect(btnListar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { listObjects(); }); });
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { refreshList(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 420);
}

void TFRTRP::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list is reloaded on every show, not once at construction.
    ErrorReporter::guarded([this] { refreshList(); });
}

void TFRTRP::refreshList()
{
    // Everything is cleared before the hook is checked, so a missing list hook leaves an empty
    // grid.
    mPackages.clear();
    DBGrid1->setRowCount(0);
    Complemento->clear();
    if (!mHooks.list)
        return;
    mPackages = mHooks.list();
    DBGrid1->setRowCount(int(mPackages.size()));
    for (int i = 0; i < mPackages.size(); ++i) {
        const ObjectPackages::Package &p = mPackages[i];
        DBGrid1->setItem(i, 0, new QTableWidgetItem(QString::number(p.trp)));
        DBGrid1->setItem(i, 1, new QTableWidgetItem(p.descricao));
        // For example, a package created at 14:05:09 on the 3rd of March shows as "03/03/yyyy
        // 14:05:09", with the year filled in.
        DBGrid1->setItem(i, 2, new QTableWidgetItem(p.dataHora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
        DBGrid1->setItem(i, 3, new QTableWidgetItem(p.usuario));
    }
    // The first package is selected, so Confirmar and Listar Objetos work without a click.
    if (!mPackages.isEmpty())
        DBGrid1->setCurrentCell(0, 0);
}

qint64 TFRTRP::selectedPackage() const
{
    const int row = DBGrid1->currentRow();
    // A missing selection yields 0, and callers treat any number <= 0 as no selection.
    return row >= 0 && row < mPackages.size() ? mPackages[row].trp : 0;
}

void TFRTRP::confirm()
{
    const qint64 trp = selectedPackage();
    if (trp <= 0)
        throw UserError(QStringLiteral("Primeiramente Selecione o Pacote Desejado..."));
    // accept is reached only if install returns; a throw from install leaves the dialog open, with
    // the error reported by the guard in the button slot.
    if (mHooks.install)
        mHooks.install(trp);
    accept();
}

void TFRTRP::listObjects()
{
    const qint64 trp = selectedPackage();
    if (trp <= 0)
        throw UserError(QStringLiteral("Primeiramente Selecione o Pacote Desejado..."));
    QList<std::pair<QString, QString>> lines;
    if (mHooks.objects) {
        // Each object line becomes a (name, type) pair for the listing dialog; a missing objects
        // hook shows an empty list.
        for (const ObjectPackages::ObjectLine &line : mHooks.objects(trp))
            lines.append({line.object, line.type});
    }
    TFTRPObjetos dialog(this);
    dialog.setObjects(lines);
    dialog.exec();
}
