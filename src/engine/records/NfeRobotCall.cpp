#include "engine/records/NfeRobotCall.h"

#include "common/Errors.h"
#include "common/mail/LibCurl.h"
#include "engine/records/FinalSave.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

const QString NfeRobotCall::kUnreachableLine =
    QStringLiteral("O Registro Foi Gravado e os Comandos Serão Reenviados Automaticamente.");

namespace {

constexpr size_t kMaxHeaderBytes = 16000;
constexpr qsizetype kMaxAnswerBytes = 4 * 1024 * 1024;
const QString kAnswerFile = QStringLiteral("ultimo_retorno.xml");

struct RobotTransfer
{
    QByteArray body;
    size_t headerBytes = 0;
    bool tooLarge = false;
};

size_t robotHeaderArrived(char *, size_t size, size_t count, void *user)
{
    auto *t = static_cast<RobotTransfer *>(user);
    t->headerBytes += size * count;
    if (t->headerBytes > kMaxHeaderBytes) {
        t->tooLarge = true;
        return 0;
    }
    return size * count;
}

size_t robotBodyArrived(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<RobotTransfer *>(user);
    if (t->body.size() + qsizetype(size * count) > kMaxAnswerBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

NfeRobotCall::NfeRobotCall(const QString &address, int port, Settings settings)
    : mSettings(std::move(settings)), mAddress(address.trimmed()), mPort(port > 0 ? port : kDefaultPort)
{
}

NfeRobotCall::~NfeRobotCall()
{
    if (mCurl)
        libCurl().curl_easy_cleanup(static_cast<CURL *>(mCurl));
}

QString NfeRobotCall::address() const
{
    const std::lock_guard lock(mMutex);
    return mAddress;
}

int NfeRobotCall::port() const
{
    const std::lock_guard lock(mMutex);
    return mPort;
}

QString NfeRobotCall::unreachableMessage(const QString &address, int port)
{
    return QStringLiteral("Não Foi Possível Conectar no Servidor de NF-e no Endereço ") + address
           + QStringLiteral(" Porta:") + QString::number(port) + QStringLiteral("\r\n")
           + QStringLiteral("Verifique se o Robô de NF-e Está Ativo") + QStringLiteral("\r\n")
           + QStringLiteral("e se Seu Computador Está Acessando a Rede Local");
}

QString NfeRobotCall::failureMessage(const QList<OutboxDelivery::Attempt> &attempts)
{
    QStringList reasons;
    for (const OutboxDelivery::Attempt &a : attempts) {
        if (a.kind == FinalSave::kRobotKind && a.result.outcome != OutboxResult::Outcome::Delivered
            && !reasons.contains(a.result.reason))
            reasons << a.result.reason;
    }
    if (reasons.isEmpty())
        return {};
    return reasons.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + kUnreachableLine;
}

int NfeRobotCall::saveWaitMs()
{
    const Settings settings;
    return settings.connectAttempts * (settings.connectTimeoutMs + settings.attemptPauseMs) + 3000;
}

QByteArray NfeRobotCall::content(const QString &command)
{
    QJsonObject o;
    o.insert(QStringLiteral("comando"), command);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void NfeRobotCall::pointTo(const QString &address, int port)
{
    const int wanted = port > 0 ? port : kDefaultPort;
    const std::lock_guard lock(mMutex);
    if (address.trimmed() == mAddress && wanted == mPort)
        return;
    mAddress = address.trimmed();
    mPort = wanted;
    // Re-pointed: the next post connects anew.
    if (mCurl) {
        libCurl().curl_easy_cleanup(static_cast<CURL *>(mCurl));
        mCurl = nullptr;
    }
}

void NfeRobotCall::checkAddress(Connection &data, const QString &company)
{
    const auto read = [](const RowSet &rows, QString *address, int *port) {
        if (rows.rowCount() == 0)
            return false;
        *port = rows.value(0, QStringLiteral("NFE_PORTA")).toInt();
        *address = rows.value(0, QStringLiteral("NFE_IP")).toString().trimmed();
        return true;
    };
    QString address;
    int port = 0;
    try {
        if (read(data.select(QStringLiteral("SELECT NFE_PORTA , NFE_IP FROM PARAMETROS")), &address, &port))
            pointTo(address, port);
    } catch (const UserError &) {
    }
    if (company.isEmpty())
        return;
    try {
        bool number = false;
        const qint64 code = company.toLongLong(&number);
        const RowSet rows = data.select(
            QStringLiteral("SELECT NFE_PORTA , NFE_IP FROM EMPRESAS_USUARIAS WHERE EMPRESA_USUARIA = :EMPRESA"),
            {{QStringLiteral("EMPRESA"), number ? QVariant(code) : QVariant(company)}});
        if (read(rows, &address, &port) && !address.isEmpty())
            pointTo(address, port);
    } catch (const UserError &) {
    }
}

NfeRobotCall::Outcome NfeRobotCall::post(const QString &command, QByteArray *answer, QString *reason)
{
    const LibCurl &api = libCurl();
    QString address;
    int port = 0;
    {
        const std::lock_guard lock(mMutex);
        if (!mCurl)
            mCurl = api.curl_easy_init();
        address = mAddress;
        port = mPort;
    }
    CURL *c = static_cast<CURL *>(mCurl);
    if (!c) {
        *reason = QStringLiteral("libcurl");
        return Outcome::NotConnected;
    }
    // An address that is no host name or IP address never reaches the URL.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.\\-]*$"));
    if (!hostName.match(address).hasMatch()) {
        *reason = unreachableMessage(address, port);
        return Outcome::NotConnected;
    }
    const QByteArray url = QStringLiteral("http://%1:%2/TEST").arg(address).arg(port).toLatin1();
    const QByteArray registro = command.toUtf8();
    char *escaped = api.curl_easy_escape(c, registro.constData(), int(registro.size()));
    const QByteArray fields = QByteArray("FUNCAO=NFE&REGISTRO=") + escaped;
    api.curl_free(escaped);
    const QByteArray keyHeader = QByteArray("RobotSecureKey: ") + mSettings.secureKey.toUtf8();
    curl_slist *headers = api.curl_slist_append(nullptr, keyHeader.constData());
    headers = api.curl_slist_append(headers, "Expect:");

    RobotTransfer transfer;
    api.curl_easy_setopt(c, CURLOPT_URL, url.constData());
    api.curl_easy_setopt(c, CURLOPT_POST, 1L);
    api.curl_easy_setopt(c, CURLOPT_POSTFIELDS, fields.constData());
    api.curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(fields.size()));
    api.curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    api.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(mSettings.connectTimeoutMs));
    api.curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(mSettings.connectTimeoutMs + mSettings.answerTimeoutSeconds * 1000));
    api.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.curl_easy_setopt(c, CURLOPT_PROXY, "");
    api.curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    api.curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, robotHeaderArrived);
    api.curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    api.curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, robotBodyArrived);
    api.curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode result = api.curl_easy_perform(c);
    api.curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    api.curl_slist_free_all(headers);

    long status = 0;
    api.curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t connectTime = 0;
    api.curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
    switch (result) {
    case CURLE_OK:
        if (status >= 200 && status < 300) {
            *answer = transfer.body;
            return Outcome::Answered;
        }
        *reason = QStringLiteral("O Robô de NF-e Recusou o Comando (HTTP %1)").arg(status);
        return Outcome::Refused;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_URL_MALFORMAT:
        *reason = unreachableMessage(address, port);
        return Outcome::NotConnected;
    case CURLE_OPERATION_TIMEDOUT:
        if (connectTime == 0) {
            *reason = unreachableMessage(address, port);
            return Outcome::NotConnected;
        }
        *reason = QStringLiteral("O Robô de NF-e Não Respondeu em %1 Segundos").arg(mSettings.answerTimeoutSeconds);
        return Outcome::Refused;
    case CURLE_WRITE_ERROR:
        if (transfer.tooLarge) {
            *reason = QStringLiteral("Resposta do Robô de NF-e Maior que o Permitido");
            return Outcome::Refused;
        }
        [[fallthrough]];
    default:
        *reason = QStringLiteral("Conexão com o Robô de NF-e Perdida: ")
                  + QString::fromUtf8(api.curl_easy_strerror(result));
        return Outcome::Lost;
    }
}

