/*
 * Lists the stored documents of one record, chosen by the origin numbers an opening request
 * carries, and lets the user add a file, open, photograph and print them. openFor reads the origin
 * from the request's named slots and keeps the window shell, which every action then reaches
 * through shell(). refresh reads the list into mDocuments and the grid, and the grid's current row
 * drives the notes memo. Files leave through a single opener shared by every instance, which
 * setOpener replaces; in web mode documents go to the browser and the print buttons are hidden.
 */
#include "modules/ui/TFGED.h"

#include "common/Errors.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFImpressoras.h"
#include "modules/DocumentFiles.h"
#include "modules/DocumentPrinter.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A function-local static, so setOpener, openUrl and every dialog's actions share one opener,
// created with the desktop default on first use.
TFGED::Opener &openerSlot()
{
    static TFGED::Opener opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

// A named slot's number; 0 when the opener did not fill it.
qint64 slotNumber(const OpenRequest &request, const QString &name)
{
    // Only the first slot whose name matches, ignoring case, decides; a later slot of the same
    // name is never read. Example: " 12 " gives 12; "12.0" fails the integer parse but is a whole
    // double and gives 12; "12.5" and "abc" throw.
    for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
        if (request.paramName(slot).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString text = request.paramValue(slot).trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double number = text.toDouble(&ok);
        // The round trip through qint64 accepts only whole values.
        if (ok && number == double(qint64(number)))
            return qint64(number);
        throw UserError(QStringLiteral("A Origem do Documento Não é um Número (%1 = \"%2\")...").arg(name, text));
    }
    return 0;
}

} // namespace

TFGED::TFGED(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FGED"));
    setWindowTitle(QStringLiteral("GED"));
    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(0, 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Identificação")});
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->hide();
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Grid, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(80);
    layout->addWidget(Memo1);
    auto *buttons = new QHBoxLayout;
    // Builds each button with its object name and sends its clicks through ErrorReporter::guarded,
    // so a UserError from an action is reported instead of leaving the click handler; autoDefault
    // is off so no button becomes the one Enter presses.
    const auto button = [&](QPushButton *&b, const char *name, const QString &text, void (TFGED::*action)()) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, action] { ErrorReporter::guarded([&] { (this->*action)(); }); });
    };
    button(btnAdicionar, "btnAdicionar", QStringLiteral("Adicionar"), &TFGED::addDocument);
    button(btnAbrir, "btnAbrir", QStringLiteral("Abrir"), &TFGED::openDocument);
    button(btnFoto, "btnFoto", QStringLiteral("Foto"), &TFGED::takePhoto);
    button(btnImprimir, "btnImprimir", QStringLiteral("Imprimir"), &TFGED::printDocument);
    button(btnImprimirTodos, "btnImprimirTodos", QStringLiteral("Imprimir Todos"), &TFGED::printAll);
    layout->addLayout(buttons);
    // The notes follow the current row; refresh blocks this signal while it refills and then calls
    // showCurrentNotes itself.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { showCurrentNotes(); });
    resize(560, 400);
}

void TFGED::setOpener(Opener opener)
{
    openerSlot() = std::move(opener);
}

void TFGED::openUrl(const QUrl &url)
{
    openerSlot()(url);
}

void TFGED::openFor(const OpenRequest &request, WindowShell &shell)
{
    // The previous record's list is dropped first, so a slot that throws below leaves an empty
    // list rather than another record's documents.
    closeList();
    mShell = &shell;
    DocumentFormOrigin = slotNumber(request, QStringLiteral("FORMULARIO_ORIGEM"));
    DocumentMasterTable = slotNumber(request, QStringLiteral("TAB_MASTER_ORIGEM"));
    DocumentMasterRecord = slotNumber(request, QStringLiteral("REG_MASTER_ORIGEM"));
    DocumentEntity = slotNumber(request, QStringLiteral("ENTIDADE"));
    // Each opening starts with action 0; only the origin and the entity come from the request.
    DocumentAction = 0;
    // keep 0 makes the first row current unless some document's GED is 0.
    refresh(0);
}

