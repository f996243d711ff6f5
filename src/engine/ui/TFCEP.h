// "Consulta de CEP": a postal code found by city and street in the data
// database's table CEP. Two shared dialogs, made on first use and kept:
// TFCEP hands back the chosen code (CepResult), TFCEP_Novo the chosen
// row's key (CepRecordResult), each empty when nothing was chosen.
//
// Promises:
// - Every showing starts empty, on the city editor.
// - Both texts are searched as "contains", upper-cased on both sides
//   (accents included) and bound; "%" and "_" typed are searched as
//   themselves. Empty texts list every row.
// - Any key typed into an editor hides a list shown before, so no list of
//   an older text stays on screen.
#pragma once

#include <QDialog>

class Connection;
class QLineEdit;
class QPushButton;
class QTableWidget;

class PostalCodeSearch : public QDialog
{
    Q_OBJECT

public:
    // The connection searched: the session's data connection.
    void setConnection(Connection *data) { mData = data; }

    QLineEdit *EdtCidade = nullptr;
    QLineEdit *EdtEndereco = nullptr;
    QPushButton *BtnConsultar = nullptr;
    QTableWidget *Grid = nullptr;

    // Runs the search on the two editors and shows the list.
    void search();

protected:
    PostalCodeSearch(bool byRecord, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString mResult;

private:
    void take();
    void closeList();

    const bool mByRecord;
    Connection *mData = nullptr;
};

class TFCEP : public PostalCodeSearch
{
    Q_OBJECT
    Q_PROPERTY(QString CepResult READ cepResult)

public:
    explicit TFCEP(QWidget *parent = nullptr) : PostalCodeSearch(false, parent) {}
    QString cepResult() const { return mResult; }
};

class TFCEP_Novo : public PostalCodeSearch
{
    Q_OBJECT
    Q_PROPERTY(QString CepRecordResult READ cepRecordResult)

public:
    explicit TFCEP_Novo(QWidget *parent = nullptr) : PostalCodeSearch(true, parent) {}
    QString cepRecordResult() const { return mResult; }
};
