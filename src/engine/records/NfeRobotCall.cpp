/*
 * Sends outbox commands to an HTTP robot and keeps its last answer in a file. send takes a row's
 * JSON content, the form that content builds, and points the client at the address the company's
 * parameter rows give. That address is cached per company between passBegins and passEnded. It
 * then posts through one reused libcurl easy handle, retrying failed connects and lost
 * connections. An answer is held in mWaitingAnswer and written to disk at most about once per
 * kAnswerPause within a pass; passEnded and the destructor write whatever is still held. mMutex
 * guards the address, port, handle creation and the per-pass cache.
 */
#include "engine/records/NfeRobotCall.h"

#include "common/Errors.h"
#include "common/mail/LibCurl.h"
#include "engine/records/FinalSave.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

const QString NfeRobotCall::kUnreachableLine =
    QStringLiteral("O Registro Foi Gravado e os Comandos Serão Reenviados Automaticamente.");

namespace {

// The total header size allowed for one post; past it the transfer is aborted and reported as too
// large.
constexpr size_t kMaxHeaderBytes = 16000;
// The body cap: 4 MiB.
constexpr qsizetype kMaxAnswerBytes = 4 * 1024 * 1024;
const QString kAnswerFile = QStringLiteral("ultimo_retorno.xml");
// How long an answer may wait for the next one within a pass.
constexpr auto kAnswerPause = std::chrono::seconds(1);

// State of one post, passed to both callbacks; tooLarge tells a cap abort from other write errors.
struct RobotTransfer
{
    QByteArray body;
    size_t headerBytes = 0;
    bool tooLarge = false;
};

// Returning 0 instead of the size given makes libcurl abort the transfer with CURLE_WRITE_ERROR.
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
    // The cap is checked before appending, so the body never passes 4 MiB; a chunk that would
    // cross it is dropped whole.
    if (t->body.size() + qsizetype(size * count) > kMaxAnswerBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

// A port of 0 or below becomes kDefaultPort, the same rule pointTo applies.
NfeRobotCall::NfeRobotCall(const QString &address, int port, Settings settings)
    : mSettings(std::move(settings)), mAddress(address.trimmed()), mPort(port > 0 ? port : kDefaultPort)
{
}

NfeRobotCall::~NfeRobotCall()
{
    // An answer still held is written before the handle and headers are freed.
    writeWaitingAnswer();
    if (mCurl)
        libCurl().curl_easy_cleanup(static_cast<CURL *>(mCurl));
    if (mHeaders)
        libCurl().curl_slist_free_all(static_cast<curl_slist *>(mHeaders));
}

void NfeRobotCall::passBegins()
{
    const std::lock_guard lock(mMutex);
    // Only the cache is cleared: the current address stays until checkAddress reads the rows
    // again.
    mChecked.clear();
}

void NfeRobotCall::passEnded()
{
    writeWaitingAnswer();
}

void NfeRobotCall::writeWaitingAnswer()
{
    if (!mWaitingAnswer)
        return;
    // The answer is taken out before writing, so a failed write drops it rather than retrying.
    const QByteArray answer = *std::exchange(mWaitingAnswer, std::nullopt);
    // The time is stamped even when the write then fails, which holds back the next write as well.
    mAnswerWrittenAt = std::chrono::steady_clock::now();
    writeAnswer(answer);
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
        // Only robot attempts that were not delivered count, and each reason is kept once: three
        // failures with one reason give one line plus kUnreachableLine. An empty result means no
        // such failure.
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
    // This uses default Settings, not an instance's: every connect attempt timing out and pausing,
    // plus 3000 ms.
    const Settings settings;
    return settings.connectAttempts * (settings.connectTimeoutMs + settings.attemptPauseMs) + 3000;
}

QByteArray NfeRobotCall::content(const QString &command)
{
    QJsonObject o;
    o.insert(QStringLiteral("comando"), command);
    // The compact form of {"comando": command}; send reads the same key back.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void NfeRobotCall::pointTo(const QString &address, int port)
{
    // The port gets the same default as in the constructor, so an unchanged target compares equal
    // and keeps the handle.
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
    std::optional<Target> checked;
    {
        const std::lock_guard lock(mMutex);
        // A cached company re-points without any query, for the rest of the pass.
        if (const auto it = mChecked.constFind(company); it != mChecked.constEnd())
            checked = *it;
    }
    if (checked) {
        pointTo(checked->address, checked->port);
        return;
    }
    // Whatever the reads below decide (or the client's own address, when
    // they fail) holds for the company's later commands of this pass.
    const auto remember = [this, &company] {
        const std::lock_guard lock(mMutex);
        mChecked.insert(company, {mAddress, mPort});
    };
    // It returns false when there is no row. An empty or non-numeric NFE_PORTA gives 0, which
    // pointTo turns into kDefaultPort.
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
        // PARAMETROS gives the general target. A company row below replaces it only when its
        // address is not empty.
        if (read(data.select(QStringLiteral("SELECT NFE_PORTA , NFE_IP FROM PARAMETROS")), &address, &port))
            pointTo(address, port);
    } catch (const UserError &) {
    }
    // An empty company skips the company query and is cached under the empty key.
    if (company.isEmpty())
        return remember();
    try {
        bool number = false;
        // A numeric company is bound as a number, so "0012" matches EMPRESA_USUARIA 12; any other
        // text is bound as is.
        const qint64 code = company.toLongLong(&number);
        const RowSet rows = data.select(
            QStringLiteral("SELECT NFE_PORTA , NFE_IP FROM EMPRESAS_USUARIAS WHERE EMPRESA_USUARIA = :EMPRESA"),
            {{QStringLiteral("EMPRESA"), number ? QVariant(code) : QVariant(company)}});
        if (read(rows, &address, &port) && !address.isEmpty())
            pointTo(address, port);
    } catch (const UserError &) {
    }
    remember();
}

NfeRobotCall::Outcome NfeRobotCall::post(const QString &command, QByteArray *answer, QString *reason)
{
    const LibCurl &api = libCurl();
    QString address;
    int port = 0;
    // The handle is created under the lock. fresh marks that its fixed options are still to be
    // set.
    bool fresh = false;
    {
        const std::lock_guard lock(mMutex);
        if (!mCurl) {
            mCurl = api.curl_easy_init();
            fresh = true;
        }
        address = mAddress;
        port = mPort;
    }
    CURL *c = static_cast<CURL *>(mCurl);
    // When the handle cannot be created, the post counts as NotConnected, so send retries it like
    // a failed connect.
    if (!c) {
        *reason = QStringLiteral("libcurl");
        return Outcome::NotConnected;
    }
    if (!mHeaders) {
        // The header list is built once for the object's life. The empty "Expect:" stops libcurl
        // from sending its 100-continue header.
        const QByteArray keyHeader = QByteArray("RobotSecureKey: ") + mSettings.secureKey.toUtf8();
        curl_slist *headers = api.curl_slist_append(nullptr, keyHeader.constData());
        mHeaders = api.curl_slist_append(headers, "Expect:");
    }
    // What stays the same from command to command is set once per handle.
    if (fresh) {
        api.curl_easy_setopt(c, CURLOPT_POST, 1L);
        api.curl_easy_setopt(c, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(mHeaders));
        api.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(mSettings.connectTimeoutMs));
        // The total timeout is the connect time plus the answer time, so a slow connect does not
        // shorten the wait for the answer.
        api.curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                             long(mSettings.connectTimeoutMs + mSettings.answerTimeoutSeconds * 1000));
        api.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy stops libcurl from using a proxy taken from the environment.
        api.curl_easy_setopt(c, CURLOPT_PROXY, "");
        api.curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        api.curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, robotHeaderArrived);
        api.curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, robotBodyArrived);
    }
    // An address that is no host name or IP address never reaches the URL.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.\\-]*$"));
    if (!hostName.match(address).hasMatch()) {
        *reason = unreachableMessage(address, port);
        return Outcome::NotConnected;
    }
    // The URL is rebuilt only when the address or port changed since the last post.
    if (mUrl.isEmpty() || address != mUrlAddress || port != mUrlPort) {
        mUrl = QStringLiteral("http://%1:%2/TEST").arg(address).arg(port).toLatin1();
        mUrlAddress = address;
        mUrlPort = port;
    }
    const QByteArray registro = command.toUtf8();
    // The command is URL-escaped so that '&' or '=' inside it cannot break the REGISTRO form
    // field.
    char *escaped = api.curl_easy_escape(c, registro.constData(), int(registro.size()));
    const QByteArray fields = QByteArray("FUNCAO=NFE&REGISTRO=") + escaped;
    api.curl_free(escaped);

    RobotTransfer transfer;
    api.curl_easy_setopt(c, CURLOPT_URL, mUrl.constData());
    api.curl_easy_setopt(c, CURLOPT_POSTFIELDS, fields.constData());
    api.curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(fields.size()));
    // The callbacks' data is set on every post because transfer lives on this call's stack.
    api.curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    api.curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode result = api.curl_easy_perform(c);
    // The body lives no longer than this call.
    api.curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);

    long status = 0;
    api.curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t connectTime = 0;
    // A timeout before any connect leaves the connect time at 0 and means the robot was not
    // reached. A later timeout means it took too long to answer.
    api.curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
    switch (result) {
    case CURLE_OK:
        // Only a 2xx answer is delivered. Any other status, even 3xx since redirects are off, is
        // Refused.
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
        // A write error caused by the caps is a refusal. Any other write error falls through to
        // Lost.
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
    // attempt counts only NotConnected results, with a pause after every failure but the last.
    // Lost is reposted up to mSettings.reposts times without a pause. Refused or Answered ends the
    // loop.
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
    // Any outcome but Answered leaves the row to be retried, with the last attempt's reason.
    if (outcome != Outcome::Answered)
        return OutboxResult::retry(reason);
    // A newer answer replaces one still held. Within a second of the last write it waits, so in a
    // burst only the latest is written, when the pause has passed or the pass ends.
    mWaitingAnswer = answer;
    if (std::chrono::steady_clock::now() - mAnswerWrittenAt >= kAnswerPause)
        writeWaitingAnswer();
    return OutboxResult::delivered();
}

