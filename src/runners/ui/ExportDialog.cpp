/*
 * Builds the export dialog's form and turns its widgets into an ExportChoice. The constructor lays
 * out the file, format and text-option rows, and choosing the spreadsheet format disables every
 * option that only applies to delimited text. choice() reads the widgets whenever it is called,
 * and accept() will not close while the file name is blank.
 */
#include "runners/ui/ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

ExportDialog::ExportDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("Exportação de Dados"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    auto *fileRow = new QHBoxLayout;
    // The prompt is the field's initial value, not a placeholder, so the name is non-empty and
    // accept() passes unless the user clears it.
    FileName = new QLineEdit(QStringLiteral("Informe o Nome do Arquivo.TXT"), this);
    FileName->setObjectName(QStringLiteral("FileName"));
    Browse = new QToolButton(this);
    Browse->setObjectName(QStringLiteral("Browse"));
    Browse->setText(QStringLiteral("..."));
    connect(Browse, &QToolButton::clicked, this, [this] {
        // The save dialog opens on the current text; a cancel returns an empty path and leaves the
        // field as it was.
        const QString path = QFileDialog::getSaveFileName(this, windowTitle(), FileName->text());
        if (!path.isEmpty())
            FileName->setText(path);
    });
    fileRow->addWidget(FileName, 1);
    fileRow->addWidget(Browse);
    form->addRow(QStringLiteral("Arquivo"), fileRow);

    Kind = new QComboBox(this);
    Kind->setObjectName(QStringLiteral("Kind"));
    Kind->addItems({QStringLiteral("Texto Delimitado (CSV)"), QStringLiteral("Planilha (XLSX)")});
    form->addRow(QStringLiteral("Formato"), Kind);
    Encoding = new QComboBox(this);
    Encoding->setObjectName(QStringLiteral("Encoding"));
    Encoding->addItems({QStringLiteral("ANSI (Windows-1252)"), QStringLiteral("UTF-8")});
    form->addRow(QStringLiteral("Codificação"), Encoding);
    Delimiter = new QLineEdit(QStringLiteral(";"), this);
    Delimiter->setObjectName(QStringLiteral("Delimiter"));
    // One character at most; choice() would read only the first anyway.
    Delimiter->setMaxLength(1);
    form->addRow(QStringLiteral("Separador"), Delimiter);
    TitleRow = new QCheckBox(QStringLiteral("Incluir Linha de Títulos"), this);
    TitleRow->setObjectName(QStringLiteral("TitleRow"));
    TitleRow->setChecked(true);
    form->addRow(QString(), TitleRow);
    // Adds a labelled line edit with the given object name and initial value to the form and
    // returns it.
    const auto text = [&](const QString &name, const QString &label, const QString &value) {
        auto *edit = new QLineEdit(value, this);
        edit->setObjectName(name);
        form->addRow(label, edit);
        return edit;
    };
    Currency = text(QStringLiteral("Currency"), QStringLiteral("Símbolo da Moeda"), QStringLiteral("R$"));
    TrueText = text(QStringLiteral("TrueText"), QStringLiteral("Texto para Verdadeiro"), QStringLiteral("Sim"));
    FalseText = text(QStringLiteral("FalseText"), QStringLiteral("Texto para Falso"), QStringLiteral("Não"));
    // Index 0 is delimited text, so every other index disables the text-only widgets; the handler
    // runs only on a change, which matches the initial index 0 with everything enabled.
    connect(Kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        for (QWidget *w : std::initializer_list<QWidget *>{Encoding, Delimiter, TitleRow, Currency, TrueText, FalseText})
            w->setEnabled(index == 0);
    });

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    layout->addWidget(Status);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
    layout->addWidget(buttons);
}

ExportChoice ExportDialog::choice() const
{
    ExportChoice c;
    c.path = FileName->text().trimmed();
    // Index 1 is XLSX by the order of the items added above; reordering them changes what is
    // exported.
    c.spreadsheet = Kind->currentIndex() == 1;
    c.text.encoding = Encoding->currentIndex() == 1 ? TextExportOptions::Encoding::Utf8
                                                    : TextExportOptions::Encoding::Windows1252;
    // An empty delimiter falls back to ';'.
    c.text.delimiter = Delimiter->text().isEmpty() ? QLatin1Char(';') : Delimiter->text().at(0);
    c.text.titleRow = TitleRow->isChecked();
    // The currency symbol is trimmed, but the yes/no texts are kept exactly as typed, spaces
    // included.
    c.text.currencySymbol = Currency->text().trimmed();
    c.text.trueText = TrueText->text();
    c.text.falseText = FalseText->text();
    return c;
}

void ExportDialog::accept()
{
    // A blank or whitespace-only name keeps the dialog open without any message.
    if (FileName->text().trimmed().isEmpty())
        return;
    Status->setText(QStringLiteral("Exportando Dados..."));
    QDialog::accept();
}
