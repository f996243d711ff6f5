// The form window: one business window built from its dictionary
// definition, over a FormSession (records, connection, mode) and the
// FormLayoutPlan of its controls.
//
// Promises:
// - create() returns a complete window or throws; a failure leaves no
//   window, no open execution row and no open connection behind.
// - Every generated control has the name the plan gives it, so stored
//   properties and form scripts find it.
// - Closing is refused, with the window left as it was, while an operation
//   is pending; otherwise the window rolls back what it left open, stamps
//   its execution row and frees its sub-detail windows before it goes.
#pragma once

#include "engine/form/FormLayoutPlan.h"
#include "engine/form/FormSession.h"
#include "engine/form/RecordCommands.h"
#include "engine/records/FormCommands.h"
#include "engine/records/RecordDocuments.h"
#include "engine/records/RecordOperations.h"
#include "engine/records/SavePipeline.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class Connection;
class DataGrid;
class EdiWindowServices;
class TFEDI_Transf;
class CentralReplicator;
class FinalSave;
class BankSlips;
class FormScriptBinding;
class FormInputHandler;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTabWidget;
class RecordBinder;
class RuntimeDesigner;
class TFSubDetail;
class TFFiltros;
class TFComponentes;
class TFTabela_Destino;
class QToolBar;
class QToolButton;
class WindowPrompts;
class WindowShell;

class TFExecute : public QWidget
{
    Q_OBJECT

public:
    // Builds the window; throws UserError (or DatabaseError) when the form
    // cannot be opened. The caller owns the window.
    static TFExecute *create(SessionState &session, const OpenRequest &opening, QWidget *parent = nullptr);
    ~TFExecute() override;

    FormSession &session() const { return *mSession; }
    // The record operations and the save the toolbar runs; other modules
    // press them in code through the same objects (they throw), while the
    // button handlers below report what they throw.
    RecordOperations &records() const { return *mRecords; }
    SavePipeline &savePipeline() const { return *mSave; }
    // The window's functions and auxiliary queries.
    FormCommands &commands() const { return *mCommands; }
    // The shell the window opens others through (the factory's creator
    // sets it); its field rules and commands use it too.
    void setShell(WindowShell *shell);

    // Function n (Ctrl+F<n>, its menu entry and its button) and auxiliary
    // query n (Shift+F<n>, likewise); failures are reported.
    void FuncaoClick(int n);
    void AuxiliarClick(int n);
    // Marks the window as opened by another one (CalledExternally 'S') and
    // starts its insert, or its edit; a refusal is reported by this window.
    Q_INVOKABLE void startExternalOperation(bool edit);

    // The toolbar's handlers: insert, edit, delete, cancel, save and
    // first, prior, next, last.
    void SpeedButton1Click();
    void SpeedButton8Click();
    void SpeedButton2Click();
    void SpeedButton17Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    // The record's documents: preview, print (also the menu's "Imprimir"),
    // e-mail and attached documents.
    void SpeedButton16Click();
    void SpeedButton13Click();
    void Imprimir1Click() { SpeedButton13Click(); }
    void SpeedButton19Click();
    void SpeedButton18Click();
    // EDI: "Recebe Arquivo de EDI" and "Gera Arquivo Magnético de EDI"
    // (also the menu's "EDI de Importação" and "EDI de Exportação"); what
    // they throw is reported.
    void SpeedButton20Click();
    void SpeedButton22Click();
    void EDIdeImportao1Click() { SpeedButton20Click(); }
    void EDIdeExportao1Click() { SpeedButton22Click(); }
    // What those buttons run (they throw; the agent presses them here), and
    // the transfer window they show, made on first use and kept.
    EdiWindowServices &edi() const { return *mEdi; }
    TFEDI_Transf *EDITransf();
    // What those buttons run; its services are replaceable (tests answer
    // the recipient and keep files from the desktop).
    RecordDocuments &recordDocuments() const { return *mDocuments; }
    // The window's bank slips: loaded by the final save, printed by the
    // preview, written to the remittance by the EDI export, a return file
    // read by the EDI receive.
    BankSlips &bankSlips() const { return *mBankSlips; }
    const FormLayoutPlan &plan() const { return mPlan; }

