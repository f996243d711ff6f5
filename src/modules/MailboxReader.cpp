/*
 * Reads mail from a Maildir folder, an mbox file or single files into MailboxMessage entries. Each
 * message's bytes go through parse(), which uses GMime to pull out subject, sender, recipients and
 * date. A message that fails to parse is kept with its error and raw bytes instead of stopping the
 * batch, but an unreadable file throws. The results are sorted oldest first, and GMime is
 * initialised once, on the first parse.
 */
#include "modules/MailboxReader.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

// GMime's headers bring glib's macros: this source is compiled alone, out
// of the library's unity units.
#include <gmime/gmime.h>

namespace {

void mailboxInitGMime()
{
    // A function-local static runs g_mime_init() only once, even with several threads, by the C++
    // rules for static initialisation.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
}

// A null pointer from GMime gives an empty string; any other text is trimmed.
QString mailboxText(const char *utf8) { return utf8 ? QString::fromUtf8(utf8).trimmed() : QString(); }

// Owns a GObject reference.
struct MailboxUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using MailboxRef = std::unique_ptr<T, MailboxUnref>;

QString mailboxSender(InternetAddressList *from)
{
    // Only the first From address counts: its display name if it has one, else the bare address of
    // a mailbox; a group without a name gives an empty string.
    if (!from || internet_address_list_length(from) == 0)
        return {};
    InternetAddress *first = internet_address_list_get_address(from, 0);
    const QString name = mailboxText(internet_address_get_name(first));
    if (!name.isEmpty() || !INTERNET_ADDRESS_IS_MAILBOX(first))
        return name;
    return mailboxText(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first)));
}

QString mailboxRecipients(GMimeMessage *message)
{
    // The list is held in a MailboxRef, so it is unreffed on every return path.
    MailboxRef<InternetAddressList> all(g_mime_message_get_all_recipients(message));
    if (!all || internet_address_list_length(all.get()) == 0)
        return {};
    // The text is allocated by GMime; it is copied into a QString and then released with g_free.
    char *text = internet_address_list_to_string(all.get(), nullptr, FALSE);
    const QString out = mailboxText(text);
    g_free(text);
    return out;
}

QByteArray mailboxReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não Foi Possível Ler a Caixa de Correio \"%1\"...").arg(path));
    return f.readAll();
}

MailboxMessage mailboxEntry(const QString &source, int index, const QByteArray &bytes)
{
    MailboxMessage m;
    m.source = source;
    m.index = index;
    try {
        // Only UserError is caught here; any other exception still leaves the read.
        m.mail = MailboxReader::parse(bytes);
    } catch (const UserError &e) {
        m.error = e.message();
        // The raw bytes are kept so a message that failed to parse can still be filed.
        m.mail.content = bytes;
    }
    return m;
}

// Oldest first; messages without a date keep their order, after the others.
void mailboxSort(QList<MailboxMessage> &messages)
{
    // stable_sort keeps undated messages, and messages with equal dates, in the order they were
    // read.
    std::stable_sort(messages.begin(), messages.end(), [](const MailboxMessage &a, const MailboxMessage &b) {
        if (a.mail.data.isValid() != b.mail.data.isValid())
            return a.mail.data.isValid();
        // Two undated messages compare false both ways, so neither moves.
        return a.mail.data.isValid() && a.mail.data < b.mail.data;
    });
}

} // namespace

QString MailboxMessage::name() const
{
    // Without a subject, the name is the file's name, plus the message's mbox position when it has
    // one, e.g. "inbox (3)".
    if (!mail.assunto.isEmpty())
        return mail.assunto;
    const QString file = QFileInfo(source).fileName();
    return index > 0 ? QStringLiteral("%1 (%2)").arg(file).arg(index) : file;
}

