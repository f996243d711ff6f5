// The documents of a form window's current master record: its preview, its
// print, its e-mail and its attached documents, as the form's print
// settings (report codes, their conditions, the direct-print SQL and its
// target) name them. Without widgets: windows open through `openWindow`,
// files through `openFile`, mail goes through `sendMail`.
//
// Promises:
// - Each action makes its checks first, in its fixed order (preview and
//   print: the right, then the pending operation; e-mail: the pending
//   operation, then the right; documents: the right), and refuses with the
//   system's message before anything is opened, written or sent.
// - Every value of the record enters SQL bound.
// - Fiscal PDFs are written under the install root, one file per kind, key
//   and login ("NFE" + key + login + ".PDF"), with key and login made safe
//   for a file name.
// - The e-mail sends only the PDF its own run of the report wrote: the
//   user's previous file is removed first, and a report that writes none
//   stops the mail with a message. The recipient is asked (proposed from
//   the record's EMAIL field) and one message goes out.
// - After a print the master shows no record (filter "1=2").
#pragma once

#include "common/db/SqlParams.h"
#include "common/mail/SmtpSender.h"
#include "common/session/OpenRequest.h"

#include <functional>
#include <optional>

class Dataset;
class FormSession;
class RecordOperations;
class SessionState;

struct RecordDocumentServices
{
    // Opens a window (the report window, the document store) through the
    // program's window factory; throws UserError when it cannot.
    std::function<void(const OpenRequest &request)> openWindow;
    // Shows a produced file to the user (the desktop's viewer, or the
    // browser's download in web mode).
    std::function<void(const QString &path)> openFile;
    // The recipient of a mailed document, proposed; nothing when cancelled.
    std::function<std::optional<QString>(const QString &proposed)> askRecipient;
    std::function<void(const SmtpAccount &account, const MailMessage &message)> sendMail;
    // The window's bank slips printed and shown; empty: the window has none.
    std::function<void()> printBankSlips;
};

class RecordDocuments
{
public:
    static const QString kPreviewPending;
    static const QString kPrintPending;
    static const QString kMailPending;
    static const QString kNothingToPrint;
    static const QString kNothingToMail;
    static const QString kNotStored;
    static const QString kBankSlipsMissing;
    static const QString kInvoiceMissing; // + " - 3", " - 2", " - 1"
    static const QString kTransportMissing;

    explicit RecordDocuments(RecordOperations &operations);

    RecordDocumentServices &services() { return mServices; }

    // SpeedButton16Click, SpeedButton13Click, SpeedButton19Click and
    // SpeedButton18Click. Throw UserError.
    void preview();
    void print();
    void mail();
    void documents();

    // ROOT/<prefix><key><login>.PDF, key and login made safe.
    static QString fiscalPdfPath(const QString &installRoot, const QString &prefix, const QString &key,
                                 const QString &login);

private:
    Dataset &master() const;
    void requireRight(const QString &column) const;
    void requirePending(const QString &message) const;
    OpenRequest reportRequest(const QString &code, QChar showPreview, QChar toPdf) const;
    std::optional<QString> fieldText(const QString &field) const;
    QVariant fieldValue(const QString &field) const;
    // The fiscal PDF of "DANFE", "DACTE" or "eDOC", opened; true when the
    // form's first or second report names one.
    bool previewFiscalDocument();
    void invoiceFromCentralServer();
    void openPdf(const QByteArray &pdf, const QString &prefix);
    QByteArray selectPdf(const QString &sql, const SqlParams &params) const;
    void directPrint();

    RecordOperations &mOps;
    FormSession &mForm;
    SessionState &mSession;
    RecordDocumentServices mServices;
};
