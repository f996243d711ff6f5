/*
 * Runs GET and form POST requests on one libcurl easy handle that lives as long as the session, so
 * its cookie store carries over between requests. perform() fills an HttpTransfer on its stack
 * with the size cap and the abort flag and points libcurl's write and progress callbacks at it. It
 * then runs the transfer and turns the outcome into a Response or a UserError. Response::text()
 * decodes the collected body afterwards.
 */
#include "engine/revenue/HttpSession.h"

#include "common/Errors.h"
#include "common/mail/LibCurl.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Per-request state shared with the two callbacks through libcurl's user pointer. It lives on
// perform()'s stack.
struct HttpTransfer
{
    HttpSession::Response response;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool> *aborted = nullptr;
};

size_t httpBodyArrived(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<HttpTransfer *>(user);
    const size_t bytes = size * count;
    // A chunk that would push the body over maxBytes is refused whole. Returning fewer bytes than
    // given makes libcurl stop the transfer with a write error.
    if (t->response.body.size() + qint64(bytes) > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->response.body.append(data, qsizetype(bytes));
    return bytes;
}

int httpProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return makes libcurl abort the transfer in progress.
    return static_cast<HttpTransfer *>(user)->aborted->load() ? 1 : 0;
}

QString httpCharsetOf(const QString &declaration)
{
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return charset.match(declaration).captured(1);
}

} // namespace

QString HttpSession::Response::text() const
{
    QString charset = httpCharsetOf(contentType);
    if (charset.isEmpty())
        charset = httpCharsetOf(QString::fromLatin1(body.left(2048)));
    const QByteArray name = charset.isEmpty() ? QByteArray("UTF-8") : charset.toLatin1();
    QStringDecoder decoder(name.constData());
    // Windows' Latin page is ISO-8859-1 wherever a Brazilian page writes.
    if (!decoder.isValid())
        decoder = QStringDecoder(name.contains("1252") || name.contains("8859") ? QStringDecoder::Latin1
                                                                                : QStringDecoder::Utf8);
    return decoder.decode(body);
}

HttpSession::HttpSession(Options options)
    : mOptions(options)
{
    const LibCurl &api = libCurl();
    mCurl = api.curl_easy_init();
    if (!mCurl)
        throw UserError(QStringLiteral("Não foi possível iniciar a conexão HTTP."));
    // An empty file name starts the session's own cookie store.
    api.curl_easy_setopt(static_cast<CURL *>(mCurl), CURLOPT_COOKIEFILE, "");
}

HttpSession::~HttpSession()
{
    if (mCurl)
        libCurl().curl_easy_cleanup(static_cast<CURL *>(mCurl));
}

HttpSession::Response HttpSession::get(const QString &url)
{
    return perform(url, nullptr);
}

HttpSession::Response HttpSession::postForm(const QString &url, const QByteArray &body)
{
    return perform(url, &body);
}

HttpSession::Response HttpSession::perform(const QString &url, const QByteArray *form)
{
    const LibCurl &api = libCurl();
    auto *c = static_cast<CURL *>(mCurl);
    HttpTransfer transfer;
    transfer.maxBytes = mOptions.maxBytes;
    transfer.aborted = &mAborted;
    const QByteArray address = url.toUtf8();
    api.curl_easy_setopt(c, CURLOPT_URL, address.constData());
    api.curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    api.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(mOptions.connectTimeoutSeconds));
    api.curl_easy_setopt(c, CURLOPT_TIMEOUT, long(mOptions.timeoutSeconds));
    // This option lets libcurl refuse an answer that declares a larger length; the write callback
    // also counts the bytes actually received.
    api.curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(mOptions.maxBytes));
    // Keeps libcurl from using signals, as multi-threaded programs need.
    api.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, httpBodyArrived);
    api.curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks run only while NOPROGRESS is 0, and they are switched off again after the
    // transfer.
    api.curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, httpProgress);
    api.curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_slist *headers = nullptr;
    if (form) {
        headers = api.curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        api.curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        api.curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(form->size()));
        api.curl_easy_setopt(c, CURLOPT_POSTFIELDS, form->constData());
    } else {
        api.curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode result = api.curl_easy_perform(c);
    // Nothing of this call's stack stays with the handle: its cleanup or
    // the next call would reach it.
    api.curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    api.curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    api.curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    api.curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, nullptr);
    api.curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    api.curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (headers)
        api.curl_slist_free_all(headers);
    // The size check comes before the curl result because a refused chunk also turns that result
    // into a write error. This way the user reads the size reason.
    if (transfer.tooLarge)
        throw UserError(QStringLiteral("Resposta maior que o permitido."));
    if (result != CURLE_OK)
        throw UserError(QString::fromUtf8(api.curl_easy_strerror(result)));
    long status = 0;
    api.curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char *type = nullptr;
    // The content-type string belongs to the handle and is copied into a QString before the next
    // request can replace it.
    api.curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    transfer.response.status = int(status);
    transfer.response.contentType = type ? QString::fromLatin1(type) : QString();
    // With redirects followed, this is the status of the last response. A 4xx or 5xx status throws
    // and its body is discarded.
    if (status >= 400)
        throw UserError(QStringLiteral("HTTP %1").arg(status));
    return transfer.response;
}
