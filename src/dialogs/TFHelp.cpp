/*
 * Shows help pages in a frameless, always-on-top dialog that maximises itself each time it is
 * shown, with a button that prints the page and one that closes the dialog.
 */
#include "dialogs/TFHelp.h"

#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TFHelp::TFHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FHelp"));
    setWindowTitle(QStringLiteral("Help On-Line"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    btnImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    row->addWidget(btnImprimir);
    row->addWidget(btnSair);
    row->addStretch();
    layout->addLayout(row);
    // QTextBrowser runs no scripts: the help shows only what its page holds.
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Links to outside addresses go to the desktop's handler instead of replacing the help page.
    WebBrowser1->setOpenExternalLinks(true);
    layout->addWidget(WebBrowser1, 1);
    connect(btnImprimir, &QPushButton::clicked, this, &TFHelp::print);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
}

void TFHelp::print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Prints only when the user accepts the print dialog, and prints the whole document, not just
    // the part scrolled into view.
    if (dialog.exec() == QDialog::Accepted)
        WebBrowser1->document()->print(&printer);
}

void TFHelp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window is maximised on every show, not once in the constructor, so a dialog the user
    // restored comes back maximised the next time.
    setWindowState(windowState() | Qt::WindowMaximized);
    move(1, 1);
}
