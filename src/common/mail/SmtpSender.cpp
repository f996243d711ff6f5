/*
 * Validates a message, then sets up one libcurl easy handle for a single SMTP transfer: URL and
 * TLS policy, time-outs, login, envelope addresses, four headers and a MIME body of a text part
 * plus an optional attachment. Every libcurl object is owned by a unique_ptr with CurlDeleter, so
 * each is released on any throw or return. After curl_easy_perform, a failing CURLcode is mapped
 * to a Portuguese UserError, with the password masked in any detail text.
 */
#include "common/mail/SmtpSender.h"

#include "common/Errors.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "common/mail/LibCurl.h"

#include <memory>

namespace {

// Frees each kind of libcurl object with its own cleanup function; libCurl() here only returns the
// table already loaded by send().
struct CurlDeleter
{
    void operator()(CURL *c) const { libCurl().curl_easy_cleanup(c); }
    void operator()(curl_mime *m) const { libCurl().curl_mime_free(m); }
    void operator()(curl_slist *l) const { libCurl().curl_slist_free_all(l); }
};

// An RFC 2047 encoded word: "Olá" becomes "=?UTF-8?B?T2zDoQ==?=".
QString encodedWord(const QString &text)
{
    return QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(text.toUtf8().toBase64()));
}

// RFC 5322 dates are in English whatever the machine's language.
QByteArray mailDate()
{
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss t")).toUtf8();
}

} // namespace

SmtpAccount SmtpAccount::fromServerText(const QString &text, const QString &user, const QString &password)
{
    // Accepts a host name, or an address literal in brackets, with an optional port of one to five
    // digits; the text is trimmed first.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // Five digits can exceed 65535, so the range is checked after matching: "mail:99999" is
    // refused, and "mail" gives port 25.
    const int port = m.hasMatch() && m.hasCaptured(2) ? m.captured(2).toInt() : 25;
    if (!m.hasMatch() || port < 1 || port > 65535)
        throw UserError(QStringLiteral("O servidor de e-mail \"%1\" do usuário não é válido: informe \"servidor\" ou "
                                       "\"servidor:porta\".")
                            .arg(text));
    SmtpAccount a;
    a.host = m.captured(1);
    a.port = port;
    a.user = user;
    a.password = password;
    return a;
}

bool SmtpSender::isValidAddress(const QString &address)
{
    // One plain address: no display name, no list, no space or control
    // character that could end a header line.
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    // 254 characters is the longest address an SMTP path holds. The pattern needs a dot in the
    // domain, so "user@localhost" is refused.
    return address.size() <= 254 && form.match(address).hasMatch();
}

