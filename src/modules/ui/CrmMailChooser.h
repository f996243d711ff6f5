// The CRM's choice of messages to file under an account: a mailbox (a
// Maildir folder, an mbox file) or .eml files, listed by date, sender and
// subject, where the user selects the messages to import.
//
// The mailbox last opened is kept in the user's settings and opened again
// next time; one that cannot be read is named and the list stays empty, so
// the user can choose another.
#pragma once

#include "modules/MailboxReader.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

class CrmMailChooser : public QDialog
{
    Q_OBJECT

public:
    explicit CrmMailChooser(QWidget *parent = nullptr);

    QLineEdit *EditCaixa = nullptr;
    QTableWidget *GridMensagens = nullptr;
    QPushButton *btnMaildir = nullptr;
    QPushButton *btnMbox = nullptr;
    QPushButton *btnEml = nullptr;
    QPushButton *btnImportar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // The mailbox the user chose last; empty when none.
    static QString lastMailbox();
    // Lists the messages of `path` and remembers it. Throws UserError naming
    // it when it cannot be read (the list is then empty).
    void openMailbox(const QString &path);
    // Lists the messages of the given .eml files.
    void openFiles(const QStringList &files);

    const QList<MailboxMessage> &messages() const { return mMessages; }
    // The messages the user selected, in the list's order.
    QList<MailboxMessage> selectedMessages() const;

private:
    void fill();

    QList<MailboxMessage> mMessages;
};
