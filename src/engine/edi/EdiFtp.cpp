#include "engine/edi/EdiFtp.h"

#include "common/mail/LibCurl.h"

#include <QFile>
#include <QFileInfo>

#include <sys/select.h>

namespace {

// Codes after which the control connection cannot be trusted: the robot
// connects again and repeats the operation. A refused login, a missing
// file or a refused command are answers of a live server.
bool ftpConnectionLost(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        return true;
    default:
        return false;
    }
}

size_t ftpAppendBytes(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t ftpWriteFile(char *data, size_t size, size_t count, void *target)
{
    const qint64 written = static_cast<QFile *>(target)->write(data, qint64(size * count));
    return written < 0 ? 0 : size_t(written);
}

size_t ftpReadFile(char *data, size_t size, size_t count, void *source)
{
    const qint64 read = static_cast<QFile *>(source)->read(data, qint64(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

int ftpProgress(void *client, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *ftp = static_cast<const EdiFtp *>(client);
    return ftp->cancelled && ftp->cancelled() ? 1 : 0;
}

QString ftpEscaped(const LibCurl &curl, CURL *handle, const QString &part)
{
    const QByteArray bytes = part.toUtf8();
    char *escaped = curl.curl_easy_escape(handle, bytes.constData(), int(bytes.size()));
    const QString out = QString::fromLatin1(escaped);
    curl.curl_free(escaped);
    return out;
}

// A name sent inside a command line: a line break in it would send a
// command of its own.
void requireCommandArgument(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw EdiFtpError(QStringLiteral("Nome de arquivo inválido no FTP: %1").arg(name), false);
    }
}

// libcurl's own wait loop (curl_easy_perform, 7.88) sleeps a whole second on a
// kept connection once the server has named the data port: at that step
// it watches no socket and has no timer due, so every transfer after the
// login started a second late whatever its size. Driving the transfer
// here, a step that leaves nothing to wait for is run again at once.
bool ftpDriveTransfer(CURLM *multi, CURL *handle, CURLcode &result)
{
    const LibCurl &curl = libCurl();
    if (curl.curl_multi_add_handle(multi, handle) != CURLM_OK)
        return false;
    bool driven = true;
    int idleSteps = 0;
    for (;;) {
        int running = 0;
        if (curl.curl_multi_perform(multi, &running) != CURLM_OK) {
            driven = false;
            break;
        }
        if (running == 0)
            break;
        fd_set reads;
        fd_set writes;
        fd_set errors;
        FD_ZERO(&reads);
        FD_ZERO(&writes);
        FD_ZERO(&errors);
        int highest = -1;
        long timeoutMs = -1;
        curl.curl_multi_fdset(multi, &reads, &writes, &errors, &highest);
        curl.curl_multi_timeout(multi, &timeoutMs);
        int waitMs = timeoutMs < 0 || timeoutMs > 1000 ? 1000 : int(timeoutMs);
        if (highest < 0) {
            // Nothing to watch: the next step is ready now. Should that
            // repeat (work libcurl cannot show as a socket), wait briefly;
            // the wait still wakes on any socket libcurl holds.
            if (idleSteps++ == 0)
                continue;
            waitMs = qMin(waitMs, 10);
        } else {
            idleSteps = 0;
        }
        if (curl.curl_multi_wait(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            driven = false;
            break;
        }
    }
    result = CURLE_OK;
    int queued = 0;
    while (CURLMsg *message = curl.curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    }
    curl.curl_multi_remove_handle(multi, handle);
    return driven;
}

} // namespace

struct CurlFtpClient::Request
{
    curl_slist *commands = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    ~Request()
    {
        if (commands)
            libCurl().curl_slist_free_all(commands);
    }
};

CurlFtpClient::CurlFtpClient() = default;

CurlFtpClient::~CurlFtpClient()
{
    disconnect();
}

QString CurlFtpClient::urlOf(const QString &name) const
{
    if (!mHandle)
        throw EdiFtpError(QStringLiteral("Conexão com o FTP perdida"), true);
    const LibCurl &curl = libCurl();
    auto *handle = static_cast<CURL *>(mHandle);
    QString url = QStringLiteral("ftp://") + mHost + QLatin1Char('/');
    QString folder = mFolder;
    // An absolute folder: "%2F" makes libcurl start from the root instead
    // of the login's folder.
    if (folder.startsWith(QLatin1Char('/')))
        url += QStringLiteral("%2F");
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += ftpEscaped(curl, handle, part) + QLatin1Char('/');
    if (!name.isEmpty())
        url += ftpEscaped(curl, handle, name);
    return url;
}

void CurlFtpClient::prepare(Request &request, const QString &url)
{
    if (!mHandle)
        throw EdiFtpError(QStringLiteral("Conexão com o FTP perdida"), true);
    const LibCurl &curl = libCurl();
    auto *handle = static_cast<CURL *>(mHandle);
    // A reset keeps the live connection: the login is not repeated.
    curl.curl_easy_reset(handle);
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray user = mUser.toUtf8();
    const QByteArray password = mPassword.toUtf8();
    curl.curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    curl.curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl.curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    curl.curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, request.error);
    curl.curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(mConnectSeconds));
    curl.curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(mStallSeconds));
    curl.curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ftpProgress);
    curl.curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<EdiFtp *>(this));
    curl.curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
}

