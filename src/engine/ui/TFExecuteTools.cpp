// The form window's tools beside its record operations: the record finder,
// the locate box, the change log, the record views, help, the close with
// its one question and the developer tools of the tools menu. The logic
// they share lives in FormCommands and RecordLocator; here only widgets.

#include "engine/ui/TFExecute.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/ProductEan.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "common/transfer/TableSnapshot.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/MemoDialog.h"
#include "dialogs/TFAguarde.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "dialogs/TFErros_Copia.h"
#include "dialogs/TFHelp.h"
#include "engine/records/DataTransport.h"
#include "engine/records/RecordCopy.h"
#include "engine/records/RecordLocator.h"
#include "engine/records/RecordOperations.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/TFConsulta.h"
#include "engine/ui/TFComponentes.h"
#include "engine/ui/TFFiltros.h"
#include "engine/ui/TFImportacao.h"
#include "engine/ui/TFTabela_Destino.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QToolButton>
#include <QUrl>

namespace {

// Thrown by requireUserRight when the signed-in user lacks the named right.
const QString kRestricted = QStringLiteral("Acesso Restrito...");
// Put back into Edit1 once a locate starts; the focus-in handler clears it again before the next
// entry.
const QString kLocatePrompt = QStringLiteral("Registro...");

// The list windows of the developer tools.
class ToolListDialog final : public MemoDialog
{
public:
    // Built on the stack in showToolList, so one list window lives only for one call.
    ToolListDialog(const QString &caption, QWidget *parent) : MemoDialog(QStringLiteral("TFLista"), caption, parent) {}
};

// Returns an empty string when the master has no key field, is inactive or has no rows, and
// callers take empty to mean no record is selected. A key of " 42 " comes back as "42".
QString keyText(const Dataset &master)
{
    const Field *key = master.keyField();
    return key && master.isActive() && !master.isEmpty() ? key->asString().trimmed() : QString();
}

} // namespace

// Throws the factory's missing-window message instead of returning, so callers can chain
// shell().open(...) inside runOperation and get a message rather than a null shell.
WindowShell &TFExecute::shell() const
{
    if (!mShell)
        throw UserError(WindowFactory::missingMessage(QStringLiteral("TFMenu")));
    return *mShell;
}

// Checks the user's own rights, not the form's rights that other handlers test through
// hasFormRight.
void TFExecute::requireUserRight(const QString &right) const
{
    if (!mSessionState->user.hasRight(right))
        throw UserError(kRestricted);
}

// The missing message names the requested class rather than TFMenu, and runOperation reports it.
void TFExecute::openThroughFactory(const QString &className)
{
    runOperation([this, className] {
        if (!mShell)
            throw UserError(WindowFactory::missingMessage(className));
        mShell->open(OpenRequest::forWindow(className));
    });
}

void TFExecute::SpeedButton12Click()
{
    QToolButton *button = toolButton(QStringLiteral("SpeedButton12"));
    // The menu opens 15 pixels inside the button, or inside the window when no button by that name
    // is found.
    PopupMenu1->popup(button ? button->mapToGlobal(QPoint(15, 15)) : mapToGlobal(QPoint(15, 15)));
}

// --- the record finder and the locate box -------------------------------------

void TFExecute::SpeedButton11Click()
{
    runOperation([this] {
        if (!mSession->hasFormRight(QStringLiteral("CONSULTA")))
            throw UserError(RecordOperations::kAccessDenied);
        // Text typed into the window before the finder opens is cleared first.
        if (mRecords->window().clearTypedText)
            mRecords->window().clearTypedText();
        Dataset &master = mSession->model().masterDataSet();
        // The finder runs only in browse state with a key field, so a record being inserted or
        // edited is never replaced; otherwise it returns without a message.
        if (master.state() != DatasetState::Browse || !master.keyField())
            return;
        QString key;
        {
            // The hold covers only the modal pick and ends before the master is filtered.
            const RuntimeDesignerHold hold(dxfDesigner1);
            key = TFConsulta::pick(*mSessionState, master.table(), {}, false, this);
        }
        // An empty key means nothing was picked; otherwise the master is narrowed to the chosen
        // key.
        if (!key.isEmpty())
            RecordLocator::applyToMaster(*mSession, RecordLocator::keyFilter(*master.keyField(), key));
    });
}

