// The CRM's mail import against the C APIs, on SQLite and (with --pg URL)
// PostgreSQL, medians of interleaved rounds: 500 messages of a Maildir
// read, parsed and filed under an account (MailboxReader and
// CrmService::fileMail: GED, GED_VERSOES and CRM_EMAIL, one transaction per
// message) against GMime parsing the same bytes alone plus the same three
// inserts per message through sqlite3/libpq, each message in its own
// transaction, keys returned by the inserts; the Qt peer does the same
// through QSqlQuery.
//
//   bench_crm [--pg URL] [--pg-only] [--messages N]
#include "BenchSupport.h"

#include "common/db/Connection.h"
#include "modules/CrmService.h"
#include "modules/MailboxReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gmime/gmime.h>

using namespace BenchSupport;

namespace {

QByteArray benchMessage(int i)
{
    return QStringLiteral("From: =?ISO-8859-1?Q?Jo=E3o_Ara=FAjo?= <joao%1@exemplo.com.br>\r\n"
                          "To: Vendas <vendas@loja.test>, =?UTF-8?B?R2Vyw6puY2lh?= <gerencia@loja.test>\r\n"
                          "Subject: =?ISO-8859-1?Q?Cota=E7=E3o_n=BA_%1?=\r\n"
                          "Date: Mon, 02 Mar 2026 09:15:%2 -0300\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n")
               .arg(i)
               .arg(i % 60, 2, 10, QLatin1Char('0'))
               .toLatin1() +
           QByteArray("Segue a cotação pedida, com os preços da tabela de março.\r\n").repeated(40);
}

// What the C side takes from each message, through GMime's own calls.
struct BenchParsed
{
    QByteArray subject, from, to, date;
};

BenchParsed benchParse(const QByteArray &bytes)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    BenchParsed p;
    p.subject = g_mime_message_get_subject(message);
    InternetAddressList *from = g_mime_message_get_from(message);
    p.from = internet_address_get_name(internet_address_list_get_address(from, 0));
    InternetAddressList *all = g_mime_message_get_all_recipients(message);
    char *to = internet_address_list_to_string(all, nullptr, FALSE);
    p.to = to;
    g_free(to);
    g_object_unref(all);
    GDateTime *date = g_mime_message_get_date(message);
    char *text = g_date_time_format(date, "%Y-%m-%d %H:%M:%S.000");
    p.date = text;
    g_free(text);
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    return p;
}

