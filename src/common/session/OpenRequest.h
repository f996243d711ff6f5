// One window's request to open another: which window, on what, and how.
//
// An opener fills a request and hands it to WindowShell::open; the new
// window reads it while it is built. Each opening has its own request, so no
// opener sees another's values and nothing needs clearing afterwards. The
// members keep the names of the system's hand-over fields.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <array>

class Connection;

struct OpenRequest
{
    static constexpr int kParamSlots = 10;
    static constexpr int kParamLength = 50;

    // Where the new window goes.
    enum class Mode {
        // An MDI child of the main window, which owns it from then on.
        Child,
        // The same, with a tab on the main window's tab strip.
        Tab,
        // Handed back to the opener, who shows it (a nested form shown
        // modally, a long-lived dialog) and owns it.
        Detached,
    };

    // The system's window class: "TFExecute", "TFExecute_Cons", "TFCRM"...
    QString className;
    // The child name looked for first ("FORM_" + code); when a window of
    // that name is open it is only shown. Empty: a new window every time.
    QString windowName;
    Mode mode = Mode::Child;

    // The form, query, report, cube or dashboard the window opens.
    QString currentObjectCode;
    // A record the form shows read-only, or positions on.
    qint64 recordKeyToOpen = 0;
    qint64 recordKeyToEdit = 0;
    // A record's key as text, for a window about one record (its change
    // log), text keys ("A2") included.
    QString recordKey;
    // A child form filtered on its caller's key.
    QString linkFieldName;
    qint64 linkFieldValue = 0;
    // Stamped into the next inserted record.
    qint64 crmAction = 0;
    qint64 crmEntity = 0;
    qint64 crmLead = 0;
    qint64 crmOpportunity = 0;
    QString crmGreeting;
    QString crmPhone;
    // The query window a drill-down started from; null once it is gone.
    QPointer<QObject> drillDownSource;
    // Unattended report output: 'S' previews; else 'N' prints, any other
    // value writes the PDF file.
    QChar reportShowPreview = QLatin1Char('S');
    QChar reportToPdf = QLatin1Char('N');
    // True: a form window clones the session's data connection. False: it
    // works on sharedConnection.
    bool cloneConnection = true;
    // Not owned: the parent window's connection. The parent owns it and
    // outlives the nested window, which it shows modally.
    Connection *sharedConnection = nullptr;
    // A SQL text handed over whole (the SQL assistant's SELECT over a form's
    // tables), beyond the slots' 50 characters.
    QString sqlText;
    // One record's fields by name, for a dialog that fills in that record
    // and hands the fields back (the optical order line).
    QVariantMap recordFields;
    // The file the next EDI import reads.
    QString ediImportFile;
    // False only where the opener's own right stands for the grant of the
    // object it opens: the users entry (the USUARIOS right), the dashboard
    // set on the user's row, a record's own prints and the reports the
    // program's windows print. Every other opening of a form, query, report,
    // cube or dashboard is checked against the user's grants (ObjectGrants).
    bool grantRequired = true;
    // The record whose integrations the integration viewer shows: its master
    // table, form NUMID, master table NUMID and key.
    QString integrationTable;
    qint64 integrationFormNumId = 0;
    qint64 integrationTableNumId = 0;
    QString integrationRecordKey;

    // A window of `className`, found open by `windowName` when one is given.
    static OpenRequest forWindow(const QString &className, const QString &windowName = {}, Mode mode = Mode::Child)
    {
        OpenRequest r;
        r.className = className;
        r.windowName = windowName;
        r.mode = mode;
        return r;
    }

    // A runner on `code`, found open by `prefix` + code upper-cased
    // (forObject("TFExecute", "FORM_", "clientes") looks for FORM_CLIENTES).
    static OpenRequest forObject(const QString &className, const QString &prefix, const QString &code,
                                 Mode mode = Mode::Child)
    {
        OpenRequest r = forWindow(className, (prefix + code).toUpper(), mode);
        r.currentObjectCode = code;
        return r;
    }

    // Slots are numbered 1 to 10; values longer than 50 characters are cut.
    QString paramValue(int slot) const { return inRange(slot) ? mParamValues[slot - 1] : QString(); }
    QString paramName(int slot) const { return inRange(slot) ? mParamNames[slot - 1] : QString(); }
    void setParamValue(int slot, const QString &value)
    {
        if (inRange(slot))
            mParamValues[slot - 1] = value.left(kParamLength);
    }
    void setParamName(int slot, const QString &name)
    {
        if (inRange(slot))
            mParamNames[slot - 1] = name.left(kParamLength);
    }
    // All ten slots, slot 1 first.
    const std::array<QString, kParamSlots> &paramValues() const { return mParamValues; }
    const std::array<QString, kParamSlots> &paramNames() const { return mParamNames; }

private:
    static bool inRange(int slot) { return slot >= 1 && slot <= kParamSlots; }
    std::array<QString, kParamSlots> mParamValues;
    std::array<QString, kParamSlots> mParamNames;
};
