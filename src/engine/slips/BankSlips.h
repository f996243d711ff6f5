// The form window's four bank-slip actions over its connection and its
// transaction: the documents loaded by a final save, the slips printed, the
// remittance file written, a bank's return file read into the window.
//
// Promises:
// - The component is made on first use and kept until the window goes.
// - Loading runs inside the save's transaction: a title without a stored
//   nosso número takes the next one of its account's range there (the
//   account's row locked until the save ends, so two saves never take one
//   number) and it is stored at once; without a range it takes its own
//   number in eight digits. A number too long for its bank's layout, an
//   exhausted range, a missing column or a value of the wrong type stops the
//   save naming it.
// - Printing and the remittance refuse with "Boletos Indisponíveis..." and
//   "Boleto Indisponível..." followed by the cause on a second line; a
//   printing's writes are one savepoint, all or none.
// - The SMTP password reaches no trace and no message.
// - Reading a return stores nothing when the file is refused; otherwise
//   one first-detail row per occurrence and one second-detail row per
//   reason, carrying the first's key, posted in the window's transaction
//   (saved or cancelled with the window, each row in the change log). On
//   SQLite the read takes the window's write lock, held until the window
//   saves or cancels, as a transport import does.
#pragma once

#include "common/db/Cursor.h"
#include "engine/slips/BankSlipComponent.h"

#include <functional>
#include <memory>

class FormSession;
class SessionState;

struct BankSlipServices
{
    BankSlipComponent::Painter paint;
    // Shows the produced PDF (the viewer, or the browser in web mode).
    std::function<void(const QString &path)> openFile;
};

class BankSlips
{
public:
    static const QString kPrintFailed;
    static const QString kRemittanceFailed;
    static const QString kTraceInstance;

    BankSlips(FormSession &form, SessionState &session);
    ~BankSlips();
    BankSlips(const BankSlips &) = delete;
    BankSlips &operator=(const BankSlips &) = delete;

    BankSlipServices &services() { return mServices; }
    // Nothing until first use.
    BankSlipComponent *component() const { return mComponent.get(); }
    // ROOT/COBRANCA: the folder every file a row names must lie in.
    QString bankFolder() const;

    // The final save's COBRANCA_BANCARIA rows; throws UserError.
    void load(const RowSet &rows);
    // The save that loaded them was undone: its numbers were given back, so
    // its documents go too.
    void rolledBack();
    // The preview button; the PDF's path.
    QString print();
    void writeRemittance();
    // The receive button of a COBRANCAS_BANCARIAS_RETORNOS window whose
    // master is stored.
    void readReturn();

private:
    BankSlipComponent &instance();
    void trace(const QString &member) const;
    QString takeFromRange(const QVariant &account, const RowSet &rows);
    QString storedNumber(const QVariant &title);

    FormSession &mForm;
    SessionState &mSession;
    BankSlipServices mServices;
    std::unique_ptr<BankSlipComponent> mComponent;
    QVariant mAccount;
    QString mNumberFormat;
    bool mHasRange = false;
};