std::function<void()> cImport(const QString &server, const std::vector<QByteArray> &messages)
{
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        sqlite3_stmt *ged = sqlitePrepare(db, "INSERT INTO GED (DATA_HORA, USUARIO_LOGADO, ENTIDADE, ACAO, "
                                              "VISUALIZACAO_PUBLICA, OBSERVACOES) VALUES (strftime('%Y-%m-%d "
                                              "%H:%M:%f', 'now', 'localtime'), 1, 1, 0, 'S', 'E-MAIL INTEGRADO "
                                              "COM OUTLOOK') RETURNING GED");
        sqlite3_stmt *version = sqlitePrepare(db, "INSERT INTO GED_VERSOES (GED, VERSAO, DATA_HORA, USUARIO_LOGADO, "
                                                  "CONTEUDO) VALUES (?, 1, strftime('%Y-%m-%d %H:%M:%f', 'now', "
                                                  "'localtime'), 1, ?) RETURNING GED_VERSAO");
        sqlite3_stmt *mail = sqlitePrepare(db, "INSERT INTO CRM_EMAIL (DATA, DE, PARA, ASSUNTO, GED, ENTIDADE, ACAO) "
                                               "VALUES (?, ?, ?, ?, ?, 1, 0) RETURNING CRM_EMAIL");
        const auto step = [db](sqlite3_stmt *st) {
            if (sqlite3_step(st) != SQLITE_ROW)
                qFatal("sqlite3 insert: %s", sqlite3_errmsg(db));
            const sqlite3_int64 key = sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
            return key;
        };
        return [db, ged, version, mail, step, &messages] {
            for (const QByteArray &bytes : messages) {
                const BenchParsed p = benchParse(bytes);
                sqliteExec(db, "BEGIN");
                const sqlite3_int64 g = step(ged);
                sqlite3_bind_int64(version, 1, g);
                sqlite3_bind_blob(version, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
                const sqlite3_int64 v = step(version);
                sqlite3_bind_text(mail, 1, p.date.constData(), int(p.date.size()), SQLITE_STATIC);
                sqlite3_bind_text(mail, 2, p.from.constData(), int(p.from.size()), SQLITE_STATIC);
                sqlite3_bind_text(mail, 3, p.to.constData(), int(p.to.size()), SQLITE_STATIC);
                sqlite3_bind_text(mail, 4, p.subject.constData(), int(p.subject.size()), SQLITE_STATIC);
                sqlite3_bind_int64(mail, 5, v);
                step(mail);
                sqliteExec(db, "COMMIT");
            }
        };
    }
    PGconn *c = rawPg(server);
    pgPrepare(c, "ged",
              "INSERT INTO GED (DATA_HORA, USUARIO_LOGADO, ENTIDADE, ACAO, VISUALIZACAO_PUBLICA, OBSERVACOES) "
              "VALUES (LOCALTIMESTAMP(3), 1, 1, 0, 'S', 'E-MAIL INTEGRADO COM OUTLOOK') RETURNING GED",
              0);
    pgPrepare(c, "versao",
              "INSERT INTO GED_VERSOES (GED, VERSAO, DATA_HORA, USUARIO_LOGADO, CONTEUDO) "
              "VALUES ($1, 1, LOCALTIMESTAMP(3), 1, $2) RETURNING GED_VERSAO",
              2);
    pgPrepare(c, "email",
              "INSERT INTO CRM_EMAIL (DATA, DE, PARA, ASSUNTO, GED, ENTIDADE, ACAO) "
              "VALUES ($1, $2, $3, $4, $5, 1, 0) RETURNING CRM_EMAIL",
              5);
    const auto run = [c](const char *name, int n, const char *const *values, const int *lengths, const int *formats) {
        PGresult *r = PQexecPrepared(c, name, n, values, lengths, formats, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq insert: %s", PQerrorMessage(c));
        QByteArray key(PQgetvalue(r, 0, 0));
        PQclear(r);
        return key;
    };
    return [c, run, &messages] {
        for (const QByteArray &bytes : messages) {
            const BenchParsed p = benchParse(bytes);
            pgExec(c, "BEGIN");
            const QByteArray g = run("ged", 0, nullptr, nullptr, nullptr);
            const char *vv[] = {g.constData(), bytes.constData()};
            const int vl[] = {0, int(bytes.size())};
            const int vf[] = {0, 1};
            const QByteArray v = run("versao", 2, vv, vl, vf);
            const char *mv[] = {p.date.constData(), p.from.constData(), p.to.constData(), p.subject.constData(),
                                v.constData()};
            run("email", 5, mv, nullptr, nullptr);
            pgExec(c, "COMMIT");
        }
    };
}

// The Qt peer: the same parse and inserts through QSqlQuery.
std::function<void()> qtImport(const QString &server, const std::vector<QByteArray> &messages)
{
    QSqlDatabase db = rawDatabase(server);
    const bool sqlite = ServerAddress::parse(server).backend() == Backend::Sqlite;
    const QString now = sqlite ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')")
                               : QStringLiteral("LOCALTIMESTAMP(3)");
    auto ged = std::make_shared<QSqlQuery>(db);
    auto version = std::make_shared<QSqlQuery>(db);
    auto mail = std::make_shared<QSqlQuery>(db);
    if (!ged->prepare(QStringLiteral("INSERT INTO GED (DATA_HORA, USUARIO_LOGADO, ENTIDADE, ACAO, VISUALIZACAO_PUBLICA, "
                                     "OBSERVACOES) VALUES (%1, 1, 1, 0, 'S', 'E-MAIL INTEGRADO COM OUTLOOK') "
                                     "RETURNING GED").arg(now)) ||
        !version->prepare(QStringLiteral("INSERT INTO GED_VERSOES (GED, VERSAO, DATA_HORA, USUARIO_LOGADO, CONTEUDO) "
                                         "VALUES (?, 1, %1, 1, ?) RETURNING GED_VERSAO").arg(now)) ||
        !mail->prepare(QStringLiteral("INSERT INTO CRM_EMAIL (DATA, DE, PARA, ASSUNTO, GED, ENTIDADE, ACAO) "
                                      "VALUES (?, ?, ?, ?, ?, 1, 0) RETURNING CRM_EMAIL")))
        qFatal("QtSql prepare failed");
    const auto step = [](QSqlQuery &q) {
        if (!q.exec() || !q.next())
            qFatal("QtSql insert: %s", qPrintable(q.lastError().text()));
        const QVariant key = q.value(0);
        q.finish();
        return key;
    };
    return [db, ged, version, mail, step, &messages]() mutable {
        for (const QByteArray &bytes : messages) {
            const BenchParsed p = benchParse(bytes);
            db.transaction();
            const QVariant g = step(*ged);
            version->bindValue(0, g);
            version->bindValue(1, bytes);
            const QVariant v = step(*version);
            mail->bindValue(0, QDateTime::fromString(QString::fromLatin1(p.date), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            mail->bindValue(1, QString::fromUtf8(p.from));
            mail->bindValue(2, QString::fromUtf8(p.to));
            mail->bindValue(3, QString::fromUtf8(p.subject));
            mail->bindValue(4, v);
            step(*mail);
            db.commit();
        }
    };
}

void measure(const QString &label, const QString &root, const QString &server, int count)
{
    QTextStream out(stdout);
    auto dados = openData(server);
    auto dicionario = openDictionary(server);
    const QString maildir = QDir(root).filePath(QStringLiteral("Maildir"));
    QDir().mkpath(maildir + QStringLiteral("/cur"));
    QDir().mkpath(maildir + QStringLiteral("/tmp"));
    QDir().mkpath(maildir + QStringLiteral("/new"));
    std::vector<QByteArray> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back(benchMessage(i));
        QFile f(QStringLiteral("%1/new/%2.bench").arg(maildir).arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(messages.back()) != messages.back().size())
            qFatal("message write failed");
    }
    CrmService service(*dados, *dicionario, 1, QStringLiteral("ADMIN"));
    const auto empty = [&dados] {
        for (const char *table : {"CRM_EMAIL", "GED_VERSOES", "GED"})
            dados->execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    };
    // The import reads the mailbox from its files, as the user's does; the
    // C side is handed the bytes already read.
    const std::vector<Contender> import = {
        {QStringLiteral("import"), empty,
         [&] {
             const QList<MailboxMessage> read = MailboxReader::read(maildir);
             if (read.size() != count)
                 qFatal("the mailbox lost messages");
             for (const MailboxMessage &m : read)
                 service.fileMail(m.mail, 1, 0);
         }},
        {QStringLiteral("GMime + QtSql"), empty, qtImport(server, messages)},
        {QStringLiteral("GMime + C API"), empty, cImport(server, messages)},
    };
    out << label << " " << count << " messages imported: " << sideBySide(import, interleaved(import, 5))
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    g_mime_init();
    return onEachBackend(app.arguments(), QStringLiteral("--messages"), 500, measure);
}
