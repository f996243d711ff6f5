// "Selecione a Embalagem...": the package a bar code's product is sold in,
// chosen when there are two or more. A shared dialog, made on first use
// and kept, without a close button: Enter or Tab closes it, and the row
// under the cursor then is the choice.
//
// Promises:
// - The product itself comes first, with quantity 1, then its packages.
// - The program's key translation is paused while it is up.
#pragma once

#include "common/db/Cursor.h"
#include "engine/rules/FieldRuleHost.h"

#include <QDialog>

class QTableWidget;
class SessionState;

class TFEmbalagem : public QDialog
{
    Q_OBJECT

public:
    explicit TFEmbalagem(QWidget *parent = nullptr);

    // Reads the packages of `barcode` on the session's data.
    void start(SessionState &session, const QVariant &barcode);
    // The row under the cursor: QUANTIDADE_EMBALAGEM, UNIDADE_MEDIDA,
    // COM_DESCONTO; nothing when the list is empty.
    std::optional<PackagingChoice> choice() const;

    QTableWidget *Grid = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    SessionState *mSession = nullptr;
    RowSet mRows;
};
