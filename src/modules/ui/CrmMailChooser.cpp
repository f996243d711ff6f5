/*
 * A dialog that lists the messages of a chosen mailbox or set of .eml files in GridMensagens and
 * returns the ones selected. Each browse button passes the picked path to openMailbox() or
 * openFiles(), which replace mMessages through MailboxReader and rebuild the grid with fill().
 * fill() tags each item with its message's index, so selectedMessages() can map the selection back
 * to mMessages. Only openMailbox() records the path in the user's settings, where lastMailbox()
 * reads it.
 */
#include "modules/ui/CrmMailChooser.h"

#include "dialogs/ErrorReporter.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Settings key holding the last mailbox path opened with openMailbox().
const QString kChooserSettingsKey = QStringLiteral("TFCRM/CaixaDeCorreio");
// Item data role carrying the row's index into mMessages.
constexpr int kChooserIndexRole = Qt::UserRole + 1;

} // namespace

CrmMailChooser::CrmMailChooser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FCRM_Emails"));
    setWindowTitle(QStringLiteral("Importar E-Mails"));
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Caixa de Correio")));
    EditCaixa = new QLineEdit;
    EditCaixa->setReadOnly(true);
    top->addWidget(EditCaixa, 1);
    const auto button = [](QBoxLayout *row, const QString &caption) {
        auto *b = new QPushButton(caption);
        // Off, so Enter in the dialog does not press whichever of these buttons has focus.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    btnMaildir = button(top, QStringLiteral("Pasta Maildir..."));
    btnMbox = button(top, QStringLiteral("Arquivo mbox..."));
    btnEml = button(top, QStringLiteral("Arquivos .eml..."));
    layout->addLayout(top);

    GridMensagens = new QTableWidget(0, 3);
    GridMensagens->setObjectName(QStringLiteral("GridMensagens"));
    GridMensagens->setHorizontalHeaderLabels(
        {QStringLiteral("Data"), QStringLiteral("De"), QStringLiteral("Assunto")});
    GridMensagens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMensagens->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMensagens->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridMensagens->verticalHeader()->hide();
    GridMensagens->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(GridMensagens, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    btnImportar = button(bottom, QStringLiteral("Importar"));
    btnCancelar = button(bottom, QStringLiteral("Cancelar"));
    layout->addLayout(bottom);

    connect(btnMaildir, &QPushButton::clicked, this, [this] {
        // The chooser opens at the mailbox shown. A cancelled chooser returns an empty path and
        // leaves the current list untouched.
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Pasta Maildir"), EditCaixa->text());
        if (!dir.isEmpty())
            ErrorReporter::guarded([this, &dir] { openMailbox(dir); });
    });
    connect(btnMbox, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Arquivo mbox"), EditCaixa->text());
        if (!file.isEmpty())
            ErrorReporter::guarded([this, &file] { openMailbox(file); });
    });
    connect(btnEml, &QPushButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Mensagens"), QString(),
                                                                QStringLiteral("Mensagens (*.eml);;Todos (*)"));
        if (!files.isEmpty())
            ErrorReporter::guarded([this, &files] { openFiles(files); });
    });
    connect(btnImportar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

QString CrmMailChooser::lastMailbox() { return QSettings().value(kChooserSettingsKey).toString(); }

void CrmMailChooser::openMailbox(const QString &path)
{
    EditCaixa->setText(path);
    // The list is emptied and shown before reading, so when MailboxReader::read throws, the grid
    // stays empty instead of showing the previous mailbox.
    mMessages.clear();
    fill();
    mMessages = MailboxReader::read(path);
    // Stored only after a read that succeeds: a throw above skips this line, so an unreadable path
    // is not remembered.
    QSettings().setValue(kChooserSettingsKey, path);
    fill();
}

void CrmMailChooser::openFiles(const QStringList &files)
{
    // One file shows its path; three files show "3 mensagens".
    EditCaixa->setText(files.size() == 1 ? files.first() : QStringLiteral("%1 mensagens").arg(files.size()));
    mMessages.clear();
    fill();
    mMessages = MailboxReader::readFiles(files);
    fill();
}

void CrmMailChooser::fill()
{
    // Sorting is switched off while filling, since a sorted table would move rows as their items
    // are set.
    GridMensagens->setSortingEnabled(false);
    GridMensagens->clearContents();
    GridMensagens->setRowCount(int(mMessages.size()));
    for (int r = 0; r < mMessages.size(); ++r) {
        const MailboxMessage &m = mMessages.at(r);
        const QString date = m.mail.data.isValid() ? m.mail.data.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
        // A message that could not be read shows its name and error in the subject column.
        const QStringList cells{date, m.mail.de, m.isValid() ? m.mail.assunto : m.name() + QStringLiteral(": ") + m.error};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Each cell of the row carries the message's index, which stays correct whatever order
            // the grid shows.
            item->setData(kChooserIndexRole, r);
            GridMensagens->setItem(r, c, item);
        }
    }
    GridMensagens->resizeColumnToContents(0);
}

QList<MailboxMessage> CrmMailChooser::selectedMessages() const
{
    QList<int> rows;
    for (const QModelIndex &i : GridMensagens->selectionModel()->selectedRows())
        rows << i.row();
    // The row numbers are sorted so the messages come back top to bottom, as the grid shows them.
    std::sort(rows.begin(), rows.end());
    QList<MailboxMessage> out;
    for (int r : std::as_const(rows))
        out << mMessages.at(GridMensagens->item(r, 0)->data(kChooserIndexRole).toInt());
    return out;
}