void TFExecute::Localizar1Click()
{
    runOperation([this] {
        // Locating needs both the query right and the navigation right.
        if (!mSession->hasFormRight(QStringLiteral("CONSULTA")) || !mSession->hasFormRight(QStringLiteral("NAVEGACAO")))
            throw UserError(RecordOperations::kAccessDenied);
        if (mSession->operationPending())
            throw UserError(RecordOperations::kNavigationPending);
        // Focusing Edit1 runs the FocusIn branch of eventFilter, which empties the box for typing.
        Edit1->setFocus();
    });
}

void TFExecute::Edit1KeyPress()
{
    runOperation([this] {
        // During an insert or edit the typed text is thrown away with the message, not kept for
        // later.
        if (mSession->operationPending()) {
            Edit1->clear();
            throw UserError(RecordOperations::kNavigationPending);
        }
        // Read before setText overwrites it with the prompt.
        const QString typed = Edit1->text();
        if (FirstEditableEdit && FirstEditableEdit->isVisible())
            FirstEditableEdit->setFocus();
        Edit1->setText(kLocatePrompt);
        // AfterLocate is given to RecordLocator as a callback rather than called here.
        RecordLocator::locate(*mSession, typed, [this] { callScriptProcedure(QStringLiteral("AfterLocate")); });
    });
}