void NfeRobotCall::writeAnswer(const QByteArray &answer)
{
    const auto fail = [this](const QString &why) {
        if (message)
            message(QStringLiteral("Não Foi Possível Gravar a Resposta do Robô de NF-e em ") + kAnswerFile
                    + QStringLiteral(": ") + why);
    };
    // With no folder set, answers are not kept at all.
    if (mSettings.answerFolder.isEmpty())
        return;
    const auto makeFolder = [this] { return QDir().mkpath(mSettings.answerFolder); };
    if (mAnswerPath.isEmpty()) {
        if (!makeFolder())
            return fail(mSettings.answerFolder);
        // The pid and a per-process counter give each client its own temporary name, for example
        // ultimo_retorno.xml.<pid>.2.
        static std::atomic<int> clients{0};
        mAnswerPath = QFile::encodeName(QDir(mSettings.answerFolder).filePath(kAnswerFile));
        mAnswerTemporary = mAnswerPath + '.' + QByteArray::number(qint64(::getpid())) + '.'
                           + QByteArray::number(++clients);
    }
    // Written whole under a name of its own and renamed over the last one:
    // a reader sees the old answer or the new. It is not synced to the disk,
    // which would cost every command more than its post: the file only
    // shows the last answer, and the command's state is the outbox row's.
    const auto open = [this] {
        return ::open(mAnswerTemporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    };
    // The file is created with mode 0600 and truncated, so a leftover temporary from an earlier
    // failure is overwritten.
    int fd = open();
    // The folder went away since the last answer: made again.
    if (fd < 0 && errno == ENOENT && makeFolder())
        fd = open();
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Each answer is written with a trailing "\r\n".
    const QByteArray line = answer + "\r\n";
    qsizetype written = 0;
    errno = 0;
    // Partial writes continue from where they stopped and EINTR retries; a write of 0 ends the
    // loop as a failure.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // A short write with no errno set is reported as EIO.
    const int writeError = written < line.size() ? (errno != 0 ? errno : EIO) : 0;
    if (::close(fd) != 0 || writeError != 0) {
        // The reason is taken before unlink can change errno, and the temporary is removed so the
        // last good answer stays.
        const QString why = QString::fromLocal8Bit(std::strerror(writeError != 0 ? writeError : errno));
        ::unlink(mAnswerTemporary.constData());
        return fail(why);
    }
    // rename(2) replaces the answer in one step, which QFile::rename does not.
    if (std::rename(mAnswerTemporary.constData(), mAnswerPath.constData()) != 0) {
        // errno is read right away, before unlink can overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(mAnswerTemporary.constData());
        return fail(why);
    }
}
