// The report window: runs one report of the dictionary (a master query, up
// to ten sub-report queries and its stored layout) and previews, prints or
// writes it as PDF, Word (RTF) or Excel, or mails it as PDF.
//
// Promises:
// - A run reads the page-number boxes first (a box that is not a whole
//   number stops it, naming the box, before any SQL runs), then the master
//   query, then each sub-report's query once, logged under its own place;
//   a failing query stops the run with no output.
// - The page-number settings are this window's own: another report's run
//   never changes what this one prints.
// - An empty stored layout keeps the layout the window has: a fresh window
//   shows the master's columns as a plain table.
// - Unattended (the first slot set): the preview stays open; a print goes
//   to the default printer without a dialog (in web mode to the browser,
//   as PDF) and a PDF to the user's own file, and both close the window.
//   The first slot is cleared.
// - Files it writes for the user (the PDF mailed, the unattended PDF) are
//   the login's own, under the install root.
// - In web mode the print, Word, PDF and Excel outputs are handed to the
//   browser under the name the user gives; nothing is asked of a save or
//   print dialog.
// - The preview shows page 1 as soon as it is laid out; the later pages are
//   laid in short slices between the window's events, so the reader can
//   page and zoom meanwhile, and the page count reads "..." until the last
//   page is laid. The last page, the print and every file wait for the
//   whole layout (and drive it to its end). A new run or closing the window
//   drops the layout under way; nothing of it keeps running.
// - Between slices no transaction is held on the session's connection,
//   which other windows share. The master's statement stays open until
//   its last row is read (part of each slice reads it ahead of the layout,
//   so it goes long before the last page), or the run is dropped.
#pragma once

#include "common/dictionary/AnalysisDef.h"
#include "common/mail/SmtpSender.h"
#include "common/results/ResultStore.h"
#include "runners/report/PageNumbering.h"
#include "runners/report/ReportPage.h"
#include "runners/report/ReportTemplate.h"
#include "runners/ui/ExportDialog.h"
#include "runners/ui/RunnerWindow.h"

#include <functional>

class FontTextMeasure;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QTimer;
class ReportLayouter;
class ReportPreview;
class SqlReportSource;
class StatementRunner;

class TFExecute_Relat : public RunnerWindow
{
    Q_OBJECT

public:
    // Opens the report `request.currentObjectCode`; throws UserError when it
    // cannot. An unattended request runs through runIfUnattended().
    static TFExecute_Relat *create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                   QWidget *parent = nullptr);
    ~TFExecute_Relat() override;

    // The creation's unattended run; failures are reported, not raised.
    void runIfUnattended();

    // --- the system's handlers ---
    // Run (see the promises). Throws UserError.
    void SpeedButton7Click();
    // Mail the report as PDF to a recipient asked for. Throws UserError.
    void SpeedButton12Click();
    void printDirect();
    void exportWord();
    void exportPdf();
    void exportExcel();
    // The export dialog over the master query's rows (not in web mode).
    void exportData();

    // The whole report once laid out; empty while its pages are laid.
    const ReportDocument &document() const { return mDocument; }
    // Whether later pages of the run are still being laid out.
    bool isLayingOut() const { return mLayouter != nullptr; }
    const ReportTemplate &reportLayout() const { return mTemplate; }
    // The user's own PDF of the report (mailed, or written unattended).
    QString userPdfPath() const;

    // Injected so that tests and unattended callers need no dialogs or desktop.
    std::function<QString(const QString &filter, const QString &suffix)> askSaveFile;
    std::function<void(const QString &path)> openFile;
    std::function<void(const SmtpAccount &, const MailMessage &)> sendMail;
    std::function<void(QPrinter &printer)> printOnChosenPrinter;
    // The export dialog's answer; nothing when cancelled.
    std::function<std::optional<ExportChoice>()> askExport;

    ReportPreview *Preview = nullptr;
    QScrollArea *PreviewScroll = nullptr;
    QWidget *TabRelatorio = nullptr;
    QWidget *TabConfiguracao = nullptr;
    QLineEdit *EditInicio = nullptr;
    QLineEdit *EditReinicio = nullptr;
    QAction *SpeedButton7 = nullptr;
    QAction *PrintButton = nullptr;
    QAction *FirstButton = nullptr;
    QAction *PriorButton = nullptr;
    QAction *NextButton = nullptr;
    QAction *LastButton = nullptr;
    // "Página X de Y" of the preview ("..." for Y until it is known).
    QLabel *PageLabel = nullptr;
    QAction *ZoomInButton = nullptr;
    QAction *ZoomOutButton = nullptr;
    QAction *WordButton = nullptr;
    QAction *PdfButton = nullptr;
    QAction *SpeedButton12 = nullptr;
    QAction *ExportButton = nullptr;
    QAction *ExcelButton = nullptr;
    QAction *CloseButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TFExecute_Relat(std::unique_ptr<RunnerSession> session, ReportDef def, const OpenRequest &request,
                    WindowShell *shell, QWidget *parent);
    void buildBar();
    void buildTabs();
    SqlParams bindParameters();
    void output();
    void writePdf(const QString &path, const QString &title, const QString &author) const;
    // Lays master rows until `enough` says so or the report ends, then
    // hands the done pages to the preview.
    void layOut(const std::function<bool()> &enough);
    void layoutSlice();
    void finishLayout();
    void cancelLayout();
    void showPageCount();

    ReportDef mDef;
    QString mSql;
    ReportTemplate mTemplate;
    bool mHasLayout = false;
    ReportDocument mDocument;
    SqlParams mLastBound;
    // The master's rows, shared with the layout's source, which reads
    // them as the layout reaches them.
    ResultStore mMasterRows;
    // The layout under way and what it reads; declared after the template,
    // which the layouter reads until it goes.
    std::unique_ptr<StatementRunner> mRunner;
    std::unique_ptr<SqlReportSource> mSource;
    std::unique_ptr<FontTextMeasure> mMeasure;
    std::unique_ptr<ReportLayouter> mLayouter;
    int mPagesShown = 0;
    QTimer *mLayoutTimer = nullptr;
};
