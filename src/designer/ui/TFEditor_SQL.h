// "SQL": one rule text of the definition map in a code editor. Confirm
// writes the text into the mode's column alone and closes; a write the
// server refuses leaves the window open with the text.
#pragma once

#include "designer/DefinitionMap.h"

#include <QSize>
#include "designer/MapRuleStore.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QToolButton;
class SqlEditor;

class TFEditor_SQL final : public QWidget
{
    Q_OBJECT

public:
    // Reads the rule; throws UserError when its row is gone.
    TFEditor_SQL(MapRuleStore store, MapTarget target, std::function<QSize()> childSize, QWidget *parent = nullptr);

    const MapTarget &target() const { return mTarget; }
    // "CR", "CV", "CC", "TG", "TV", "TR" or "IN".
    const QString &mode() const { return mTarget.mode; }

    void confirm();

    SqlEditor *Memo = nullptr;
    QToolButton *BtnConfirmar = nullptr;
    QToolButton *BtnSair = nullptr;
    QToolButton *BtnMaximizar = nullptr;
    QToolButton *BtnMinimizar = nullptr;
    // The integration's type and complement, shown for "IN" alone.
    QComboBox *ComboTipo = nullptr;
    QLineEdit *EdtComplemento = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    MapRuleStore mStore;
    MapTarget mTarget;
    std::function<QSize()> mChildSize;
};
