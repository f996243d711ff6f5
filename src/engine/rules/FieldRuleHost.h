// What the field rules ask of the window that runs them: its user's
// answers, and the windows and dialogs a rule opens. The form window answers
// with its dialogs; a test or an unattended caller with its own.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class UserPrompts;

// The package a bar code was sold in, as the package chooser hands it back.
struct PackagingChoice
{
    QVariant quantity;    // QUANTIDADE_EMBALAGEM
    QVariant unit;        // UNIDADE_MEDIDA
    QVariant unitPrice;   // COM_DESCONTO
};

class FieldRuleHost
{
public:
    virtual ~FieldRuleHost() = default;

    virtual UserPrompts &prompts() = 0;
    // Opens the form `formCode` as a new window called from this one and
    // starts an insert in it. The rules have checked the user's grant.
    virtual void openFormForInsert(const QString &formCode) = 0;
    // The product search dialog opened on `text`: the product of its list's
    // current row when it closes, NULL when the list is empty.
    virtual QVariant searchProduct(const QString &text) = 0;
    // The package chooser for the product of `barcode`, asked only when it
    // is sold in two packages or more: the chosen package, or nothing when
    // the user chose none. A chooser that cannot be shown raises, and the
    // value is refused.
    virtual std::optional<PackagingChoice> choosePackaging(const QVariant &barcode) = 0;
    // The main window's telephony number (CTI_TELEFONE).
    virtual QString crmPhone() const { return {}; }
    // The user gave up on the central server in a rule: once the rule has
    // returned, the master record's pending change is cancelled and, with
    // `closeWindow`, the window closes.
    virtual void giveUpOnCentralServer(bool closeWindow) { (void)closeWindow; }
};
