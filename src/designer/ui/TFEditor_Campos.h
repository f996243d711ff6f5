// "Editor de Campos": a table's fields as the definition map shows them, an
// in-memory copy. Nothing is written back: the window is a view, and a row
// added with "Inclusão de um novo campo..." lives only in it.
#pragma once

#include "designer/MapRuleStore.h"

#include <QSize>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTableWidget;
class QToolButton;

class TFEditor_Campos final : public QWidget
{
    Q_OBJECT

public:
    // Reads the table; throws UserError when it is gone.
    TFEditor_Campos(MapRuleStore store, const QString &table, std::function<QSize()> childSize,
                    QWidget *parent = nullptr);

    QLineEdit *EdtDescricao = nullptr;
    QLineEdit *EdtTabelaGuia = nullptr;
    QTableWidget *Grid = nullptr;
    QToolButton *BtnIncluir = nullptr;
    QToolButton *BtnSair = nullptr;
    QToolButton *BtnMaximizar = nullptr;
    QToolButton *BtnMinimizar = nullptr;

private:
    std::function<QSize()> mChildSize;
};
