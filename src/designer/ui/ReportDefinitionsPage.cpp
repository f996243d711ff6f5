/*
 * Builds the reports page over a ReportDefinitions store: the SQL memo, the parameter grid, a
 * scrollable ReportPreview as the Gabarito tab, ten sub-report SQL memos and the sheet tab, plus
 * an Imprimir button placed in the base's button bar. Switching to the Gabarito tab runs
 * preview(), which asks for parameters through askParameter and lays the report out on mData.
 * print() reuses the pages the preview holds and builds them first when there are none. A double
 * click on the preview or its viewport runs editLayout(), and the store's report-changed callback
 * empties the preview. askParameter and choosePrinter are public hooks that start out as dialogs.
 */
#include "designer/ui/ReportDefinitionsPage.h"

#include "common/dataset/Dataset.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/ReportLayoutDesigner.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "runners/report/ui/FontTextMeasure.h"
#include "runners/report/ui/ReportPreview.h"
#include "runners/report/ui/ReportPrinting.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QBoxLayout>
#include <QEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

ReportDefinitionsPage::ReportDefinitionsPage(DesignerWrites &writes, TFFormularios &frame, Connection &data)
    : ObjectDefinitionsPage(std::make_unique<ReportDefinitions>(writes), frame, QStringLiteral("Relatórios"),
                            QStringLiteral("Relatórios"), true, true),
      mData(data)
{
    setObjectName(QStringLiteral("ReportsPage"));
    ReportDefinitions &r = store();
    RecordBinder *report = binder(r.objects());
    PageControl2->addTab(memo(report, QStringLiteral("SQL")), QStringLiteral("SQL"));
    ParameterGrid = grid(r.parameters(), {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                          {QStringLiteral("PARAMETRO"), QStringLiteral("Parâmetro")},
                                          {QStringLiteral("DESCRICAO"), QStringLiteral("Título")},
                                          {QStringLiteral("LOOKUP"), QStringLiteral("Lookup")},
                                          {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")}});
    PageControl2->addTab(ParameterGrid, QStringLiteral("Parâmetros"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Gabarito"));
    Preview = new ReportPreview(scroll);
    scroll->setWidget(Preview);
    scroll->setAlignment(Qt::AlignHCenter);
    Gabarito = scroll;
    PageControl2->addTab(Gabarito, QStringLiteral("Gabarito"));
    // The %1 with width 2 and zero padding gives column names SQL_SUB01 through SQL_SUB10, while
    // the tab titles use the plain number. For example, i = 3 binds SQL_SUB03 under the title SQL
    // Sub-Relatório 3.
    for (int i = 1; i <= 10; ++i)
        PageControl2->addTab(memo(report, QStringLiteral("SQL_SUB%1").arg(i, 2, 10, QLatin1Char('0'))),
                             QStringLiteral("SQL Sub-Relatório %1").arg(i));
    PageControl2->addTab(sheetTab(), QStringLiteral("Ficha Técnica"));

    BtnImprimir = DesignerChild::button(this, QStringLiteral("BtnImprimir"), QStringLiteral("Imprimir"), [this] { print(); });
    // This expects the base layout to be a box whose first item is itself a box holding BtnFechar.
    // If either cast fails, the button is created but not placed. indexOf puts Imprimir just
    // before Fechar, and a -1 index makes insertWidget append it at the end.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout())) {
        if (auto *bar = qobject_cast<QBoxLayout *>(outer->itemAt(0)->layout()))
            bar->insertWidget(bar->indexOf(BtnFechar), BtnImprimir);
    }
    askParameter = [this](const QString &prompt, const QString &current) -> std::optional<QString> {
        bool ok = false;
        const QString value =
            QInputDialog::getText(this, QStringLiteral("Parâmetro"), prompt, QLineEdit::Normal, current, &ok);
        // A cancelled dialog yields nullopt, which is distinct from an accepted empty string.
        return ok ? std::optional<QString>(value) : std::nullopt;
    };
    choosePrinter = [this](QPrinter &printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    // Only selecting the Gabarito tab triggers a layout. Errors from preview() go to
    // ErrorReporter::guarded instead of escaping the slot.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl2->widget(index) == Gabarito)
            ErrorReporter::guarded([this] { preview(); });
    });
    // Setting an empty document clears the preview whenever the store reports a report change.
    r.setReportChanged([this] { Preview->setDocument({}); });
    // Both the preview and the scroll area's viewport around it are watched, so a double click
    // beside a narrow page also reaches eventFilter.
    Preview->installEventFilter(this);
    mViewport = scroll->viewport();
    mViewport->installEventFilter(this);
}

QList<DesignerPageWidget::PackageEntry> ReportDefinitionsPage::packageEntries()
{
    return {{QStringLiteral("Salvar Relatório"), QKeySequence(Qt::CTRL | Qt::Key_R)}};
}

bool ReportDefinitionsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the double click so that no other handler sees it.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == Preview || watched == mViewport)) {
        ErrorReporter::guarded([this] { editLayout(); });
        return true;
    }
    return ObjectDefinitionsPage::eventFilter(watched, event);
}

void ReportDefinitionsPage::editLayout()
{
    ReportDefinitions &r = store();
    Dataset &report = r.objects();
    // There is nothing to edit without an active dataset, or when the dataset has no rows and none
    // is being edited.
    if (!report.isActive() || (!report.isEditing() && report.isEmpty()))
        return;
    const QByteArray stored = r.layout();
    // With no stored layout, the designer starts from a tabular template built from the
    // description and the Master columns of previewColumns. Otherwise the stored bytes are read
    // along with the current code.
    const ReportTemplate layout =
        stored.isEmpty() ? ReportTemplate::tabular(r.currentDescription(), r.previewColumns().value(QStringLiteral("Master")))
                         : ReportTemplate::read(stored, r.currentCode());
    ReportLayoutDesigner designer(layout, r.previewColumns(), this);
    designer.exec();
    // Closing the designer without changes leaves both the stored layout and the preview as they
    // were.
    if (!designer.isModified())
        return;
    r.setLayout(designer.layout());
    // Laid out again with the values the preview was given: nothing asked.
    const FontTextMeasure measure;
    Preview->setDocument(r.preview(mData, measure, {}));
}

void ReportDefinitionsPage::preview()
{
    // Cleared first so that an early return or a thrown error leaves no stale pages showing.
    Preview->setDocument({});
    // A report with an empty code is still previewed while its row is being edited.
    if (store().currentCode().isEmpty() && !store().objects().isEditing())
        return;
    const FontTextMeasure measure;
    Preview->setDocument(store().preview(mData, measure, askParameter));
}

void ReportDefinitionsPage::print()
{
    // When the preview is empty, one attempt is made to build it. If that still gives no pages,
    // nothing is printed and no printer is asked for.
    if (Preview->pageCount() == 0)
        preview();
    if (Preview->pageCount() == 0)
        return;
    // HighResolution asks the printer for its device resolution rather than the screen's.
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter(printer))
        return;
    ReportPrinting::print(Preview->document(), printer);
}