bool TFExecute::eventFilter(QObject *watched, QEvent *event)
{
    // Only Edit1 is handled. Return, Enter and Tab run the locate and are consumed, so Tab does
    // not move focus and Return does not reach a default button; other events go on to the base
    // class.
    if (watched == Edit1) {
        if (event->type() == QEvent::FocusIn) {
            Edit1->clear(); // Edit1Enter
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                Edit1KeyPress();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the record's views -----------------------------------------------------------

void TFExecute::SpeedButton24Click()
{
    runOperation([this] {
        const QString key = keyText(mSession->model().masterDataSet());
        if (key.isEmpty())
            throw UserError(QStringLiteral("Primeiramente Selecione o Registro que Deseja Visualizar o LOG"));
        // Detached mode with the form code and record key tells the log viewer which record to
        // show.
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFLog_View"), {}, OpenRequest::Mode::Detached);
        request.currentObjectCode = mSession->formCode();
        request.recordKey = key;
        std::unique_ptr<QObject> viewer;
        {
            // The viewer reads its rows as it is made.
            TFAguarde wait(this);
            wait.show();
            wait.setProgress(QStringLiteral("Visualização do LOG"));
            // The unique_ptr owns the viewer, which is deleted when the handler returns after
            // exec.
            viewer.reset(shell().open(request));
        }
        if (viewer) {
            const RuntimeDesignerHold hold(dxfDesigner1);
            QMetaObject::invokeMethod(viewer.get(), "exec");
        }
    });
}

void TFExecute::SpeedButton30Click()
{
    runOperation([this] {
        Dataset &master = mSession->model().masterDataSet();
        const QString key = keyText(master);
        if (key.isEmpty())
            throw UserError(QStringLiteral("Primeiramente confirme o registro..."));
        // A field the master lacks gives an empty value rather than an error.
        const auto value = [&master](const QString &field) {
            const Field *f = master.findField(field);
            return f ? f->asString() : QString();
        };
        const QStringList names{QStringLiteral("TAB_MASTER_ORIGEM"), QStringLiteral("FORMULARIO_ORIGEM"),
                                QStringLiteral("REG_MASTER_ORIGEM")};
        // The third slot carries the record's own key, not a field read from the master.
        const QStringList values{value(names[0]), value(names[1]), key};
        const QString code = QStringLiteral("CONTABILIZACAO");
        // A query window already open under the name CONS_CONTABILIZACAO is reused instead of
        // opening a second one.
        QObject *entries = shell().FindChildByName(QStringLiteral("CONS_") + code);
        // Opened without slots and run with them: the record's origin is
        // often empty, and a query window runs at once only on a slot 1.
        if (!entries)
            entries = shell().open(OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), code));
        if (entries)
            QMetaObject::invokeMethod(entries, "runWithSlots", Q_ARG(QStringList, names), Q_ARG(QStringList, values));
    });
}

void TFExecute::SpeedButton31Click()
{
    runOperation([this] {
        if (mSession->operationPending())
            throw UserError(FormCommands::kSyncPending);
        // When no synchronisation is due the button is left as it is and nothing runs.
        if (!mCommands->synchronisationDue())
            return;
        toolButton(QStringLiteral("SpeedButton31"))->setVisible(true);
        TFAguarde wait(this);
        wait.show();
        // Each name the synchronisation reports is shown in the wait window as it goes.
        mCommands->synchronise([&wait](const QString &name) { wait.setProgress(name); });
    });
}

void TFExecute::ConsultarIntegraes1Click()
{
    runOperation([this] {
        // This right belongs to the user, not to the form.
        if (!mSessionState->user.hasRight(QStringLiteral("INTEGRACAO_CONSULTA")))
            throw UserError(RecordOperations::kAccessDenied);
        const QString key = keyText(mSession->model().masterDataSet());
        if (key.isEmpty())
            throw UserError(QStringLiteral("Primeiramente Selecione o Registro"));
        // With no integrations defined the viewer is not opened, and no message is shown.
        if (mRecords->integrations().isEmpty())
            return;
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFIntegracoes"), {}, OpenRequest::Mode::Detached);
        // The table name is passed in upper case along with the form, table and record
        // identifiers.
        request.integrationTable = mSession->model().masterDataSet().table().toUpper();
        request.integrationFormNumId = mSession->formNumId();
        request.integrationTableNumId = mSession->model().masterTableNumId();
        request.integrationRecordKey = key;
        // The viewer is kept for the program's run: shown here, never freed.
        if (QObject *viewer = shell().open(request)) {
            const RuntimeDesignerHold hold(dxfDesigner1);
            QMetaObject::invokeMethod(viewer, "exec");
        }
    });
}

void TFExecute::Gantt1Click()
{
    runOperation([this] {
        // A master without a PROJETO field leaves the menu item without effect.
        const Field *project = mSession->model().masterDataSet().findField(QStringLiteral("PROJETO"));
        if (!project)
            return;
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFNovo_Gantt"), {}, OpenRequest::Mode::Detached);
        // The project is passed as parameter 1 by both name and value.
        request.setParamName(1, QStringLiteral("PROJETO"));
        request.setParamValue(1, project->asString());
        std::unique_ptr<QObject> gantt(shell().open(request));
        if (gantt) {
            const RuntimeDesignerHold hold(dxfDesigner1);
            QMetaObject::invokeMethod(gantt.get(), "exec");
        }
    });
}

void TFExecute::LocalizarEAN1Click()
{
    // Runs only during an insert or edit and otherwise returns with no message.
    if (!mSession->operationPending())
        return;
    runOperation([this] {
        // The grid and focus widget are read before the input dialog opens, since the dialog takes
        // focus.
        DataGrid *grid = focusedGrid();
        const QWidget *focus = QApplication::focusWidget();
        bool ok = false;
        QString ean;
        {
            const RuntimeDesignerHold hold(dxfDesigner1);
            ean = QInputDialog::getText(this, QStringLiteral("Localizar EAN"), QStringLiteral("Informe o EAN"),
                                        QLineEdit::Normal, QString(), &ok);
        }
        if (!ok)
            return;
        const QVariant product = ProductEan::product(mSession->connection(), ean);
        // A null result from the lookup means the EAN matched no product.
        if (product.isNull())
            throw UserError(QStringLiteral("EAN Não Encontrado..."));
        Field *target = nullptr;
        // In a grid, the target is the field bound to the current column; an index outside the
        // column list leaves no target.
        if (grid && grid->dataset()) {
            const int column = grid->currentIndex().column();
            if (column >= 0 && column < grid->columns().size())
                target = grid->dataset()->findField(grid->columns().at(column).field);
        } else if (const auto view = mControlView.constFind(focus); view != mControlView.constEnd()) {
            const QString name = focus->objectName();
            if (Dataset *ds = datasetOf(*view))
                target = ds->findField(name.mid(name.indexOf(QLatin1Char('_')) + 1));
        }
        // With no target field the product found is silently dropped.
        if (!target)
            return;
        // The dataset is put into edit first so that the value can be set.
        if (!target->dataset().isEditing())
            target->dataset().edit();
        target->setValue(product);
    });
}

void TFExecute::SpeedButton9Click()
{
    runOperation([this] {
        // One help window is kept across calls; the QPointer goes null if it is destroyed, and a
        // new one is made.
        static QPointer<TFHelp> help;
        if (!help)
            help = new TFHelp(window());
        // Only the third line of the help text is checked for a PDF= or HTML= directive.
        const QStringList lines = Help->toPlainText().split(QLatin1Char('\n'));
        const QString third = lines.value(2).trimmed();
        if (third.startsWith(QLatin1String("PDF="), Qt::CaseInsensitive)) {
            // canonicalFilePath is empty for a file that does not exist, which the check below
            // turns into the not-found message.
            const QString path = QFileInfo(third.mid(4).trimmed()).canonicalFilePath();
            const QString root = QFileInfo(mSessionState->installRoot).canonicalFilePath();
            // A help file outside the installation is not shown: the
            // dictionary names files, it does not reach the whole disk.
            if (path.isEmpty() || root.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
                throw UserError(QStringLiteral("Arquivo de Ajuda Não Encontrado: ") + third.mid(4).trimmed());
            if (mShell && mShell->isWebMode()) {
                mShell->deliverToBrowser(
                    QStringLiteral("pdf"),
                    [path](const QString &target) {
                        // QFile::copy does not overwrite, so the target is removed first.
                        QFile::remove(target);
                        QFile::copy(path, target);
                    },
                    QFileInfo(path).fileName());
                return;
            }
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            return;
        }
        if (third.startsWith(QLatin1String("HTML="), Qt::CaseInsensitive)) {
            // An HTML= line is loaded as a URL exactly as written.
            help->WebBrowser1->setSource(QUrl(third.mid(5).trimmed()));
        } else {
            // With no directive, the whole help text is written as help.html in the user's folder,
            // replacing any earlier file, and shown from there.
            const QString file = QDir(UserFiles::folder(mSessionState->installRoot, mSessionState->options.login()))
                                     .filePath(QStringLiteral("help.html"));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1...").arg(file));
            out.write(Help->toPlainText().toUtf8());
            out.close();
            help->WebBrowser1->setSource(QUrl::fromLocalFile(file));
        }
        help->showMaximized();
        help->raise();
    });
}

// --- record copy -------------------------------------------------------------------

void TFExecute::SpeedButton10Click()
{
    // Only the source key is stored here; the copy itself runs from SpeedButton28.
    runOperation([this] { CopySourceKey = RecordCopy(*mRecords).sourceKey(); });
}

void TFExecute::AddCopyWarning(const QString &text)
{
    // Warnings go to Memo1 and errors to Memo2 of one shared window.
    SharedDialogs::get<TFErros_Copia>().Memo1->appendPlainText(text);
}

void TFExecute::AddCopyError(const QString &text)
{
    SharedDialogs::get<TFErros_Copia>().Memo2->appendPlainText(text);
}

void TFExecute::SpeedButton28Click()
{
    runOperation([this] {
        RecordCopy copy(*mRecords);
        // Checked before the message window is cleared, so a refusal leaves the previous copy's
        // messages in place.
        copy.checkCanCopy(CopySourceKey);
        TFErros_Copia &messages = SharedDialogs::get<TFErros_Copia>();
        // Both memos are emptied so that only this copy's messages are listed.
        messages.Memo1->clear();
        messages.Memo2->clear();
        messages.show();
        const RecordCopy::Messages result = copy.copy(CopySourceKey);
        for (const QString &w : result.warnings)
            AddCopyWarning(w);
        for (const QString &e : result.errors)
            AddCopyError(e);
    });
}

// --- closing --------------------------------------------------------------------

void TFExecute::SpeedButton29Click()
{
    runOperation([this] {
        // The question is asked only when an insert or edit is pending; otherwise the window
        // closes directly.
        if (mSession->operationPending()) {
            int answer = 0;
            {
                const RuntimeDesignerHold hold(dxfDesigner1);
                answer = TFConfirme::ask(QStringLiteral("Confirme o Fechamento do Formulário\n"
                                                        "Dados Pendentes de Confirmação Serão Perdidos..."),
                                         this);
            }
            if (answer == QMessageBox::No)
                return;
            // Asked once: the cancel does not ask again.
            mRecords->cancelConfirmed();
        }
        // The operation is reset to blank before close, so closing does not meet a pending
        // operation.
        mSession->setOperation(QLatin1Char(' '), false);
        close();
    });
}

// --- developer tools -------------------------------------------------------------

void TFExecute::Ativar1Click()
{
    runOperation([this] {
        if (!mShell)
            throw UserError(WindowFactory::missingMessage(QStringLiteral("TFDebug")));
        mShell->open(OpenRequest::forWindow(QStringLiteral("TFDebug"), QStringLiteral("FDebug")));
        // The flag is set only after the debug window opened; a failed open throws and leaves it
        // unchanged.
        mSession->debugActive = true;
    });
}

void TFExecute::Desativar1Click()
{
    // Only the flag is cleared; an open debug window stays open.
    mSession->debugActive = false;
}

void TFExecute::abelas1Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("BANCO_DADOS"));
        const FormModel &model = mSession->model();
        QStringList tables;
        // Each table is listed once and in upper case, however many datasets use it.
        for (int i = 0; i < model.dataSetCount(); ++i) {
            const QString table = model.dataSet(i).table().toUpper();
            if (!tables.contains(table))
                tables << table;
        }
        const QString name = QStringLiteral("FTABELAS");
        QObject *designer = shell().open(OpenRequest::forWindow(QStringLiteral("TFTabelas"), name));
        // An open designer is only shown by the shell: it is restricted too.
        if (!designer)
            designer = shell().FindChildByName(name);
        if (designer)
            QMetaObject::invokeMethod(designer, "restrictTables", Q_ARG(QStringList, tables));
    });
}

