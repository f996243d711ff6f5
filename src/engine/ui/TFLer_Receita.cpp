/*
 * Looks up a company's registration by CNPJ on the revenue service's pages. loadRequestPage
 * fetches a request page and its anti-robot JPEG in a new HttpSession and keeps the page's
 * viewstate. consult posts the CNPJ, the typed image text and that viewstate, fills the memo and
 * the answer editors, and then loads a fresh page. Both run their transfers through waitFor, which
 * puts the request on a worker thread and spins a local event loop so the window keeps painting.
 * mBusy keeps a second request from starting during a wait, and mClosing, set by done, silences
 * the results of a transfer cut short by closing.
 */
#include "engine/ui/TFLer_Receita.h"

#include "common/Errors.h"
#include "common/install/InstallationSettings.h"
#include "dialogs/ErrorReporter.h"
#include "engine/revenue/CnpjRevenueLookup.h"

#include <QBuffer>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>

TFLer_Receita::TFLer_Receita(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FLer_Receita"));
    setWindowTitle(QStringLiteral("Consulta CNPJ na Receita Federal"));
    // The defaults come from a freshly constructed InstallationSettings; setSettings can replace
    // them later.
    InstallationSettings defaults;
    setSettings(defaults);
    auto *layout = new QVBoxLayout(this);
    auto *query = new QGridLayout;
    EdtCNPJ = new QLineEdit(this);
    EdtCNPJ->setObjectName(QStringLiteral("EdtCNPJ"));
    EdtCNPJ->setInputMask(QStringLiteral("99.999.999/9999-99;_"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumSize(180, 50);
    EdtCaptcha = new QLineEdit(this);
    EdtCaptcha->setObjectName(QStringLiteral("EdtCaptcha"));
    BtnConsultar = new QPushButton(QStringLiteral("Consultar"), this);
    BtnNovaImagem = new QPushButton(QStringLiteral("Gerar Nova Imagem"), this);
    BtnRetornar = new QPushButton(QStringLiteral("Retornar"), this);
    // Turned off so that Enter in an editor does not press one of the buttons.
    for (QPushButton *b : {BtnConsultar, BtnNovaImagem, BtnRetornar})
        b->setAutoDefault(false);
    query->addWidget(new QLabel(QStringLiteral("CNPJ"), this), 0, 0);
    query->addWidget(EdtCNPJ, 0, 1);
    query->addWidget(Image1, 1, 0, 1, 2);
    query->addWidget(EdtCaptcha, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnConsultar);
    buttons->addWidget(BtnNovaImagem);
    buttons->addWidget(BtnRetornar);
    query->addLayout(buttons, 3, 0, 1, 2);
    layout->addLayout(query);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(60);
    layout->addWidget(Memo1);
    auto *answers = new QGridLayout;
    const QStringList &labels = CnpjRevenueLookup::labels();
    for (int i = 0; i < labels.size(); ++i) {
        auto *editor = new QLineEdit(this);
        editor->setObjectName(QStringLiteral("EdtResposta%1").arg(i + 1));
        editor->setReadOnly(true);
        // Two answers per row, each label above its editor. For example, answer i=5 puts its label
        // at row 4, column 1 and its editor at row 5, column 1.
        answers->addWidget(new QLabel(labels[i], this), (i / 2) * 2, i % 2);
        answers->addWidget(editor, (i / 2) * 2 + 1, i % 2);
        Answers << editor;
    }
    layout->addLayout(answers);
    connect(BtnConsultar, &QPushButton::clicked, this, [this] { consult(); });
    connect(BtnNovaImagem, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { loadRequestPage(); }); });
    connect(BtnRetornar, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 520);
}

void TFLer_Receita::setSettings(const InstallationSettings &settings)
{
    mHost = settings.revenueHost;
    mOptions.connectTimeoutSeconds = settings.revenueConnectTimeoutSeconds;
    mOptions.timeoutSeconds = settings.revenueTimeoutSeconds;
}

void TFLer_Receita::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // done set mClosing on the last close; a new showing clears it, along with every field left
    // over from the last query.
    mClosing = false;
    mImage = QImage();
    Image1->clear();
    EdtCaptcha->clear();
    Memo1->clear();
    for (QLineEdit *e : Answers)
        e->clear();
    EdtCaptcha->setFocus();
    // Once the dialog is on screen, so that it paints while the page loads.
    QMetaObject::invokeMethod(
        this, [this] { ErrorReporter::guarded([this] { loadRequestPage(); }); }, Qt::QueuedConnection);
}

