// "Consulta CNPJ na Receita Federal": a company's registration read from
// the revenue service's public CNPJ page, for the user to see. A shared
// dialog, made on first use and kept; it hands nothing back.
//
// Promises:
// - Every showing, "Gerar Nova Imagem" and every query load a new request
//   page and anti-robot image, in a new HTTP session.
// - Requests run off the window's thread while the dialog waits on them,
//   so the window repaints; closing the dialog ends a transfer at once.
// - A failed page or image shows "Erro " + the reason; a failed query
//   shows "Erro Lendo os Dados do Site da Receita Federal..." and leaves
//   the twelve editors empty, never filled from another page.
#pragma once

#include "engine/revenue/HttpSession.h"

#include <QDialog>
#include <QImage>

#include <atomic>
#include <memory>
#include <functional>

class InstallationSettings;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFLer_Receita : public QDialog
{
    Q_OBJECT

public:
    explicit TFLer_Receita(QWidget *parent = nullptr);

    // Where the pages are and how long a request may take.
    void setSettings(const InstallationSettings &settings);

    QLineEdit *EdtCNPJ = nullptr;
    QLabel *Image1 = nullptr;
    QLineEdit *EdtCaptcha = nullptr;
    QPushButton *BtnConsultar = nullptr;
    QPushButton *BtnNovaImagem = nullptr;
    QPushButton *BtnRetornar = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    // The twelve answer editors, in the order of CnpjRevenueLookup::labels().
    QList<QLineEdit *> Answers;

    const QImage &captchaImage() const { return mImage; }

    // Loads the request page and its image (LoadRevenueQueryPage).
    void loadRequestPage();
    // Posts the query and shows its answer, then loads a new page.
    void consult();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // Runs `request` on a worker thread while this thread keeps painting.
    void waitFor(const std::function<void()> &request);

    QString mHost;
    HttpSession::Options mOptions;
    std::unique_ptr<HttpSession> mHttp;
    QString mViewstate;
    QImage mImage;
    std::atomic<bool> mClosing{false};
    bool mBusy = false;
};