void TFExecute::Formulrio1Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("FERRAMENTAS"));
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"));
        // The form designer is told which form is current.
        request.currentObjectCode = mSession->formCode();
        shell().open(request);
    });
}

void TFExecute::showToolList(const QString &caption, const QString &text)
{
    // The text is kept in mLastToolList before the window is shown.
    mLastToolList = text;
    ToolListDialog list(caption, this);
    const RuntimeDesignerHold hold(dxfDesigner1);
    list.showMessage(text);
}

void TFExecute::CamposFormClick()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("FERRAMENTAS"));
        QStringList lines;
        const FormModel &model = mSession->model();
        for (int i = 0; i < model.dataSetCount(); ++i) {
            const Dataset &ds = model.dataSet(i);
            for (const auto &f : ds.fields())
                lines << ds.name() + QLatin1Char('.') + f->name();
        }
        showToolList(QStringLiteral("Campos do Formulário"), lines.join(QLatin1Char('\n')));
    });
}

void TFExecute::ValidaoviaInstruesSQL1Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("FERRAMENTAS"));
        const QList<TValidacao> &rules = mSession->model().validations();
        // The first line is the rule count. Rule 1 on CLIENTES.CODIGO gives "[001]
        // CLIENTES.CODIGO", numbered from 1 and padded to three digits.
        QStringList lines{QString::number(rules.size())};
        for (int i = 0; i < rules.size(); ++i)
            lines << QStringLiteral("[%1] %2.%3").arg(i + 1, 3, 10, QLatin1Char('0')).arg(rules[i].tabela, rules[i].campo);
        showToolList(QStringLiteral("Validação via Instruções SQL"), lines.join(QLatin1Char('\n')));
    });
}

