/*
 * Imports rows from a text, spreadsheet or XML file into a target dataset, with one field chosen
 * for each of the file's columns. loadFile reads the file with the chosen encoding into mTable,
 * fills the mapping table with one combo per file column preset by ForeignImport::matchColumns,
 * and only then enables Importar. importRows passes mTable and the current mapping to
 * ForeignImport::run and closes the dialog only when the run completes.
 */
#include "engine/ui/TFImportacao.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "dialogs/ErrorReporter.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TFImportacao::TFImportacao(Dataset &target, QWidget *parent) : QDialog(parent), mTarget(target)
{
    setObjectName(QStringLiteral("FImportacao"));
    setWindowTitle(QStringLiteral("Importação de Dados"));
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *fileRow = new QHBoxLayout;
    FileName = new QLineEdit(this);
    FileName->setObjectName(QStringLiteral("FileName"));
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    fileRow->addWidget(FileName);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("Nome do Arquivo"), fileRow);
    Encoding = new QComboBox(this);
    Encoding->setObjectName(QStringLiteral("Encoding"));
    Encoding->addItems({QStringLiteral("Windows-1252"), QStringLiteral("UTF-8")});
    form->addRow(QStringLiteral("Codificação do Texto"), Encoding);
    layout->addLayout(form);

    Columns = new QTableWidget(0, 2, this);
    Columns->setObjectName(QStringLiteral("Columns"));
    Columns->setHorizontalHeaderLabels({QStringLiteral("Coluna do Arquivo"), QStringLiteral("Campo")});
    Columns->horizontalHeader()->setStretchLastSection(true);
    Columns->verticalHeader()->setVisible(false);
    layout->addWidget(Columns);

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    layout->addWidget(Status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    Importar = new QPushButton(QStringLiteral("Importar"), this);
    Importar->setObjectName(QStringLiteral("Importar"));
    Importar->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(Importar);
    layout->addLayout(buttons);

    connect(browse, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), FileName->text(),
                                                          QStringLiteral("Texto, Excel, XML (*.txt *.csv *.xlsx *.xml);;Todos (*)"));
        if (!path.isEmpty()) {
            FileName->setText(path);
            loadFile();
        }
    });
    connect(FileName, &QLineEdit::returnPressed, this, &TFImportacao::loadFile);
    // Changing the encoding reloads the file, but only once a name is present.
    connect(Encoding, &QComboBox::currentIndexChanged, this, [this] {
        if (!FileName->text().isEmpty())
            loadFile();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Importar, &QPushButton::clicked, this, &TFImportacao::importRows);
}

void TFImportacao::loadFile()
{
    // Cleared before reading, so a failed read leaves an empty mapping and Importar disabled.
    Columns->setRowCount(0);
    Importar->setEnabled(false);
    ErrorReporter::guarded([this] {
        mTable = ForeignImport::read(FileName->text(), Encoding->currentIndex() == 1 ? ForeignImport::Encoding::Utf8
                                                                                      : ForeignImport::Encoding::Windows1252);
        const QStringList matched = ForeignImport::matchColumns(mTable, mTarget);
        // The leading empty entry stands for a file column left unmapped; only fields that are
        // neither calculated nor read-only can be chosen.
        QStringList fields{QString()};
        for (const auto &f : mTarget.fields()) {
            if (!f->isCalculated() && !f->isReadOnly())
                fields << f->name();
        }
        for (int c = 0; c < mTable.columns.size(); ++c) {
            Columns->insertRow(c);
            Columns->setItem(c, 0, new QTableWidgetItem(mTable.columns[c]));
            auto *box = new QComboBox(Columns);
            box->addItems(fields);
            // A suggested name not in the list gives indexOf -1, which qMax turns into 0, the
            // empty entry.
            box->setCurrentIndex(qMax(0, int(fields.indexOf(matched[c]))));
            Columns->setCellWidget(c, 1, box);
        }
        Status->setText(QStringLiteral("%1 Linhas no Arquivo").arg(mTable.rows.size()));
        Importar->setEnabled(true);
    });
}

QStringList TFImportacao::mapping() const
{
    QStringList out;
    for (int c = 0; c < Columns->rowCount(); ++c)
        out << static_cast<QComboBox *>(Columns->cellWidget(c, 1))->currentText();
    return out;
}

void TFImportacao::setMapping(int column, const QString &field)
{
    auto *box = static_cast<QComboBox *>(Columns->cellWidget(column, 1));
    // The match ignores case; a field not found selects the empty entry, leaving the column
    // unmapped.
    box->setCurrentIndex(qMax(0, box->findText(field, Qt::MatchFixedString)));
}

void TFImportacao::importRows()
{
    Status->setText(QStringLiteral("Importando Dados..."));
    // Repainted at once because the import runs on this thread and would otherwise hold the
    // message back until it ends.
    Status->repaint();
    bool done = false;
    ErrorReporter::guarded([this, &done] {
        mImported = ForeignImport::run(mTarget, mTable, mapping());
        done = true;
    });
    // done is set only when run returns without an exception; on failure the dialog stays open
    // with its mapping and the status cleared.
    if (done) {
        accept();
    } else {
        Status->clear();
    }
}