void CurlFtpClient::perform(Request &request, const QString &what)
{
    const LibCurl &curl = libCurl();
    CURLcode code = CURLE_OK;
    if (!ftpDriveTransfer(static_cast<CURLM *>(mMulti), static_cast<CURL *>(mHandle), code)) {
        // The transfer's state is unknown: nothing more goes over it.
        dropConnection();
        throw EdiFtpError(what + QStringLiteral(": falha interna da biblioteca de FTP"), true);
    }
    if (code == CURLE_OK)
        return;
    QString message = QString::fromUtf8(request.error).trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(curl.curl_easy_strerror(code));
    if (code == CURLE_ABORTED_BY_CALLBACK)
        message = QStringLiteral("Cancelado");
    const bool lost = ftpConnectionLost(code);
    if (lost) {
        // Nothing more goes over that connection: the robot connects again.
        dropConnection();
    }
    throw EdiFtpError(what + QStringLiteral(": ") + message, lost);
}

void CurlFtpClient::connect(const QString &host, const QString &user, const QString &password)
{
    disconnect();
    // The host is joined into a URL: nothing in it may name a user, a path
    // or another scheme.
    static const QString kForbidden = QStringLiteral("/\\@?# ");
    for (const QChar c : host) {
        if (kForbidden.contains(c) || c.unicode() < 0x20)
            throw EdiFtpError(QStringLiteral("Endereço de FTP inválido: %1").arg(host), false);
    }
    if (host.isEmpty())
        throw EdiFtpError(QStringLiteral("Endereço de FTP não informado"), false);
    const LibCurl &curl = libCurl();
    // The kept control connection lives in the multi handle's cache,
    // between the transfers the easy handle makes.
    mMulti = curl.curl_multi_init();
    mHandle = curl.curl_easy_init();
    if (!mHandle || !mMulti) {
        dropConnection();
        throw EdiFtpError(QStringLiteral("Não foi possível iniciar o FTP"), false);
    }
    mHost = host;
    mUser = user;
    mPassword = password;
    mFolder.clear();
    Request request;
    prepare(request, urlOf({}));
    curl.curl_easy_setopt(static_cast<CURL *>(mHandle), CURLOPT_NOBODY, 1L);
    try {
        perform(request, QStringLiteral("Conexão a ") + host);
    } catch (...) {
        disconnect();
        throw;
    }
}

void CurlFtpClient::disconnect()
{
    dropConnection();
    mPassword.clear();
}