void TFExecute::SpeedButton50Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("BANCO_DADOS"));
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFSQLAux"), {}, OpenRequest::Mode::Detached);
        // The assistant starts with the form's joined SELECT.
        request.sqlText = mSession->model().joinSelect();
        // The assistant may show itself modally inside open().
        const RuntimeDesignerHold hold(dxfDesigner1);
        std::unique_ptr<QObject> assistant(shell().open(request));
        if (assistant)
            QMetaObject::invokeMethod(assistant.get(), "exec");
    });
}

void TFExecute::setIdentityInsert(bool on)
{
    runOperation([this, on] {
        // The switch is stored only after the database right is checked; ImportarXML1Click passes
        // it on.
        requireUserRight(QStringLiteral("BANCO_DADOS"));
        // No statement: SQLite takes explicit keys and the identity columns
        // here are sequence defaults; the snapshot import reads the switch.
        IdentityInsertOn = on;
    });
}

void TFExecute::setSaveSwitch(bool finalSave, bool on)
{
    runOperation([this, finalSave, on] {
        requireUserRight(QStringLiteral("BANCO_DADOS"));
        // True selects the final-save switch and false the integrations switch.
        if (finalSave)
            mSave->finalSaveActive = on;
        else
            mSave->integrationsActive = on;
    });
}

