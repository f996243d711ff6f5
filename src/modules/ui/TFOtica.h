// The optical order dialog ("Oculos"): one order line of an optician's
// sale, a frame, two lenses with their prescriptions, a treatment and a
// colouring, the frame's measures and the doctor, priced from the
// company's price table and checked before it is handed back. The
// arithmetic and the checks are OpticsCalc's; this window reads the price
// rows and keeps the editors in step with the order.
//
// Promises:
// - Every opening (start) reloads all editors from the line's fields and
//   prices the products and services again at the current prices.
// - A field acts when it is left only if its text changed since it got the
//   focus; every number is read the pt_BR way and kept exact.
// - The price, doctor and description lookups bind their values; a code
//   that is not found shows no description and price 0.
// - A refused "Confirmar" keeps everything typed; OpticsResult is 1 only
//   after a confirmation the checks accepted, else 2.
#pragma once

#include "common/db/SqlParams.h"
#include "modules/OpticsCalc.h"

#include <QDialog>
#include <QHash>
#include <QVariantMap>

#include <functional>
#include <optional>

class Connection;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class SessionState;

class TFOtica : public QDialog
{
    Q_OBJECT

public:
    explicit TFOtica(QWidget *parent = nullptr);

    // Loads the line's `fields` (by upper-case name), prices at `company`
    // (the master's EMPRESA) on `connection` (the form window's own).
    void start(SessionState &session, Connection &connection, const QVariantMap &fields, const QVariant &company);
    // The line's fields as a confirmed order writes them.
    QVariantMap fields() const;
    const OpticsOrder &order() const { return mOrder; }

    void ConfirmarClick();
    void CancelarClick();

    int OpticsResult = 2;
    qint64 OpticsDoctor = 0;

    // Item codes with their descriptions.
    QLineEdit *ArmacaoCodigo = nullptr;
    QLabel *ArmacaoDescricao = nullptr;
    QLineEdit *LenteDireitaCodigo = nullptr;
    QLabel *LenteDireitaDescricao = nullptr;
    QLineEdit *LenteEsquerdaCodigo = nullptr;
    QLabel *LenteEsquerdaDescricao = nullptr;
    QLineEdit *TratamentoCodigo = nullptr;
    QLabel *TratamentoDescricao = nullptr;
    QLineEdit *ColoracaoCodigo = nullptr;
    QLabel *ColoracaoDescricao = nullptr;
    QLineEdit *CRM = nullptr;
    QLineEdit *UF = nullptr;
    QLabel *NomeMedico = nullptr;
    QLineEdit *Observacao1 = nullptr;
    QLineEdit *Observacao2 = nullptr;
    QButtonGroup *TipoArmacao = nullptr;
    QPushButton *btnConfirmar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // A number editor by the order line's field name ("ARMACAO_DESCONTO",
    // "LENTE_LD_LONGE_EIXO", "PONTE", "D_FINAL", ...); the "%" of a triad
    // is its prefix + "_PERCENTUAL" ("TRATAMENTO_PERCENTUAL").
    QLineEdit *numberEditor(const QString &name) const { return mNumbers.value(name).edit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct NumberEditor
    {
        QLineEdit *edit = nullptr;
        QString format;
        std::function<Decimal &(OpticsOrder &)> value;
        // The figure last formatted and its text: most figures of an
        // opening are the last one's.
        std::optional<Decimal> formatted;
        QString text;
    };

    QLineEdit *addNumber(const QString &name, const QString &format, std::function<Decimal &(OpticsOrder &)> value,
                         bool readOnly = false);
    // The code's editor and its "..." in one box, which is returned.
    QWidget *addCode(QLineEdit *&code, QLabel *&description, const std::function<void()> &pick);
    void whenLeft(QLineEdit *edit, std::function<void()> action);

    void readEditors();
    void showOrder();
    void priceAll();
    // The first row of a price or doctor read; none when nothing matches.
    std::optional<QVariantList> lookup(const QString &sql, const SqlParams &params);
    SqlParams productParams(const QString &code) const;
    static SqlParams serviceParams(const QString &code);
    SqlParams doctorParams() const;
    std::optional<OpticsProductPrice> productPrice(const QString &code, QString &description);
    void priceFrame();
    void priceLens(bool right);
    void priceService(bool treatment);
    void findDoctor();
    // A code picked in the record finder of `table`, then priced.
    void pickCode(QLineEdit *code, const QString &table, const std::function<void()> &price);
    void pickProduct(QLineEdit *code);
    void pickService(QLineEdit *code);
    void pickDoctor();

    SessionState *mSession = nullptr;
    Connection *mConnection = nullptr;
    QVariant mCompany;
    OpticsOrder mOrder;
    QHash<QString, NumberEditor> mNumbers;
    QHash<QLineEdit *, std::function<void()>> mActions;
    QHash<QLineEdit *, QString> mEntry;
    // While the opening prices everything: the reads still to come, in
    // order, the next one sent to the server ahead of its turn.
    struct Read
    {
        const QString *sql;
        SqlParams params;
    };
    QList<Read> mComing;
};
