/*
 * Builds the CRM's modal action dialog and turns each button into a number in ActionDialogResult
 * before accepting. showEvent resets that number to 1 and the picker to the current time on every
 * showing. A showing closed by the window's own close button therefore reads 1, or 3 if
 * "Acionamento" was pressed there on an action with no form code.
 */
#include "modules/ui/TFAcoes_CRM.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFAcoes_CRM::TFAcoes_CRM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAcoes_CRM"));
    setWindowTitle(QStringLiteral("Ação do CRM"));
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1, 1);
    DateTimePicker1 = new QDateTimeEdit;
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    layout->addWidget(DateTimePicker1);
    auto *row = new QHBoxLayout;
    const auto button = [this, row](const QString &caption, std::function<void()> action) {
        auto *b = new QPushButton(caption);
        // With autoDefault off, a focused button never becomes the dialog's default, so Enter in
        // the picker presses none of them.
        b->setAutoDefault(false);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    btnVoltar = button(QStringLiteral("Voltar"), [this] { finish(1); });
    btnBaixar = button(QStringLiteral("Baixar"), [this] { finish(2); });
    btnAgendar = button(QStringLiteral("Agendar"), [this] { finish(4); });
    btnAcionamento = button(QStringLiteral("Acionamento"), [this] { AcionamentoClick(); });
    layout->addLayout(row);
}

void TFAcoes_CRM::showEvent(QShowEvent *event)
{
    // Reset on each showing, because the one dialog is reused: the last answer and date must not
    // carry over to the next action.
    DateTimePicker1->setDateTime(QDateTime::currentDateTime());
    ActionDialogResult = 1;
    QDialog::showEvent(event);
}

void TFAcoes_CRM::finish(int result)
{
    ActionDialogResult = result;
    accept();
}

void TFAcoes_CRM::AcionamentoClick()
{
    const QString code = ActionFormCode.trimmed().toUpper();
    // The code is trimmed and upper-cased first, so " [leads] " also gives 5.
    if (code == QLatin1String("[LEADS]"))
        return finish(5);
    if (code == QLatin1String("[OPORTUNIDADES]"))
        return finish(6);
    if (code == QLatin1String("[CONTAS]"))
        return finish(7);
    // Set before the empty check, so an action with no form code leaves the dialog open but
    // already reading 3.
    ActionDialogResult = 3;
    if (code.isEmpty())
        return;
    // As the action's own button: a form that cannot be opened leaves the
    // dialog to close all the same.
    if (openForm) {
        try {
            // The form gets the trimmed code as written, not the upper-cased one used for the
            // comparisons above.
            openForm(ActionFormCode.trimmed());
        } catch (const std::exception &) {
        }
    }
    accept();
}