void TFGED::closeList()
{
    // Without a shell, shell() throws, so every button reports a message until the next openFor.
    mShell = nullptr;
    mDocuments.clear();
    Grid->setRowCount(0);
    Memo1->clear();
}

qint64 TFGED::currentDocument() const
{
    const int row = Grid->currentRow();
    return row >= 0 && row < mDocuments.size() ? mDocuments[row].ged : 0;
}

// Linear search; the pointer points into mDocuments and lasts only until refresh or closeList
// replaces the list.
const DocumentEntry *TFGED::entry(qint64 ged) const
{
    for (const DocumentEntry &d : mDocuments) {
        if (d.ged == ged)
            return &d;
    }
    return nullptr;
}

WindowShell &TFGED::shell() const
{
    if (!mShell)
        throw UserError(QStringLiteral("O GED Não Foi Aberto Sobre um Registro..."));
    return *mShell;
}

void TFGED::refresh(qint64 keep)
{
    // The list is read again from the store for the origin triple each time, never patched in
    // place.
    mDocuments = DocumentStore(*shell().session().dados)
                     .documents({DocumentFormOrigin, DocumentMasterTable, DocumentMasterRecord});
    // Blocks currentCellChanged while the rows are rebuilt, so the notes are shown once, at the
    // end, for the final current row.
    const QSignalBlocker block(Grid);
    Grid->setRowCount(int(mDocuments.size()));
    // The first row by default, -1 (none) on an empty list; a row whose GED equals keep wins, the
    // last one if several match.
    int current = mDocuments.isEmpty() ? -1 : 0;
    for (int i = 0; i < mDocuments.size(); ++i) {
        Grid->setItem(i, 0, new QTableWidgetItem(mDocuments[i].nomeArquivo));
        if (mDocuments[i].ged == keep)
            current = i;
    }
    Grid->setCurrentCell(current, 0);
    showCurrentNotes();
}

void TFGED::showCurrentNotes()
{
    const DocumentEntry *d = entry(currentDocument());
    Memo1->setPlainText(d ? d->observacoes : QString());
}

void TFGED::addDocument()
{
    SessionState &session = shell().session();
    QFileDialog chooser(this, QString(), QString(), QStringLiteral("Todos (*)"));
    chooser.setObjectName(QStringLiteral("OpenDialog1"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    // A cancelled file dialog adds nothing.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().constFirst();
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("Identifique"));
    ask.setWindowTitle(QStringLiteral("Identifique"));
    ask.setLabelText(QStringLiteral("Documento Eletrônico"));
    ask.setTextValue(QString());
    // Cancelling the identification question still adds the document, with an empty
    // identification.
    const QString identification = ask.exec() == QDialog::Accepted ? ask.textValue() : QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não Foi Possível Ler o Arquivo %1: %2...").arg(path, file.errorString()));
    NewDocument d;
    d.origin = {DocumentFormOrigin, DocumentMasterTable, DocumentMasterRecord};
    d.entity = DocumentEntity;
    d.action = DocumentAction;
    d.user = session.user.userId();
    d.identification = identification;
    d.fileName = path;
    d.content = file.readAll();
    // readAll reports no failure itself, so a read error is caught from the file's error state
    // afterwards.
    if (file.error() != QFileDevice::NoError)
        throw UserError(QStringLiteral("Não Foi Possível Ler o Arquivo %1: %2...").arg(path, file.errorString()));
    file.close();
    // add returns the new document's GED, which refresh keeps as the current row.
    refresh(DocumentStore(*session.dados).add(d));
}

QString TFGED::writeDocument(const DocumentEntry &document)
{
    SessionState &session = shell().session();
    const QByteArray content = DocumentStore(*session.dados).content(document.ged);
    return DocumentFiles::write(UserFiles::folder(session.installRoot, session.options.login()),
                                document.nomeArquivo, content);
}

void TFGED::openDocument()
{
    const DocumentEntry *d = entry(currentDocument());
    if (!d)
        return;
    WindowShell &s = shell();
    const QByteArray content = DocumentStore(*s.session().dados).content(d->ged);
    // Content the store takes for a web address is not written to disk: the opener gets the
    // address built from the entry's name.
    if (DocumentStore::isWebAddress(content)) {
        openerSlot()(DocumentFiles::webAddress(d->nomeArquivo));
        return;
    }
    const QString name = DocumentFiles::baseName(d->nomeArquivo);
    // In web mode the shell gets the name's suffix, a writer that puts the content at the target
    // path (throwing UserError on a failed open or a short write), and the base name.
    if (s.isWebMode()) {
        s.deliverToBrowser(
            QFileInfo(name).suffix(),
            [&content](const QString &target) {
                QFile file(target);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
                    throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2...")
                                        .arg(target, file.errorString()));
            },
            name);
        return;
    }
    SessionState &session = s.session();
    const QString path =
        DocumentFiles::write(UserFiles::folder(session.installRoot, session.options.login()), d->nomeArquivo, content);
    // A file written but refused as openable is deleted before the UserError goes on, so it does
    // not stay in the user's folder.
    try {
        DocumentFiles::requireOpenable(path);
    } catch (const UserError &) {
        QFile::remove(path);
        throw;
    }
    openerSlot()(QUrl::fromLocalFile(path));
}

