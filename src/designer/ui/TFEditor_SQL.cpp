/*
 * Loads one rule text for the target from the store and shows it in a code editor. For the "IN"
 * mode, it also shows the integration's type, chosen from the store's list, and its complement.
 * Confirm, from the bar's button or Ctrl+G inside the editor, writes the editor's text for the
 * target through the store and closes the window. If the write throws, the error is reported and
 * the window stays. Activation hands the focus back to the editor.
 */
#include "designer/ui/TFEditor_SQL.h"

#include "common/Errors.h"
#include "designer/MapRuleStore.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/MapEditorBar.h"
#include "dialogs/ChildActivation.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TFEditor_SQL::TFEditor_SQL(MapRuleStore store, MapTarget target, std::function<QSize()> childSize, QWidget *parent)
    : QWidget(parent), mStore(store), mTarget(std::move(target)), mChildSize(std::move(childSize))
{
    setObjectName(QStringLiteral("FEditor_SQL"));
    setWindowTitle(QStringLiteral("SQL"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The rule is read before any child widget is made. If its row is gone, the throw leaves the
    // constructor at this point.
    const QString text = mStore.read(mTarget);

    auto *layout = new QVBoxLayout(this);
    const MapEditorBar bar = MapEditorBar::add(this, layout, [this] { confirm(); }, [this] {
        MapEditorBar::frameOf(this)->showNormal();
        DesignerChild::place(this, mChildSize ? mChildSize() : QSize());
    });
    BtnConfirmar = bar.confirm;
    BtnSair = bar.exit;
    BtnMaximizar = bar.maximise;
    BtnMinimizar = bar.minimise;

    if (mTarget.mode == QLatin1String("IN")) {
        auto *form = new QFormLayout;
        ComboTipo = new QComboBox(this);
        ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
        const MapRuleStore::Integration integration = mStore.integration(mTarget);
        // The current item ends up on the last type equal to the stored one. With no match, it
        // stays on the first item added, or on none when the list is empty.
        for (const auto &[type, description] : mStore.integrationTypes()) {
            ComboTipo->addItem(description, type);
            if (type == integration.type)
                ComboTipo->setCurrentIndex(ComboTipo->count() - 1);
        }
        EdtComplemento = new QLineEdit(integration.complement, this);
        EdtComplemento->setObjectName(QStringLiteral("EdtComplemento"));
        form->addRow(QStringLiteral("Integração"), ComboTipo);
        form->addRow(QStringLiteral("Complemento"), EdtComplemento);
        layout->addLayout(form);
    }

    Memo = new SqlEditor(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setPlainText(text);
    // The code editor takes Ctrl+G for itself before the button's shortcut.
    Memo->scintilla()->installEventFilter(this);
    layout->addWidget(Memo, 1);
    DesignerChild::place(this, mChildSize ? mChildSize() : QSize());
}

void TFEditor_SQL::confirm()
{
    // A refused write keeps the window and its text.
    ErrorReporter::guarded([this] {
        mStore.write(mTarget, Memo->toPlainText());
        // The close happens only when write returns normally. A write that throws skips it inside
        // the guard.
        DesignerChild::close(this);
    });
}

bool TFEditor_SQL::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        // The modifiers must be exactly Control. Ctrl+Shift+G, for example, passes on to the
        // editor untouched.
        if (key->key() == Qt::Key_G && key->modifiers() == Qt::ControlModifier) {
            confirm();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TFEditor_SQL::event(QEvent *e)
{
    // Focus moves to the editor only when ChildActivation::isOwn accepts this window and Memo
    // exists. The event reaches QWidget::event either way.
    if (e->type() == QEvent::WindowActivate && ChildActivation::isOwn(this) && Memo)
        Memo->setFocus();
    return QWidget::event(e);
}