    // --- the tools of the toolbar and of the tools menu ---
    // "Ferramentas, funções, especiais e atalhos do formulário": the tools
    // menu, 15 pixels right of and below the button's corner.
    void SpeedButton12Click();
    // The record finder (Ctrl+L) on the master table.
    void SpeedButton11Click();
    // "Localizar": the locate box "Registro..." gets the focus.
    void Localizar1Click();
    // The change log of the record.
    void SpeedButton24Click();
    // "Fechar o formulário" (both buttons): one question while an
    // operation is pending, then the cancel and the close.
    void SpeedButton29Click();
    void SpeedButton14Click() { SpeedButton29Click(); }
    // "Help On-Line".
    void SpeedButton9Click();
    // The accounting entries of the record in the query CONTABILIZACAO.
    void SpeedButton30Click();
    // The synchronisation with the central server; also the last step of
    // the window's construction.
    void SpeedButton31Click();
    // Record copy: "Fixa o registro de origem para copiar os dados" and
    // "Copia os dados do registro marcado ...".
    void SpeedButton10Click();
    void SpeedButton28Click();
    void AddCopyWarning(const QString &text);
    void AddCopyError(const QString &text);
    void LocalizarEAN1Click();
    // The grid bars: the search bar of the grid with the focus (the grid
    // menu's "Localizador") or of the navigator's own grid.
    void Localizador1Click();
    void NavigatorSearchClick(DataGrid *grid);
    // The focused grid's filter bar ("Filtro") and sorting by a click on a
    // title ("Ordenação"), each switched on and off.
    void Filtro1Click();
    void Ordenao1Click();
    // The focused grid's special filters: built in TFFiltros and kept as
    // their own part of its dataset's filter; "Limpar Filtros Especiais"
    // removes that part alone.
    void FiltrosEspeciais1Click();
    void LimparFiltrosEspeciais1Click();
    TFFiltros *Filtros() const { return mFiltros; }
    // "Exportar Conteúdo" / "Importar Conteúdo": the window's data in a
    // transport file (DataTransport); the import starts an insert the
    // user saves. In web mode the export goes to the browser.
    void ExportarContedo1Click();
    void ImportarContedo1Click();
    // "Exportar Dados para XML" / "Importar Dados do XML": every row of the
    // master table in a snapshot file (TableSnapshotFile). The import
    // appends the file's rows to the table at once, keys included while
    // IdentityInsertOn, all or none, outside any operation of the window.
    void ExportarparaXML1Click();
    void ImportarXML1Click();
    static const QString kSnapshotFilter;
    // The file the transport and snapshot entries write (save) or read;
    // empty: none. A file dialog unless replaced.
    std::function<QString(bool save, const QString &filter, const QString &suggested)> chooseDataFile;
    // "Importação de Dados de Outras Fontes": a dataset chosen in
    // TFTabela_Destino, then another program's file imported into it
    // (TFImportacao) inside the operation the user has open.
    void ImportarDadosdoExcel1Click();
    static const QString kImportNeedsOperation;
    TFTabela_Destino *TabelaDestino() const { return mTabelaDestino; }
    // "Componentes e Objetos ": the window's component tree.
    void ComponenteseObjetos1Click();
    TFComponentes *Componentes() const { return mComponentes; }
    void Gantt1Click();
    void ConsultarIntegraes1Click();
    // Developer tools.
    void Ativar1Click();
    void Desativar1Click();
    void abelas1Click();
    void Formulrio1Click();
    void CamposFormClick();
    void ValidaoviaInstruesSQL1Click();
    void SpeedButton50Click();
    void setIdentityInsert(bool on);
    // "Gravação Final" (finalSave) or "Integrações" of the save, on or off.
    void setSaveSwitch(bool finalSave, bool on);
    // The locate box.
    QLineEdit *Edit1 = nullptr;
    // 'S' / 'N': the integration engine's debug of this window's saves.
    QString IntegrationDebug = QStringLiteral("N");
    // The snapshot import writes the keys too.
    bool IdentityInsertOn = false;
    // The copy source; empty: none fixed.
    QString CopySourceKey;
    // The lines of the last field or rule list shown (its list window).
    QString lastToolList() const { return mLastToolList; }