void SmtpSender::send(const SmtpAccount &account, const MailMessage &message) const
{
    if (!isValidAddress(message.from))
        throw UserError(QStringLiteral("O endereço de e-mail do remetente \"%1\" não é válido.").arg(message.from));
    if (!isValidAddress(message.to))
        throw UserError(QStringLiteral("O endereço de e-mail do destinatário \"%1\" não é válido: informe um único "
                                       "endereço.")
                            .arg(message.to.simplified()));
    // This check comes before libcurl is loaded, so an unreadable attachment fails without any
    // network work.
    if (!message.attachmentPath.isEmpty() && !QFileInfo(message.attachmentPath).isReadable())
        throw UserError(QStringLiteral("O anexo \"%1\" não pode ser lido.").arg(message.attachmentPath));
    const LibCurl &api = libCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(api.curl_easy_init());
    if (!curl)
        throw UserError(QStringLiteral("Não foi possível preparar o envio do e-mail."));
    CURL *c = curl.get();
    const QString server = QStringLiteral("%1:%2").arg(account.host).arg(account.port);
    // The host alone is compared, without the port, and case is ignored.
    const bool plainAllowed = mSettings.plainServers.contains(account.host, Qt::CaseInsensitive);

    const QByteArray url = QStringLiteral("smtp://%1").arg(server).toUtf8();
    api.curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // With CURLUSESSL_ALL libcurl fails with CURLE_USE_SSL_FAILED when the server offers no
    // STARTTLS; CURLUSESSL_TRY falls back to plain text, and only listed servers get it.
    api.curl_easy_setopt(c, CURLOPT_USE_SSL, plainAllowed ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    api.curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = mSettings.caFile.toUtf8();
    if (!caFile.isEmpty()) {
        // OpenSSL reads both: the extra file and the system's folder.
        api.curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        api.curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    api.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(account.connectTimeoutMs));
    // A server that answers and then stalls is given up as well.
    api.curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Under 1 byte per second for 30 seconds aborts the transfer with CURLE_OPERATION_TIMEDOUT.
    api.curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    // Keeps libcurl from raising signals in the calling process for its time-outs.
    api.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const QByteArray user = account.user.toUtf8();
    // Kept as a non-const copy so its bytes can be zeroed after the transfer.
    QByteArray password = account.password.toUtf8();
    // With an empty user no login is attempted, and the password is never passed to libcurl.
    if (!user.isEmpty()) {
        api.curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        api.curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // The angle brackets form the SMTP path that MAIL FROM and RCPT TO expect.
    const QByteArray from = "<" + message.from.toUtf8() + ">";
    api.curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, CurlDeleter> recipients(
        api.curl_slist_append(nullptr, QByteArray("<" + message.to.toUtf8() + ">").constData()));
    api.curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    curl_slist *headers = nullptr;
    // For a MIME mail, libcurl sends the CURLOPT_HTTPHEADER list as the message headers.
    for (const QByteArray &h : {"From: " + message.from.toUtf8(), "To: " + message.to.toUtf8(),
                                "Subject: " + encodedWord(message.subject).toUtf8(), "Date: " + mailDate()})
        headers = api.curl_slist_append(headers, h.constData());
    // The list must stay alive until curl_easy_perform, because libcurl keeps the pointer and does
    // not copy the list.
    std::unique_ptr<curl_slist, CurlDeleter> headerList(headers);
    api.curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    std::unique_ptr<curl_mime, CurlDeleter> mime(api.curl_mime_init(c));
    curl_mimepart *text = api.curl_mime_addpart(mime.get());
    const QByteArray body = message.body.toUtf8();
    // The explicit size carries the whole UTF-8 body, and quoted-printable keeps it 7-bit with
    // short lines.
    api.curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    api.curl_mime_type(text, "text/plain; charset=UTF-8");
    api.curl_mime_encoder(text, "quoted-printable");
    if (!message.attachmentPath.isEmpty()) {
        curl_mimepart *file = api.curl_mime_addpart(mime.get());
        const QByteArray path = message.attachmentPath.toUtf8();
        // Without a chosen name, the recipient sees the file's own name.
        QString name = message.attachmentName.isEmpty() ? QFileInfo(message.attachmentPath).fileName()
                                                        : message.attachmentName;
        // Control characters, double quotes and backslashes are removed so the name cannot break
        // out of the part's quoted filename parameter.
        name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\"\\\\]")));
        const QByteArray fileName = name.toUtf8();
        api.curl_mime_filedata(file, path.constData());
        api.curl_mime_filename(file, fileName.constData());
        // Only a name ending in .pdf gets a specific type; any other file is sent as opaque bytes.
        api.curl_mime_type(file, name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? "application/pdf"
                                                                                       : "application/octet-stream");
        api.curl_mime_encoder(file, "base64");
    }
    api.curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    char detail[CURL_ERROR_SIZE] = {};
    // libcurl writes its own detail here; for some failures it stays empty, and strerror fills in
    // below.
    api.curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    const CURLcode result = api.curl_easy_perform(c);
    // Zeroed right after the transfer, whether it succeeded or failed.
    password.fill('\0');
    if (result == CURLE_OK)
        return;

    QString why = QString::fromUtf8(detail).trimmed();
    if (why.isEmpty())
        why = QString::fromUtf8(api.curl_easy_strerror(result));
    // The password is masked in the detail before any message can quote it.
    if (!account.password.isEmpty())
        why.replace(account.password, QStringLiteral("****"));
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        // Time-outs, including the low-speed abort, are reported as a failure to connect.
        throw UserError(QStringLiteral("Não foi possível conectar ao servidor de e-mail %1.").arg(server));
    case CURLE_USE_SSL_FAILED:
        throw UserError(QStringLiteral("O servidor de e-mail %1 não oferece conexão segura (STARTTLS); o e-mail não "
                                       "foi enviado.")
                            .arg(server));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        throw UserError(QStringLiteral("A conexão segura com o servidor de e-mail %1 falhou: o certificado do servidor "
                                       "não pôde ser verificado (%2).")
                            .arg(server, why));
    case CURLE_LOGIN_DENIED:
        throw UserError(QStringLiteral("O servidor de e-mail %1 recusou o usuário \"%2\" ou a senha.")
                            .arg(server, account.user));
    case CURLE_READ_ERROR:
        throw UserError(QStringLiteral("O anexo \"%1\" não pode ser lido.").arg(message.attachmentPath));
    default:
        // Any other failure whose detail mentions RCPT is reported as the recipient being refused.
        if (why.contains(QLatin1String("RCPT")))
            throw UserError(QStringLiteral("O servidor de e-mail %1 recusou o destinatário \"%2\".").arg(server, message.to));
        throw UserError(QStringLiteral("O e-mail não foi enviado pelo servidor %1: %2").arg(server, why));
    }
}
