// An HTTP client session over libcurl: one connection's cookies kept from
// request to request (the cookies a page sets go back with the next
// request), redirects followed, GET and form POST.
//
// Promises:
// - Redirects lead only to http and https addresses, at most five; a
//   redirect elsewhere fails the request.
// - A request gives up after the connect time-out or the whole-request
//   time-out, and refuses an answer larger than the size cap; abort(),
//   callable from any thread, ends a transfer in progress at once and
//   every later one of the session.
// - A failed request (no answer, a refused redirect, an HTTP error status)
//   throws UserError with the reason; nothing is returned half-read.
// - One request at a time per session; the session may run on a thread
//   other than the one that made it.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

class HttpSession
{
public:
    struct Options
    {
        int connectTimeoutSeconds = 10;
        int timeoutSeconds = 30;
        qint64 maxBytes = 8 * 1024 * 1024;
    };

    struct Response
    {
        int status = 0;
        QString contentType;
        QByteArray body;
        // The body decoded with the charset the answer declares (its
        // header, else the page's meta tag; UTF-8 when neither does).
        QString text() const;
    };

    explicit HttpSession(Options options);
    ~HttpSession();
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    Response get(const QString &url);
    Response postForm(const QString &url, const QByteArray &body);
    void abort() { mAborted = true; }

private:
    Response perform(const QString &url, const QByteArray *form);

    Options mOptions;
    void *mCurl = nullptr;
    std::atomic<bool> mAborted{false};
};