    // "Ficha n" of the popup menu: the n-th tab, when there is one.
    void SelectFicha(int n);
    // The master filtered to record `key`, its details following; called by
    // name (a query window drilling into this one reaches it through the
    // window shell, not this class).
    Q_INVOKABLE void filterToRecord(qint64 key) { mSession->filterToRecord(key); }
    // Opened by another window on its behalf (the projects window): the
    // record saved is announced to it (CalledExternally 'S', recordSaved),
    // and insert, or edit with `edit`, is pressed as the user would. Called
    // by name, as filterToRecord.
    Q_INVOKABLE void startForCaller(bool edit);
    void PageControlChange();
    // Every generated control by its name.
    QWidget *control(const QString &name) const { return mControls.value(name); }
    DataGrid *grid(const QString &name) const;
    // The keys and clicks of the generated controls, and the field rules' host.
    FormInputHandler *input() const { return mInput; }

    // Fixed components other parts of the window use by these names.
    QWidget *Panel3 = nullptr;  // full toolbar (browse)
    QWidget *Panel9 = nullptr;  // reduced toolbar (link)
    QWidget *Panel13 = nullptr; // print bar (view)
    QWidget *Panel22 = nullptr; // function and auxiliary buttons
    QWidget *Panel24 = nullptr; // "SPID:" status
    QPlainTextEdit *Help = nullptr;
    QListWidget *ListBox1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    // The grid menu, popped over a grid.
    QMenu *PopupMenu3 = nullptr;
    QMenu *Funes1 = nullptr;
    QMenu *CAuxiliares = nullptr;
    // "Auto-Preenchimento" (Ctrl+X) on the focused grid or field editor.
    QAction *AutoPreenchimento1 = nullptr;
    QScrollArea *ScrollMaster = nullptr;
    QSplitter *MasterSplitter = nullptr;
    QTabWidget *PageControl = nullptr;
    QList<QWidget *> Fichas;
    QList<QPointer<TFSubDetail>> SubDetailForms;
    QWidget *FirstEditableEdit = nullptr;
    // Moves and sizes the generated controls in design mode.
    RuntimeDesigner *dxfDesigner1 = nullptr;