OutboxResult NfeRobotCall::send(const OutboxRow &row, Connection &data)
{
    const QString command = QJsonDocument::fromJson(row.content).object().value(QStringLiteral("comando")).toString();
    checkAddress(data, row.destination);
    QByteArray answer;
    QString reason;
    Outcome outcome = Outcome::NotConnected;
    int reposts = 0;
    for (int attempt = 0; attempt < mSettings.connectAttempts;) {
        outcome = post(command, &answer, &reason);
        if (outcome == Outcome::NotConnected) {
            if (++attempt < mSettings.connectAttempts)
                QThread::msleep(mSettings.attemptPauseMs);
            continue;
        }
        if (outcome == Outcome::Lost && reposts < mSettings.reposts) {
            ++reposts;
            continue;
        }
        break;
    }
    if (outcome != Outcome::Answered)
        return OutboxResult::retry(reason);
    writeAnswer(answer);
    return OutboxResult::delivered();
}

void NfeRobotCall::writeAnswer(const QByteArray &answer)
{
    const auto fail = [this](const QString &why) {
        if (message)
            message(QStringLiteral("Não Foi Possível Gravar a Resposta do Robô de NF-e em ") + kAnswerFile
                    + QStringLiteral(": ") + why);
    };
    if (mSettings.answerFolder.isEmpty())
        return;
    if (!QDir().mkpath(mSettings.answerFolder))
        return fail(mSettings.answerFolder);
    // Written whole under a name of its own and renamed over the last one:
    // a reader sees the old answer or the new. It is not synced to the disk,
    // which would cost every command more than its post: the file only
    // shows the last answer, and the command's state is the outbox row's.
    const QDir folder(mSettings.answerFolder);
    QTemporaryFile file(folder.filePath(kAnswerFile + QStringLiteral(".XXXXXX")));
    file.setAutoRemove(true);
    if (!file.open())
        return fail(file.errorString());
    const QByteArray line = answer + "\r\n";
    if (file.write(line) != line.size() || !file.flush())
        return fail(file.errorString());
    // rename(2) replaces the answer in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(folder.filePath(kAnswerFile)).constData())
        != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
}
