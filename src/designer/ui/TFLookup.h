// "Lookup": chooses the lookup table of one field of the definition map.
// The tables offered are the dictionary's alone; confirm sets the field's
// LOOKUP and TIPO_LOOKUP := 1 (a plain write) and closes.
#pragma once

#include "designer/MapRuleStore.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;
class QTableWidget;
class QToolButton;

class TFLookup final : public QWidget
{
    Q_OBJECT

public:
    // `confirmed` gets the field that took the table.
    TFLookup(MapRuleStore store, QString table, const QString &field, std::function<void(const QString &)> confirmed,
             QWidget *parent = nullptr);

    void confirm();

    QTableWidget *Fields = nullptr;
    QLineEdit *EdtCampo = nullptr;
    QListWidget *Tables = nullptr;
    QLineEdit *EdtTabela = nullptr;
    QToolButton *BtnConfirmar = nullptr;
    QToolButton *BtnSair = nullptr;
    QToolButton *BtnMaximizar = nullptr;
    QToolButton *BtnMinimizar = nullptr;

private:
    void listTables(const QStringList &names);

    MapRuleStore mStore;
    QString mTable;
    std::function<void(const QString &)> mConfirmed;
};