    // The record commands of the toolbar, which the form script's
    // EditButton presses; the toolbar fills them.
    RecordCommands &recordCommands() { return mRecordCommands; }
    // The window's script context; null when the script was not run.
    FormScriptBinding *scriptBinding() const { return mScript.get(); }
    // Calls the script's procedure of this name (without arguments) when it
    // declares one, as the record locator does with "AfterLocate"; false
    // when it does not. Throws ScriptError when the procedure fails.
    bool callScriptProcedure(const QString &name);
    // The session's dictionary, where stored properties are kept.
    Connection *dictionary() const { return mDictionary; }
    // Design mode: the designer moves and sizes the controls and the
    // "Propriedades" tool window edits this window's controls.
    void setDesignMode(bool on);
    // Desenvolvimento > "Desenvolvimento" > "Ativar" (FERRAMENTAS, else
    // "Acesso Restrito...") and "Desativar".
    void Sim1Click();
    void No1Click();
    // The tools menu's "Desenvolvimento" entry.
    QMenu *Desenvolvimento1 = nullptr;
    // Shows the hint of the control entered last.
    QLabel *Label_Hint = nullptr;
    // The toolbar's buttons by their names (SpeedButton1, ...); the compact
    // panel's save and delete are SpeedButton15 and SpeedButton27.
    QToolButton *toolButton(const QString &name) const;

Q_SIGNALS:
    // Function n / auxiliary query n was asked for (button, menu or key).
    void functionRequested(int n);
    void auxiliaryRequested(int n);
    // A lookup or file button of a record view was pressed.
    void lookupButtonClicked(const QString &buttonName);
    // A window called by another (CalledExternally 'S') saved its record:
    // whoever shows lists of that form (the caller's dataset, the CRM) reads
    // them again. `masterText` is the master's third field as saved.
    void recordSaved(const QString &formCode, const QString &key, const QString &masterText);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TFExecute(SessionState &session, std::unique_ptr<FormSession> formSession, bool upperCaseInput, QWidget *parent);
    void buildBars();
    void buildToolbar();
    void buildDocumentServices();
    void runOperation(const std::function<void()> &operation);
    void buildCommands();
    void buildCommandServices();
    void buildToolButtons();
    // Opens a window of another part by class name; its failure is reported.
    void openThroughFactory(const QString &className);
    WindowShell &shell() const;
    void requireUserRight(const QString &right) const;
    void Edit1KeyPress();
    void showToolList(const QString &caption, const QString &text);
    // The file a data tool writes (save) or reads: chooseDataFile or a
    // file dialog in the user's folder; empty: none.
    QString chooseFile(bool save, const QString &filter, const QString &suggested);
    // A file the window produced: written to `path` on the desktop, handed
    // to the browser in web mode (the name asked there).
    void produceFile(const QString &extension, const QString &filter, const QString &suggested,
                     const std::function<void(const QString &path)> &write);
    // The grid holding the focus (or an editor inside it); nullptr: none.
    DataGrid *focusedGrid() const;
    void buildViews();
    QWidget *buildView(const PlannedView &view, QWidget *container);
    void buildRecordView(const PlannedView &view, QWidget *content);
    void buildGrid(const PlannedView &view, DataGrid *grid);
    // The navigator bar over a detail's grid (or record view, grid null).
    void buildNavigator(QToolBar *bar, const PlannedView &view, DataGrid *grid);
    void applyMode();
    Dataset *datasetOf(int viewOrdem) const;
    // Stored properties of every generated control, read in one statement.
    void ApplyStoredProperties();
    void GeneratedLabelClick(QWidget *control);
    void GeneratedControlExit(QWidget *control);
    // The final save, the robot call and what the save undoes outside the
    // window's transaction (TFExecuteSave.cpp).
    void buildSaveServices();

    std::unique_ptr<FormSession> mSession;
    // After the session, so that they go before it.
    std::unique_ptr<WindowPrompts> mPrompts;
    std::unique_ptr<RecordOperations> mRecords;
    std::unique_ptr<SavePipeline> mSave;
    std::unique_ptr<FinalSave> mFinalSave;
    std::unique_ptr<BankSlips> mBankSlips;
    std::unique_ptr<CentralReplicator> mReplicator;
    std::unique_ptr<RecordDocuments> mDocuments;
    std::unique_ptr<FormCommands> mCommands;
    std::unique_ptr<EdiWindowServices> mEdi;
    QPointer<TFEDI_Transf> mEdiTransf;
    FormLayoutPlan mPlan;
    QHash<QString, QWidget *> mControls;
    QList<RecordBinder *> mBinders;
    // The view (ORDEM) of each data-aware control of a record view.
    QHash<const QWidget *, int> mControlView;
    QList<QAction *> mFichaActions;
    FormInputHandler *mInput = nullptr;
    bool mClosed = false;
    Connection *mDictionary = nullptr;
    RecordCommands mRecordCommands;
    std::unique_ptr<FormScriptBinding> mScript;
    SessionState *mSessionState = nullptr;
    // The edit coloured on entry and the palette it had before.
    QPointer<QWidget> mEntered;
    QPalette mEnteredPalette;
    WindowShell *mShell = nullptr;
    QString mLastToolList;
    // Created on first use, kept with the window.
    TFFiltros *mFiltros = nullptr;
    TFComponentes *mComponentes = nullptr;
    TFTabela_Destino *mTabelaDestino = nullptr;
};
