// "Objetos do Pacote": the objects a package holds, as "Objeto" and "Tipo
// de Objeto", read-only.
#pragma once

#include <QDialog>

class QTableWidget;

class TFTRPObjetos : public QDialog
{
    Q_OBJECT

public:
    explicit TFTRPObjetos(QWidget *parent = nullptr);

    // Each line: object, type.
    void setObjects(const QList<std::pair<QString, QString>> &objects);

    QTableWidget *DBGrid1 = nullptr;
};
