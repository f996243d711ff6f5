#include "app/ui/login/LoginWidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace LoginWidgets {

QLineEdit *addField(QWidget *owner, QFormLayout *form, const char *name, const QString &caption, bool password)
{
    auto *edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    form->addRow(caption, edit);
    return edit;
}

std::pair<QPushButton *, QPushButton *> addConfirmCancel(QWidget *owner, QFormLayout *form)
{
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("Confirmar"), owner);
    ok->setObjectName(QStringLiteral("Confirmar"));
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), owner);
    cancel->setObjectName(QStringLiteral("Cancelar"));
    cancel->setAutoDefault(false);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    form->addRow(row);
    return {ok, cancel};
}

} // namespace LoginWidgets