void TFExecute::Filtro1Click()
{
    // Works on the focused grid only and does nothing when no grid has focus.
    if (DataGrid *grid = focusedGrid())
        grid->setFilterBarVisible(!grid->isFilterBarVisible());
}

void TFExecute::Ordenao1Click()
{
    if (DataGrid *grid = focusedGrid())
        grid->setSortByTitle(!grid->sortsByTitle());
}

void TFExecute::FiltrosEspeciais1Click()
{
    // A QPointer, so a grid deleted while the modal dialog is up is seen afterwards.
    const QPointer<DataGrid> grid = focusedGrid();
    Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds)
        return;
    // Created once and reused, but bind empties its rows each time it opens.
    if (!mFiltros)
        mFiltros = new TFFiltros(this);
    mFiltros->bind(ds);
    const RuntimeDesignerHold hold(dxfDesigner1);
    // Cancelled, the dataset keeps the special filter it had.
    if (mFiltros->exec() != QDialog::Accepted)
        return;
    ErrorReporter::guarded([&] {
        // The dataset may have gone with its window while the dialog was up.
        if (!grid || grid->dataset() != ds)
            return;
        // Editing in the grid is finished before the filter layer changes.
        grid->finishEditing();
        // Only the special-filter layer is replaced, with the dialog's conditions turned into a
        // filter for this dataset.
        ds->setFilterLayer(SpecialFilter::kLayer, mFiltros->filter().filterFor(*ds));
    });
}

void TFExecute::LimparFiltrosEspeciais1Click()
{
    DataGrid *grid = focusedGrid();
    Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds)
        return;
    // The dialog's rows are emptied too, if the dialog was ever made.
    if (mFiltros)
        mFiltros->clearFilter();
    ErrorReporter::guarded([&] {
        grid->finishEditing();
        // An empty Filter clears the special layer only.
        ds->setFilterLayer(SpecialFilter::kLayer, Filter());
    });
}

void TFExecute::ComponenteseObjetos1Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("FERRAMENTAS"));
        if (!mComponentes)
            mComponentes = new TFComponentes(this);
        QTreeWidget *tree = mComponentes->TreeView1;
        tree->clear();
        auto *root = new QTreeWidgetItem(tree, {mSession->formCode()});
        // The window's direct children are listed, except the components dialog itself.
        for (QObject *child : children()) {
            if (child != mComponentes)
                mComponentes->AddComponentNode(child, root);
        }
        auto *database = new QTreeWidgetItem(tree, {QStringLiteral("DATABASE")});
        const FormModel &model = mSession->model();
        for (int i = 0; i < model.dataSetCount(); ++i) {
            const Dataset &ds = model.dataSet(i);
            auto *node = new QTreeWidgetItem({ds.name()});
            // Inserting at position 0 lists the datasets, and the fields below them, in reverse
            // order.
            database->insertChild(0, node);
            for (const auto &f : ds.fields()) {
                const QString component = f->definition().componentName;
                // A field's component name is shown when it has one, and the field name otherwise.
                node->insertChild(0, new QTreeWidgetItem({component.isEmpty() ? f->name() : component}));
            }
        }
        root->setExpanded(true);
        database->setExpanded(true);
        mComponentes->show();
        mComponentes->raise();
    });
}

QString TFExecute::chooseFile(bool save, const QString &filter, const QString &suggested)
{
    // A set chooseDataFile hook replaces the dialogs entirely.
    if (chooseDataFile)
        return chooseDataFile(save, filter, suggested);
    const QString folder = UserFiles::folder(mSessionState->installRoot, mSessionState->options.login());
    // The dialogs start in the user's folder, with the suggested name.
    const QString start = QDir(folder).filePath(suggested);
    const RuntimeDesignerHold hold(dxfDesigner1);
    return save ? QFileDialog::getSaveFileName(this, QString(), start, filter)
                : QFileDialog::getOpenFileName(this, QString(), start, filter);
}

