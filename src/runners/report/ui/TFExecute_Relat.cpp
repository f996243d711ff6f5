/*
 * Runs a report in a window. It binds parameters, opens the master query and each sub-report
 * query, then lays the pages out incrementally. SpeedButton7Click builds a StatementRunner, a
 * SqlReportSource and a ReportLayouter, which stay in members until the layout finishes or is
 * cancelled. layOut drives the layouter and hands finished pages to the preview, while a
 * zero-interval timer calls layoutSlice between events. Each output (print, PDF, Word, Excel,
 * mail) first calls finishLayout and then reads mDocument. Dialogs, file opening and mail go
 * through the std::function members set in the constructor, which callers may replace.
 */
#include "runners/report/ui/TFExecute_Relat.h"

#include "dialogs/ErrorReporter.h"
#include "common/Errors.h"
#include "common/db/StatementRunner.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/install/UserFiles.h"
#include "common/mail/UserMail.h"
#include "common/session/SessionState.h"
#include "runners/ParameterBinding.h"
#include "common/results/QueryExport.h"
#include "common/session/WindowShell.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/ReportSlotBinding.h"
#include "runners/report/RtfReportWriter.h"
#include "runners/report/SqlReportSource.h"
#include "runners/report/XlsxReportWriter.h"
#include "runners/report/ui/FontTextMeasure.h"
#include "runners/report/ui/PdfReportWriter.h"
#include "runners/report/ui/ReportPreview.h"
#include "runners/report/ui/ReportPrinting.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// When the master query contains this text and the session has a remote connection, the
// sub-reports run on the remote connection.
const QString kCentralMarker = QStringLiteral("--SERVIDOR_REMOTO");

// A slice of the background layout: short enough that the window answers
// the reader between slices, long enough that the hand-over costs little.
constexpr qint64 kLayoutSliceMs = 20;
// Master rows laid between two looks at the clock or the page count.
constexpr int kLayoutRowsPerStep = 4;

} // namespace

// RunnerSession::openWith loads the report definition for the request's object code, and the
// window takes ownership of both the session and the definition.
TFExecute_Relat *TFExecute_Relat::create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                         QWidget *parent)
{
    auto [s, def] =
        RunnerSession::openWith(session, RunnerKind::Report, request.currentObjectCode, &AnalysisDictionary::report);
    return new TFExecute_Relat(std::move(s), std::move(def), request, shell, parent);
}

TFExecute_Relat::TFExecute_Relat(std::unique_ptr<RunnerSession> session, ReportDef def, const OpenRequest &request,
                                 WindowShell *shell, QWidget *parent)
    : RunnerWindow(std::move(session), request, shell, parent), mDef(std::move(def))
{
    // The master SQL is assembled once, at construction, and every run reuses it.
    mSql = this->session().assembleSql(mDef.sql);
    openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The filter has the form "name|pattern", so "PDF|*.PDF" becomes the dialog filter "PDF
    // (*.PDF)". The suffix is appended when it is missing, compared case-insensitively:
    // "relatorio" becomes "relatorio.PDF", while "a.pdf" stays as it is. A cancelled dialog
    // returns an empty path.
    askSaveFile = [this](const QString &filter, const QString &suffix) {
        const QString name = filter.section(QLatin1Char('|'), 0, 0);
        const QString pattern = filter.section(QLatin1Char('|'), 1);
        QString path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                    QStringLiteral("%1 (%2)").arg(name, pattern));
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
            path += QLatin1Char('.') + suffix;
        return path;
    };
    // Each send builds a new SmtpSender from the installation settings read at that moment.
    sendMail = [this](const SmtpAccount &account, const MailMessage &message) {
        const InstallationSettings &settings = this->session().session().settings;
        SmtpSender(SmtpSettings{settings.smtpPlainServers, settings.smtpCaFile}).send(account, message);
    };
    askExport = [this]() -> std::optional<ExportChoice> {
        ExportDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.choice();
    };
    // The layout is finished before the dialog opens, so the printed document is whole; a
    // cancelled dialog prints nothing.
    printOnChosenPrinter = [this](QPrinter &printer) {
        finishLayout();
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            ReportPrinting::print(mDocument, printer);
    };
    // With an interval of 0, the timer fires whenever the event loop is idle, giving one layout
    // slice per pass through the events.
    mLayoutTimer = new QTimer(this);
    mLayoutTimer->setInterval(0);
    // A failing slice is caught by ErrorReporter::guarded instead of escaping into the event loop;
    // layOut has already cancelled the layout before rethrowing.
    connect(mLayoutTimer, &QTimer::timeout, this, [this] { ErrorReporter::guarded([this] { layoutSlice(); }); });
    buildBar();
    buildTabs();
    // Both signals refresh the label, so it follows page moves as well as new pages and
    // completion.
    connect(Preview, &ReportPreview::pageChanged, this, &TFExecute_Relat::showPageCount);
    connect(Preview, &ReportPreview::pagesChanged, this, &TFExecute_Relat::showPageCount);
}

