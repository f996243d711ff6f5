/*
 * Base dialog with Memo1 filling a vertical layout. Subclasses append their own widgets to mLayout
 * below it.
 */
#include "dialogs/MemoDialog.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

MemoDialog::MemoDialog(const QString &objectName, const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    mLayout = new QVBoxLayout(this);
    Memo1 = readOnlyMemo(QStringLiteral("Memo1"), this);
    mLayout->addWidget(Memo1, 1);
    resize(520, 300);
}

QPlainTextEdit *MemoDialog::readOnlyMemo(const QString &name, QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return memo;
}

void MemoDialog::setText(const QString &text)
{
    Memo1->setPlainText(text);
}

QString MemoDialog::text() const
{
    return Memo1->toPlainText();
}

void MemoDialog::showMessage(const QString &text)
{
    setText(text);
    // exec blocks until the dialog is closed.
    exec();
}

void MemoDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus goes to Memo1 after the base show so keys reach the text. QDialog handles Esc as
    // reject.
    Memo1->setFocus();
}
