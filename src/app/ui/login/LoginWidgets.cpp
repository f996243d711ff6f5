/*
 * Helpers that build login dialog rows: a named line edit with its caption, a right-aligned
 * Confirmar/Cancelar pair, and an event filter that turns Enter into a click on the confirm
 * button. One filter object is shared by the button and the given fields.
 */
#include "app/ui/login/LoginWidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A key-press filter that clicks one button on Return or Enter, from whichever watched widget
// receives the key.
class EnterClicks : public QObject
{
public:
    // Parented to the button, so the filter is deleted together with the button it clicks.
    explicit EnterClicks(QPushButton *button) : QObject(button), mButton(button) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                mButton->click();
                // The key is consumed, so the watched widget does not also act on it, for example
                // a line edit emitting returnPressed.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton *mButton;
};

} // namespace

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
    // Only Cancel is set non-auto-default here; the confirm button keeps whatever default the
    // style gives a button in a dialog.
    cancel->setAutoDefault(false);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    form->addRow(row);
    return {ok, cancel};
}

void confirmOnEnter(QPushButton *confirm, const QList<QWidget *> &fields)
{
    // A single filter serves every field; the fields do not own it, the button does.
    auto *filter = new EnterClicks(confirm);
    confirm->installEventFilter(filter);
    for (QWidget *field : fields)
        field->installEventFilter(filter);
}

} // namespace LoginWidgets