void CurlFtpClient::dropConnection()
{
    if (!mHandle && !mMulti)
        return;
    const LibCurl &curl = libCurl();
    // The multi handle holds the connection: closing it ends the session.
    if (mMulti)
        curl.curl_multi_cleanup(static_cast<CURLM *>(mMulti));
    if (mHandle)
        curl.curl_easy_cleanup(static_cast<CURL *>(mHandle));
    mMulti = nullptr;
    mHandle = nullptr;
}

void CurlFtpClient::changeFolder(const QString &folder)
{
    const QString previous = mFolder;
    mFolder = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    Request request;
    prepare(request, urlOf({}));
    libCurl().curl_easy_setopt(static_cast<CURL *>(mHandle), CURLOPT_NOBODY, 1L);
    try {
        perform(request, QStringLiteral("Pasta ") + folder);
    } catch (...) {
        mFolder = previous;
        throw;
    }
}

QStringList CurlFtpClient::listNames()
{
    Request request;
    QByteArray listing;
    prepare(request, urlOf({}));
    auto *handle = static_cast<CURL *>(mHandle);
    const LibCurl &curl = libCurl();
    curl.curl_easy_setopt(handle, CURLOPT_DIRLISTONLY, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpAppendBytes);
    curl.curl_easy_setopt(handle, CURLOPT_WRITEDATA, &listing);
    perform(request, QStringLiteral("Lista"));
    QStringList names;
    for (QByteArray line : listing.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        QString name = QString::fromUtf8(line);
        // Some servers answer NLST with the folder in front of each name.
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        names.append(name);
    }
    return names;
}

void CurlFtpClient::get(const QString &name, const QString &localPath)
{
    const QString partial = localPath + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EdiFtpError(QStringLiteral("Não foi possível gravar %1").arg(partial), false);
    Request request;
    prepare(request, urlOf(name));
    auto *handle = static_cast<CURL *>(mHandle);
    const LibCurl &curl = libCurl();
    curl.curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWriteFile);
    curl.curl_easy_setopt(handle, CURLOPT_WRITEDATA, &file);
    try {
        perform(request, name);
    } catch (...) {
        file.close();
        QFile::remove(partial);
        throw;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.close();
        QFile::remove(partial);
        throw EdiFtpError(QStringLiteral("Não foi possível gravar %1").arg(localPath), false);
    }
    file.close();
    QFile::remove(localPath);
    if (!QFile::rename(partial, localPath)) {
        QFile::remove(partial);
        throw EdiFtpError(QStringLiteral("Não foi possível gravar %1").arg(localPath), false);
    }
}

void CurlFtpClient::put(const QString &localPath, const QString &name)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw EdiFtpError(QStringLiteral("Não foi possível ler %1").arg(localPath), false);
    Request request;
    prepare(request, urlOf(name));
    auto *handle = static_cast<CURL *>(mHandle);
    const LibCurl &curl = libCurl();
    curl.curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ftpReadFile);
    curl.curl_easy_setopt(handle, CURLOPT_READDATA, &file);
    curl.curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    perform(request, name);
}

void CurlFtpClient::rename(const QString &from, const QString &to)
{
    requireCommandArgument(from);
    requireCommandArgument(to);
    Request request;
    request.commands = libCurl().curl_slist_append(nullptr, ("RNFR " + from.toUtf8()).constData());
    request.commands = libCurl().curl_slist_append(request.commands, ("RNTO " + to.toUtf8()).constData());
    prepare(request, urlOf({}));
    auto *handle = static_cast<CURL *>(mHandle);
    libCurl().curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    libCurl().curl_easy_setopt(handle, CURLOPT_POSTQUOTE, request.commands);
    perform(request, from);
}

void CurlFtpClient::remove(const QString &name)
{
    requireCommandArgument(name);
    Request request;
    request.commands = libCurl().curl_slist_append(nullptr, ("DELE " + name.toUtf8()).constData());
    prepare(request, urlOf({}));
    auto *handle = static_cast<CURL *>(mHandle);
    libCurl().curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    libCurl().curl_easy_setopt(handle, CURLOPT_POSTQUOTE, request.commands);
    perform(request, name);
}
