// The document store's dialog ("GED"): the documents of one record, added
// from files, opened, photographed and printed.
//
// Made on first use and kept until the program ends, as the shared dialogs
// are; each opening names the record's origin (openFor) and shows the
// dialog modally. Files are written to the user's own folder and reach the
// desktop through the opener (setOpener), the browser in web mode.
#pragma once

#include "modules/DocumentStore.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class WindowShell;
struct OpenRequest;

class TFGED : public QDialog
{
    Q_OBJECT

public:
    explicit TFGED(QWidget *parent = nullptr);

    // How a written file or a web address reaches the desktop; by default
    // the desktop's own handler. Tests record instead.
    using Opener = std::function<void(const QUrl &url)>;
    static void setOpener(Opener opener);
    // Hands `url` to the opener: the module windows' one way to the desktop.
    static void openUrl(const QUrl &url);

    QTableWidget *Grid = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnAdicionar = nullptr;
    QPushButton *btnAbrir = nullptr;
    QPushButton *btnFoto = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *btnImprimirTodos = nullptr;

    qint64 DocumentFormOrigin = 0;
    qint64 DocumentMasterTable = 0;
    qint64 DocumentMasterRecord = 0;
    qint64 DocumentEntity = 0;
    qint64 DocumentAction = 0;

    // Takes the record's origin and entity from the request's named slots
    // ("FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM",
    // "ENTIDADE"; a missing one is 0) and lists its documents. Throws
    // UserError for a slot that is not a number.
    void openFor(const OpenRequest &request, WindowShell &shell);
    // Forgets the list (the dialog keeps nothing of a record between uses).
    void closeList();
    const QList<DocumentEntry> &documents() const { return mDocuments; }
    // The GED of the current row; 0 when there is none.
    qint64 currentDocument() const;

    // The buttons' actions; each throws UserError.
    void addDocument();
    void openDocument();
    void takePhoto();
    void printDocument();
    void printAll();

protected:
    bool event(QEvent *event) override;

private:
    void refresh(qint64 keep);
    void showCurrentNotes();
    // Writes the document into the user's folder; returns its path.
    QString writeDocument(const DocumentEntry &document);
    void printOn(const QString &queue, const DocumentEntry &document);
    std::optional<QString> choosePrinter();
    void hidePrintingInWebMode();
    WindowShell &shell() const;
    const DocumentEntry *entry(qint64 ged) const;

    WindowShell *mShell = nullptr;
    QList<DocumentEntry> mDocuments;
};