void TFLer_Receita::done(int result)
{
    // Set before the abort so that a request failing because of the abort is ignored rather than
    // reported.
    mClosing = true;
    if (mHttp)
        mHttp->abort();
    QDialog::done(result);
}

void TFLer_Receita::waitFor(const std::function<void()> &request)
{
    // The worker captures failure and loop by reference, so it must be joined before they go out
    // of scope.
    std::exception_ptr failure;
    QEventLoop loop;
    mBusy = true;
    std::thread worker([&] {
        try {
            request();
        } catch (...) {
            failure = std::current_exception();
        }
        // The quit is queued to the loop's thread. If it is posted before exec starts, exec still
        // handles it, so a request that fails at once cannot leave the loop running.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // "Retornar" and the window's close stay live: they end the transfer.
    BtnConsultar->setEnabled(false);
    BtnNovaImagem->setEnabled(false);
    loop.exec();
    worker.join();
    mBusy = false;
    BtnConsultar->setEnabled(true);
    BtnNovaImagem->setEnabled(true);
    // The worker's exception is raised again here, on the window's thread, after the buttons are
    // enabled again.
    if (failure)
        std::rethrow_exception(failure);
}

void TFLer_Receita::loadRequestPage()
{
    if (mClosing)
        return;
    // Asked for while a request runs (a showing's load reaching the wait
    // of a query): after it, never beside it on the same session.
    if (mBusy) {
        // Posted back to the event queue again and again until the running request ends.
        QMetaObject::invokeMethod(
            this, [this] { ErrorReporter::guarded([this] { loadRequestPage(); }); }, Qt::QueuedConnection);
        return;
    }
    // Each load starts a new session and forgets the old viewstate and image, so a failed load
    // leaves nothing from an earlier page to post with.
    mHttp = std::make_unique<HttpSession>(mOptions);
    mViewstate.clear();
    mImage = QImage();
    Image1->clear();
    QString page;
    QByteArray picture;
    try {
        waitFor([&] {
            page = mHttp->get(mHost + CnpjRevenueLookup::requestPath()).text();
            const QString image = CnpjRevenueLookup::imageAddress(page, mHost);
            if (image.isEmpty())
                throw UserError(QStringLiteral("imagem anti robô não encontrada na página"));
            picture = mHttp->get(image).body;
        });
    } catch (const UserError &e) {
        // A failure after close comes from the abort and is dropped; any other failure is reported
        // with the prefix 'Erro '.
        if (mClosing)
            return;
        throw UserError(QStringLiteral("Erro ") + e.message());
    }
    QBuffer buffer(&picture);
    // Decoded as JPEG from memory; an image that cannot be decoded is reported with the reader's
    // reason.
    QImageReader reader(&buffer, "JPEG");
    mImage = reader.read();
    if (mImage.isNull())
        throw UserError(QStringLiteral("Erro ") + reader.errorString());
    // The viewstate is kept only once the image has decoded, so a failure at any step leaves it
    // empty.
    mViewstate = CnpjRevenueLookup::viewstate(page);
    Image1->setPixmap(QPixmap::fromImage(mImage));
}

void TFLer_Receita::consult()
{
    if (mBusy)
        return;
    Memo1->clear();
    // A session is made here if none exists yet.
    if (!mHttp)
        mHttp = std::make_unique<HttpSession>(mOptions);
    const QByteArray body = CnpjRevenueLookup::formBody(mViewstate, EdtCNPJ->text(), EdtCaptcha->text());
    QString answer;
    bool failed = false;
    try {
        waitFor([&] { answer = mHttp->postForm(mHost + CnpjRevenueLookup::postPath(), body).text(); });
        answer.remove(QStringLiteral("\r\n"));
    } catch (const UserError &) {
        failed = true;
    }
    if (mClosing)
        return;
    QStringList messages = failed ? QStringList{CnpjRevenueLookup::requestFailedMessage()}
                                  : CnpjRevenueLookup::answerMessages(answer);
    Memo1->setPlainText(messages.join(QLatin1Char('\n')));
    const QStringList items = failed ? QStringList() : CnpjRevenueLookup::registration(answer);
    // value(i) gives an empty string past the list's end, so an answer with fewer items than
    // editors leaves the remaining editors empty.
    for (int i = 0; i < Answers.size(); ++i)
        Answers[i]->setText(items.value(i));
    EdtCaptcha->clear();
    // A new page and image follow every query, whether answered or failed; a failure of that load
    // is reported on its own and does not undo the answer already shown.
    ErrorReporter::guarded([this] { loadRequestPage(); });
}