void TFExecute::produceFile(const QString &extension, const QString &filter, const QString &suggested,
                            const std::function<void(const QString &path)> &write)
{
    // In web mode no dialog is shown; the write callback receives the browser's target path.
    if (mShell && mShell->isWebMode()) {
        mShell->deliverToBrowser(extension, write, {});
        return;
    }
    const QString path = chooseFile(true, filter, suggested);
    // A cancelled dialog gives an empty path, and nothing is written.
    if (!path.isEmpty())
        write(path);
}

void TFExecute::ExportarContedo1Click()
{
    runOperation([this] {
        // The schema part is dropped, so "dbo.CLIENTES" suggests "CLIENTES.TDB".
        const QString suggested = mSession->model().masterDataSet().table().section(QLatin1Char('.'), -1) +
                                  QStringLiteral(".TDB");
        produceFile(QStringLiteral("tdb"), DataTransport::kFileFilter, suggested,
                    [this](const QString &path) { DataTransport(*mRecords).exportTo(path); });
    });
}

void TFExecute::ImportarContedo1Click()
{
    runOperation([this] {
        const QString path = chooseFile(false, DataTransport::kFileFilter, QString());
        if (path.isEmpty())
            return;
        DataTransport(*mRecords).importFrom(path);
    });
}

const QString TFExecute::kSnapshotFilter = QStringLiteral("XML (*.XML)");

void TFExecute::ExportarparaXML1Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("BANCO_DADOS"));
        const QString table = mSession->model().masterDataSet().table();
        produceFile(QStringLiteral("xml"), kSnapshotFilter, table + QStringLiteral(".XML"), [this, table](const QString &path) {
            TableSnapshot::saveTableSnapshot(mSession->connection(), table, path);
        });
    });
}

void TFExecute::ImportarXML1Click()
{
    runOperation([this] {
        requireUserRight(QStringLiteral("BANCO_DADOS"));
        // The master is read again afterwards: a record being typed would
        // be lost with it.
        if (mSession->operationPending())
            throw UserError(RecordOperations::kNavigationPending);
        Dataset &master = mSession->model().masterDataSet();
        const QString table = master.table();
        const QString path = chooseFile(false, kSnapshotFilter, table + QStringLiteral(".XML"));
        if (path.isEmpty())
            return;
        const TableSnapshotFile file = TableSnapshot::loadFor(table, path);
        QStringList numbered;
        // Key fields of the Identity kind are passed by name to the snapshot import.
        for (const Field *key : master.keyFields()) {
            if (key->kind() == FieldKind::Identity)
                numbered << key->name();
        }
        // IdentityInsertOn is the switch set by setIdentityInsert.
        TableSnapshot::appendTableSnapshot(mSession->connection(), table, file, numbered, IdentityInsertOn);
        // A master filtered by "1=2" shows no rows, so it is not read again.
        if (master.filterText() != QLatin1String("1=2"))
            master.refresh();
    });
}

const QString TFExecute::kImportNeedsOperation =
    QStringLiteral("Acione a Inclusão ou a Alteração do Registro Antes de Importar os Dados...");

void TFExecute::ImportarDadosdoExcel1Click()
{
    runOperation([this] {
        FormModel &model = mSession->model();
        if (!mTabelaDestino)
            mTabelaDestino = new TFTabela_Destino(this);
        QStringList tables;
        for (int i = 0; i < model.dataSetCount(); ++i)
            tables << model.dataSet(i).table();
        mTabelaDestino->setTables(tables);
        const RuntimeDesignerHold hold(dxfDesigner1);
        // Any result other than kChosen ends the import without a message.
        if (mTabelaDestino->exec() != TFTabela_Destino::kChosen)
            return;
        const int chosen = mTabelaDestino->chosenRow();
        // A chosen row outside the dataset list is ignored.
        if (chosen < 0 || chosen >= model.dataSetCount())
            return;
        // The dataset's rules refuse rows outside an insert or edit: an
        // import that could write nothing says so instead of doing nothing.
        if (!mSession->operationPending())
            throw UserError(kImportNeedsOperation);
        // The rows are appended to the dataset as it shows them: a detail
        // is not emptied for the import, since rows waiting for the save
        // (SQLite) would be hidden by a filter switched meanwhile.
        TFImportacao dialog(model.dataSet(chosen), this);
        // The import dialog works on the chosen dataset as it is shown.
        dialog.exec();
    });
}