CrmMailMessage MailboxReader::parse(const QByteArray &bytes)
{
    mailboxInitGMime();
    MailboxRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    MailboxRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GMimeParserOptions *options = g_mime_parser_options_new();
    // Raw 8-bit headers: UTF-8 when they are, else what Brazilian mail
    // programs wrote for years.
    const char *fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    MailboxRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    g_mime_parser_options_free(options);
    // Refused when GMime constructs nothing or builds a message with no headers at all.
    if (!message || g_mime_header_list_get_count(g_mime_object_get_header_list(GMIME_OBJECT(message.get()))) == 0)
        throw UserError(QStringLiteral("Não É Uma Mensagem de E-Mail..."));

    CrmMailMessage out;
    out.assunto = mailboxText(g_mime_message_get_subject(message.get()));
    out.de = mailboxSender(g_mime_message_get_from(message.get()));
    out.para = mailboxRecipients(message.get());
    if (GDateTime *date = g_mime_message_get_date(message.get()))
        out.data = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date));
    // The exact bytes given are kept as the content, not a message written back out by GMime.
    out.content = bytes;
    return out;
}

QList<QByteArray> MailboxReader::splitMbox(const QByteArray &mbox)
{
    // A line starting "From " begins a message; the blank line before it
    // belongs to the mailbox, not to the message.
    QList<QByteArray> out;
    // start stays -1 until the first "From " line, so text before it is dropped; the "From " lines
    // themselves are never part of a message.
    qsizetype start = -1;
    bool lastWasEmpty = false;
    qsizetype pos = 0;
    // Example: "From a\nX\n\nFrom b\nY\n" gives "X\n" and "Y\n". The blank line before "From b"
    // sets lastWasEmpty, so close() cuts that one byte.
    const auto close = [&](qsizetype at) {
        if (start >= 0)
            out.append(mbox.mid(start, (lastWasEmpty ? at - 1 : at) - start));
    };
    while (pos < mbox.size()) {
        qsizetype end = mbox.indexOf('\n', pos);
        // A last line without a newline runs to the end of the buffer.
        end = end < 0 ? mbox.size() : end + 1;
        const QByteArrayView line(mbox.constData() + pos, end - pos);
        if (line.startsWith("From ")) {
            close(pos);
            start = end;
            lastWasEmpty = false;
        } else {
            // Only a bare "\n" counts as blank; a "\r\n" line does not.
            lastWasEmpty = line == "\n";
        }
        pos = end;
    }
    close(mbox.size());
    return out;
}

QList<MailboxMessage> MailboxReader::read(const QString &path)
{
    const QFileInfo info(path);
    QList<MailboxMessage> out;
    // A folder is read only as a Maildir, so it must have "new" or "cur".
    if (info.isDir()) {
        const QDir dir(path);
        if (!dir.exists(QStringLiteral("new")) && !dir.exists(QStringLiteral("cur")))
            throw UserError(QStringLiteral("A Pasta \"%1\" Não É Uma Caixa de Correio Maildir...").arg(path));
        for (const char *sub : {"new", "cur"}) {
            const QDir messages(dir.filePath(QString::fromLatin1(sub)));
            // Files are taken by name, from "new" and then "cur"; their final order comes from
            // mailboxSort().
            for (const QString &name : messages.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
                // Maildir names beginning with a dot are not messages.
                if (name.startsWith(QLatin1Char('.')))
                    continue;
                const QString file = messages.filePath(name);
                out.append(mailboxEntry(file, 0, mailboxReadFile(file)));
            }
        }
    } else {
        const QByteArray bytes = mailboxReadFile(path);
        // A file that starts with "From " is read as an mbox; its messages are numbered from 1,
        // and a single message keeps index 0.
        if (bytes.startsWith("From ")) {
            int index = 0;
            for (const QByteArray &m : splitMbox(bytes))
                out.append(mailboxEntry(path, ++index, m));
        } else {
            out.append(mailboxEntry(path, 0, bytes));
        }
    }
    mailboxSort(out);
    return out;
}

QList<MailboxMessage> MailboxReader::readFiles(const QStringList &files)
{
    QList<MailboxMessage> out;
    // Each file is one message; a file that cannot be read throws and stops the whole batch.
    for (const QString &file : files)
        out.append(mailboxEntry(file, 0, mailboxReadFile(file)));
    mailboxSort(out);
    return out;
}