void TFGED::takePhoto()
{
    OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFmWebCam"), {}, OpenRequest::Mode::Detached);
    // The webcam is a dialog kept by its creator, shown modally there.
    shell().open(request);
}

std::optional<QString> TFGED::choosePrinter()
{
    // One shared printer dialog; a cancelled choice or an empty printer name means no printing.
    TFImpressoras &printers = SharedDialogs::get<TFImpressoras>();
    printers.exec();
    if (!printers.PrinterChosen || printers.selectedPrinter().isEmpty())
        return std::nullopt;
    return printers.selectedPrinter();
}

void TFGED::printOn(const QString &queue, const DocumentEntry &document)
{
    // Always the document's own content, written now: never a file an
    // earlier opening left under the same name.
    DocumentPrinter::print(queue, writeDocument(document));
}

void TFGED::printDocument()
{
    const DocumentEntry *d = entry(currentDocument());
    if (!d)
        return;
    // A copy, so what is printed does not depend on mDocuments staying unchanged while the printer
    // dialog's event loop runs.
    const DocumentEntry document = *d;
    if (const std::optional<QString> queue = choosePrinter())
        printOn(*queue, document);
}

void TFGED::printAll()
{
    // With no documents the printer is not even asked for.
    if (mDocuments.isEmpty())
        return;
    const std::optional<QString> queue = choosePrinter();
    if (!queue)
        return;
    const int current = Grid->currentRow();
    // Puts back the row that was current before printing when the function ends, whether every
    // print succeeds or one throws.
    struct Back
    {
        QTableWidget *grid;
        int row;
        ~Back() { grid->setCurrentCell(row, 0); }
    } back{Grid, current};
    // Iterates a copy of the list; each row is made current in turn, which also shows its notes,
    // before it is printed.
    const QList<DocumentEntry> documents = mDocuments;
    for (int i = 0; i < documents.size(); ++i) {
        Grid->setCurrentCell(i, 0);
        printOn(*queue, documents[i]);
    }
}

void TFGED::hidePrintingInWebMode()
{
    // Before openFor there is no shell, and both print buttons stay visible.
    const bool web = mShell && mShell->isWebMode();
    btnImprimir->setVisible(!web);
    btnImprimirTodos->setVisible(!web);
}

bool TFGED::event(QEvent *event)
{
    // Checked on every showing and activation, since the shell, and with it the mode, is set anew
    // at each openFor.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        hidePrintingInWebMode();
    return QDialog::event(event);
}