TFExecute_Relat::~TFExecute_Relat() = default;

void TFExecute_Relat::closeEvent(QCloseEvent *event)
{
    // The timer is stopped and the layout dropped before the base close, so no slice runs on a
    // closing window.
    cancelLayout();
    RunnerWindow::closeEvent(event);
}

void TFExecute_Relat::buildBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    // This assumes the base window's layout is a QVBoxLayout; the bar is inserted at its top.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
    // Each action's handler runs under ErrorReporter::guarded, so a UserError raised by a button
    // does not escape the slot.
    const auto add = [&](const QString &name, const QString &text, const QString &hint, std::function<void()> action) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [action] { ErrorReporter::guarded(action); });
        return a;
    };
    SpeedButton7 = add(QStringLiteral("SpeedButton7"), QStringLiteral("Executar"),
                       QStringLiteral("Acionamento do relatório"), [this] { SpeedButton7Click(); });
    PrintButton = add(QStringLiteral("PrintButton"), QStringLiteral("Imprimir"), QStringLiteral("Imprime o relatório"),
                      [this] { printDirect(); });
    FirstButton = add(QStringLiteral("FirstButton"), QStringLiteral("|<"), QStringLiteral("Primeira página do relatório"),
                      [this] { Preview->firstPage(); });
    PriorButton = add(QStringLiteral("PriorButton"), QStringLiteral("<"), QStringLiteral("Página anterior"),
                      [this] { Preview->previousPage(); });
    NextButton = add(QStringLiteral("NextButton"), QStringLiteral(">"), QStringLiteral("Próxima página"), [this] {
        // At the last page laid so far, the next one is laid now.
        if (mLayouter && Preview->currentPage() >= Preview->pageCount())
            layOut([this] { return mLayouter->pagesLaidOut() > Preview->currentPage(); });
        Preview->nextPage();
    });
    LastButton = add(QStringLiteral("LastButton"), QStringLiteral(">|"), QStringLiteral("Ultima página"), [this] {
        // The last page is only known once the whole layout is done.
        finishLayout();
        Preview->lastPage();
    });
    PageLabel = new QLabel(bar);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    bar->addWidget(PageLabel);
    ZoomInButton = add(QStringLiteral("ZoomInButton"), QStringLiteral("+"), QStringLiteral("Mais Zomm"),
                       [this] { Preview->zoomIn(); });
    ZoomOutButton = add(QStringLiteral("ZoomOutButton"), QStringLiteral("-"), QStringLiteral("Menos Zoom"),
                        [this] { Preview->zoomOut(); });
    WordButton = add(QStringLiteral("WordButton"), QStringLiteral("Word"),
                     QStringLiteral("Exportação do conteúdo do relatório para MS-Word"), [this] { exportWord(); });
    PdfButton = add(QStringLiteral("PdfButton"), QStringLiteral("PDF"), QStringLiteral("PDF do relatório"),
                    [this] { exportPdf(); });
    SpeedButton12 = add(QStringLiteral("SpeedButton12"), QStringLiteral("E-mail"),
                        QStringLiteral("Envio do relatório através de e-mail no formato PDF"),
                        [this] { SpeedButton12Click(); });
    ExportButton = add(QStringLiteral("ExportButton"), QStringLiteral("Exportar"),
                       QStringLiteral("Exportação do conteúdo do relatório para várias fontes e formatos"),
                       [this] { exportData(); });
    ExcelButton = add(QStringLiteral("ExcelButton"), QStringLiteral("Excel"),
                      QStringLiteral("Exportação do conteúdo do relatório para MS-Excel."), [this] { exportExcel(); });
    // Close is wired straight to QWidget::close, so it goes through closeEvent and cancels any
    // layout under way.
    CloseButton = bar->addAction(QStringLiteral("Fechar"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Sair"));
    connect(CloseButton, &QAction::triggered, this, &QWidget::close);

    // Ctrl+S in this window or any of its children also closes it. The action is added to the
    // window itself so the shortcut works without the menu being open.
    QAction *quit = PopupMenu1->addAction(QStringLiteral("Sair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    quit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void TFExecute_Relat::buildTabs()
{
    TabRelatorio = new QWidget(PageControl);
    TabRelatorio->setObjectName(QStringLiteral("TabRelatorio"));
    auto *v = new QVBoxLayout(TabRelatorio);
    v->setContentsMargins(0, 0, 0, 0);
    PreviewScroll = new QScrollArea(TabRelatorio);
    PreviewScroll->setObjectName(QStringLiteral("PreviewScroll"));
    PreviewScroll->setAlignment(Qt::AlignHCenter);
    PreviewScroll->setBackgroundRole(QPalette::Dark);
    // Created without a parent; setWidget hands ownership to the scroll area.
    Preview = new ReportPreview;
    PreviewScroll->setWidget(Preview);
    v->addWidget(PreviewScroll);
    // Printing from the preview asks which printer.
    Preview->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction *printChosen = new QAction(QStringLiteral("Imprimir..."), Preview);
    printChosen->setObjectName(QStringLiteral("PreviewPrint"));
    Preview->addAction(printChosen);
    connect(printChosen, &QAction::triggered, this, [this] {
        ErrorReporter::guarded([this] {
            // A print dialog has no place in the browser.
            if (isWebMode())
                return;
            // High resolution, so the painter's pixels per millimetre come from the printer's own
            // dpi.
            QPrinter printer(QPrinter::HighResolution);
            printOnChosenPrinter(printer);
        });
    });
    PageControl->addTab(TabRelatorio, QStringLiteral("Relatório"));

    TabConfiguracao = new QWidget(PageControl);
    TabConfiguracao->setObjectName(QStringLiteral("TabConfiguracao"));
    auto *form = new QFormLayout(TabConfiguracao);
    EditInicio = new QLineEdit(TabConfiguracao);
    EditInicio->setObjectName(QStringLiteral("EditInicio"));
    EditReinicio = new QLineEdit(TabConfiguracao);
    EditReinicio->setObjectName(QStringLiteral("EditReinicio"));
    form->addRow(QStringLiteral("Número Inicial de Contagem de Página....................."), EditInicio);
    form->addRow(QStringLiteral("Reiniciar a Contagem Quando Chegar  na Página......."), EditReinicio);
    PageControl->addTab(TabConfiguracao, QStringLiteral("Configuração de Páginas"));
}

void TFExecute_Relat::runIfUnattended()
{
    if (isUnattended())
        ErrorReporter::guarded([this] { SpeedButton7Click(); });
}

// Interactive runs read the window's parameter editors. Unattended runs bind the SQL's parameters
// from the request's slots, passing the last bound values along, and then force the fixed company
// onto them.
SqlParams TFExecute_Relat::bindParameters()
{
    if (!isUnattended())
        return bindEditors(mSql);
    SqlParams params = ReportSlotBinding::bind(ParameterBinding::sqlParameters(mSql), mRequest, mLastBound);
    ParameterBinding::forceFixedCompany(params, ParameterBinding::sqlParameters(mSql), session().fixedCompany());
    return params;
}

QString TFExecute_Relat::userPdfPath() const
{
    const SessionState &s = session().session();
    return UserFiles::mailedPdf(s.installRoot, s.options.login());
}

void TFExecute_Relat::SpeedButton7Click()
{
    // Parsed before the binding and the queries, so a bad box fails here and leaves the layout
    // under way and the preview untouched.
    const PageNumbering numbering = PageNumbering::fromTexts(EditInicio->text(), EditReinicio->text());
    const SqlParams params = bindParameters();
    // The master's first row now (the sub-reports are opened on it); the
    // rest as the layout reaches it, so page 1 waits for its own rows only.
    ResultStore master;
    std::unique_ptr<Cursor> rest;
    // For a statement that is not the last, the whole result is read in 4096-row chunks so its
    // cursor can be dropped. For the last statement, one row is read, and the cursor is kept in
    // `rest` only when that read returns true.
    const bool ran = runSqlReading(mSql, params, [&](std::unique_ptr<Cursor> &cursor, bool last) {
        master = ResultStore::open(*cursor);
        // Each call replaces `master` and drops any cursor kept by an earlier call.
        rest.reset();
        if (!last) {
            // A later statement may still give the result.
            while (master.readMore(*cursor, 4096)) {
            }
            return;
        }
        if (master.readMore(*cursor, 1))
            rest = std::move(cursor);
    });
    // When runSqlReading returns false, the window closes without laying anything out.
    if (!ran) {
        close();
        return;
    }
    // The layout under way reads the template and the runner replaced below.
    cancelLayout();
    // Stored only after the master ran, so a run that fails earlier keeps the previous values.
    mLastBound = params;
    mMasterRows = master;

    SessionState &s = session().session();
    // The sub-reports follow the master to the central server when it went there.
    Connection &connection = mSql.contains(kCentralMarker) && s.dadosRemoto ? *s.dadosRemoto : *s.dados;
    // The runner is a member because the source uses it for the whole layout; it is reset together
    // with the source.
    mRunner = std::make_unique<StatementRunner>(connection);
    StatementRunner &runner = *mRunner;
    runner.setSessionVariables({session().code(), QStringLiteral(TALVENOR_VERSION), s.options.login(), s.localCompany});
    mSource = std::make_unique<SqlReportSource>(runner, master, std::move(rest));
    SqlReportSource &source = *mSource;
    // Indexed by sub-report number with slot 0 unused, so a child can look up its parent's result
    // by number.
    std::array<RowSet, ReportDef::kSubReports + 1> opened;
    try {
        for (int n = 1; n <= ReportDef::kSubReports; ++n) {
            const QString &stored = mDef.subSql[n - 1];
            // A blank stored query means no sub-report in that place, and its slot in `opened`
            // stays empty.
            if (stored.trimmed().isEmpty())
                continue;
            const QString sql = session().assembleSql(stored);
            source.setSub(n, stored, sql);
            // Opened once here, logged under its own place, on its parent's
            // first row: a failing sub-report stops the run before any output.
            const int parent = source.parentOf(n);
            SqlLogEntry entry;
            entry.key = session().executionKey();
            entry.kind = session().policy().logKind;
            entry.sql = sql;
            // The place number has two digits: sub-report 3 is logged as "Execução da SQL SUB-03".
            entry.place = QStringLiteral("Execução da SQL SUB-%1").arg(n, 2, 10, QLatin1Char('0'));
            entry.functionName = session().code();
            // Each parameter takes the same-named column from the parent's first row: the master's
            // when the parent is 0, otherwise the sub-report opened earlier in this loop.
            for (const QString &name : ParameterBinding::sqlParameters(sql))
                entry.params.set(name, parent == 0 ? master.value(0, name) : opened[parent].value(0, name));
            // The result is kept only so that its children's parameters can be read in this loop.
            opened[n] = s.executionLog.runLogged(runner, entry);
        }
    } catch (...) {
        // The master's statement goes with the run.
        mSource.reset();
        mRunner.reset();
        mMasterRows = ResultStore();
        throw;
    }

    // A stored layout always replaces the current one. A blank stored layout builds a table from
    // the master's columns only on the first run, so later runs keep the layout the window already
    // has.
    if (!mDef.parametros.isEmpty()) {
        mTemplate = ReportTemplate::read(mDef.parametros, session().code());
        mHasLayout = true;
    } else if (!mHasLayout) {
        mTemplate = ReportTemplate::tabular(mDef.descricao, master.columns());
        mHasLayout = true;
    }

    ReportRunValues values;
    values.numbering = numbering;
    values.printedAt = QDateTime::currentDateTime();
    for (const auto &[name, value] : params.items())
        values.parameters.insert(name, value);
    // The parameters the layout sees include PAGINA, starting at 0.
    values.parameters.insert(QStringLiteral("PAGINA"), 0);
    // The text measurer is created once and reused by every later run.
    if (!mMeasure)
        mMeasure = std::make_unique<FontTextMeasure>();
    // The old document is cleared first, so document() stays empty while the new pages are laid.
    mDocument = {};
    mPagesShown = 0;
    mLayouter = std::make_unique<ReportLayouter>(mTemplate, source, *mMeasure, values);
    // Page 1 is laid synchronously, before output() picks a tab or writes anything. A report that
    // finishes here resets mLayouter, so the timer is never started.
    layOut([this] { return mLayouter->pagesLaidOut() >= 1; });
    if (mLayouter)
        mLayoutTimer->start();
    output();
}

void TFExecute_Relat::layOut(const std::function<bool()> &enough)
{
    if (!mLayouter)
        return;
    try {
        // Each step lays four master rows, and `enough` is asked before every step. A slice can
        // therefore overrun its time by the length of one step.
        while (!enough() && mLayouter->layoutMore(kLayoutRowsPerStep)) {
        }
        // No read transaction stays open on the shared connection between slices.
        mSource->finish();
    } catch (...) {
        // A failing sub-report query stops the run with no output.
        cancelLayout();
        throw;
    }
    // On finishing, the document moves out of the layouter, and the layouter, source and runner
    // are dropped. A report that finished before any page was shown goes to the preview whole
    // through setDocument; otherwise completeDocument keeps the reader's page.
    if (mLayouter->isFinished()) {
        mLayoutTimer->stop();
        mDocument = mLayouter->takeDocument();
        mLayouter.reset();
        mSource.reset();
        mRunner.reset();
        if (mPagesShown == 0)
            Preview->setDocument(mDocument);
        else
            Preview->completeDocument(mDocument);
        return;
    }
    const int laid = mLayouter->pagesLaidOut();
    // When no new page has been laid since the last hand-over, the preview is left as it is.
    if (laid <= mPagesShown)
        return;
    const ReportDocument &doc = mLayouter->document();
    // The first pages start an incomplete document in the preview, so its count reads "..." until
    // completion. Later pages are appended; for example, with 3 pages shown and 5 laid, mid(3, 2)
    // sends pages 4 and 5.
    if (mPagesShown == 0)
        Preview->setDocument(ReportDocument{doc.page, doc.pages.mid(0, laid)}, false);
    else
        Preview->addPages(doc.pages.mid(mPagesShown, laid - mPagesShown));
    mPagesShown = laid;
}

void TFExecute_Relat::layoutSlice()
{
    QElapsedTimer clock;
    clock.start();
    // The master is read ahead of the layout, so that its statement is let
    // go long before the last page: part of each slice reads it.
    if (mSource)
        mSource->readMasterAhead(kLayoutSliceMs / 2);
    // One clock times the whole slice, master reading included, so the layout gets whatever is
    // left of the 20 ms.
    layOut([&clock] { return clock.elapsed() >= kLayoutSliceMs; });
}

void TFExecute_Relat::finishLayout()
{
    // An `enough` that never says yes runs the layout to its end; when no layout is under way,
    // nothing happens.
    layOut([] { return false; });
}

void TFExecute_Relat::cancelLayout()
{
    // The timer is stopped even when no layout is running.
    mLayoutTimer->stop();
    if (!mLayouter)
        return;
    // The master's rows not read yet are not read now: an export reads the
    // master again.
    if (mSource && !mSource->isMasterWhole())
        mMasterRows = ResultStore();
    // The layouter goes first, then the source it reads, then the runner the source uses.
    mLayouter.reset();
    mSource.reset();
    mRunner.reset();
    // Part of a report is no report: the preview is left empty, ready for
    // the next run.
    Preview->setDocument({});
}

void TFExecute_Relat::showPageCount()
{
    // No pages gives an empty label. Otherwise the label is built from the current page and the
    // count, with "..." in place of the count until the document is complete.
    const int count = Preview->pageCount();
    PageLabel->setText(count == 0 ? QString()
                                  : ReportLayouter::pageOfTotalText(
                                        QString::number(Preview->currentPage()),
                                        Preview->isComplete() ? QString::number(count) : QStringLiteral("...")));
}

void TFExecute_Relat::output()
{
    // An interactive run only switches to the report tab.
    if (!isUnattended()) {
        PageControl->setCurrentWidget(TabRelatorio);
        return;
    }
    // "S" in the request's preview setting leaves the report on screen and clears slot 1, keeping
    // the window open.
    if (mRequest.reportShowPreview == QLatin1Char('S')) {
        PageControl->setCurrentWidget(TabRelatorio);
        mRequest.setParamValue(1, QString());
        return;
    }
    // The print is the print button's own: in web mode it goes to the
    // browser, where the user's printer is. The PDF is the caller's (the
    // record's mail reads it) and stays here.
    finishLayout();
    // "N" prints the report; any other value writes the user's PDF with no title and the product
    // label as author.
    if (mRequest.reportToPdf == QLatin1Char('N'))
        printDirect();
    else
        writePdf(userPdfPath(), QString(), session().session().settings.productShortLabel);
    mRequest.setParamValue(1, QString());
    close();
}

void TFExecute_Relat::writePdf(const QString &path, const QString &title, const QString &author) const
{
    PdfReportWriter::write(mDocument, path, title, author);
}

void TFExecute_Relat::printDirect()
{
    finishLayout();
    // In web mode, deliverToBrowser hands the browser a PDF written by this lambda. Only when it
    // returns false does the job go to the default printer, named after the report's description.
    const auto pdf = [this](const QString &path) {
        writePdf(path, QStringLiteral("TALVENOR"), session().session().settings.publisherName);
    };
    if (!deliverToBrowser(QStringLiteral("pdf"), pdf))
        ReportPrinting::printToDefault(mDocument, mDef.descricao);
}

void TFExecute_Relat::exportWord()
{
    finishLayout();
    // The Word output is RTF saved under a .DOC name, and the same writer serves both the browser
    // and the desktop.
    const auto rtf = [this](const QString &path) { RtfReportWriter::write(mDocument, path); };
    if (deliverToBrowser(QStringLiteral("doc"), rtf))
        return;
    const QString path = askSaveFile(QStringLiteral("Word|*.DOC"), QStringLiteral("DOC"));
    if (!path.isEmpty())
        rtf(path);
}

void TFExecute_Relat::exportPdf()
{
    finishLayout();
    const auto pdf = [this](const QString &path) {
        writePdf(path, QStringLiteral("TALVENOR"), session().session().settings.publisherName);
    };
    if (deliverToBrowser(QStringLiteral("pdf"), pdf))
        return;
    const QString path = askSaveFile(QStringLiteral("PDF|*.PDF"), QStringLiteral("PDF"));
    if (path.isEmpty())
        return;
    pdf(path);
    // Only the PDF is opened for the user right after saving; the Word and Excel outputs are not.
    openFile(path);
}

void TFExecute_Relat::exportExcel()
{
    finishLayout();
    // No XLS writer is in the stack: the spreadsheet is XLSX.
    const auto xlsx = [this](const QString &path) { XlsxReportWriter::write(mDocument, path); };
    if (deliverToBrowser(QStringLiteral("xlsx"), xlsx))
        return;
    const QString path = askSaveFile(QStringLiteral("Excel|*.XLSX"), QStringLiteral("XLSX"));
    if (!path.isEmpty())
        xlsx(path);
}

void TFExecute_Relat::exportData()
{
    // The export reads the master's rows rather than the laid-out pages, and it is skipped in web
    // mode.
    if (isWebMode())
        return;
    // No master columns means there has been no run, or a cancelled one emptied the rows, so the
    // report is run first.
    if (mMasterRows.columnCount() == 0)
        SpeedButton7Click();
    // The master's rows the layout has not reached yet are read now.
    if (mSource)
        mSource->wholeMaster();
    const std::optional<ExportChoice> choice = askExport();
    if (!choice)
        return;
    ExportTable table;
    table.captions = mMasterRows.columns();
    // One empty format is added per column, so the formats line up with the captions.
    for (qsizetype i = 0; i < table.captions.size(); ++i)
        table.formats << QString();
    table.rows = mMasterRows.toRowSet().rows();
    if (choice->spreadsheet)
        QueryExport::writeXlsx(choice->path, table);
    else
        QueryExport::writeText(choice->path, table, choice->text);
    openFile(choice->path);
}

void TFExecute_Relat::SpeedButton12Click()
{
    // With no pages and no layout under way, the report is run first. This includes a finished run
    // whose document came out empty.
    if (mDocument.pages.isEmpty() && !mLayouter)
        SpeedButton7Click();
    finishLayout();
    const SessionState &s = session().session();
    // The account is checked before anything is written or asked.
    const SmtpAccount account = UserMail::account(s.user);
    const std::optional<QString> to =
        prompts().input(QStringLiteral("E-mail"), QStringLiteral("E-mail do destinatário:"), QString());
    if (!to)
        return;
    const QString path = userPdfPath();
    // The mailed PDF is written to the same per-login path every time.
    writePdf(path, QStringLiteral("TALVENOR"), s.settings.publisherName);
    sendMail(account, UserMail::message(s.user, *to, mDef.descricao, UserMail::reportBody(), path));
}
