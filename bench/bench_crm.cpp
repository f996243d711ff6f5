// The CRM against the C APIs, on SQLite and (with --pg URL) PostgreSQL,
// medians of interleaved rounds:
// - 500 messages of a Maildir read, parsed and filed under an account
//   (MailboxReader and CrmService::fileMail: GED, GED_VERSOES and
//   CRM_EMAIL, one transaction per message) against GMime parsing the same
//   bytes alone plus the same three inserts per message through
//   sqlite3/libpq, each message in its own transaction, keys returned by
//   the inserts; the Qt peer does the same through QSqlQuery;
// - 100,000 accounts with two addresses and two phones each (ENDERECOS and
//   TELEFONES indexed on ENTIDADE): Enter in the "Nome" box of the real
//   TFCRM, offscreen, to its accounts grid painted, against the same bound
//   statement (caught as the window ran it) run and fetched through
//   sqlite3/libpq;
// - the CRM opened (made and painted offscreen) with ten task tabs of
//   5,000 actions each, against every statement the opening ran (caught
//   on both connections) run again raw with its rows fetched.
//
//   bench_crm [--pg URL] [--pg-only] [--messages N] [--search TEXT]
//             [--rounds N] [--only import|search|open]
#include "BenchSupport.h"
#include "CrmTables.h"
#include "RawReplay.h"

#include "common/db/Connection.h"
#include "dialogs/ErrorReporter.h"
#include "modules/CrmService.h"
#include "modules/MailboxReader.h"
#include "modules/ui/CrmGrid.h"
#include "modules/ui/TFCRM.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <gmime/gmime.h>

using namespace BenchSupport;

namespace {

// Message i carries encoded-word headers in two charsets and a seconds field of i % 60 padded to
// two digits; i = 75 gives 09:15:15. The body is one line repeated 40 times.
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
    // Bytes exactly as GMime returns them. to holds every recipient rendered as one string.
    QByteArray subject, from, to, date;
};

// Parses from memory and copies out the subject, the first sender's display name, all recipients
// and the date. Every GObject taken is released before returning. The code relies on From and Date
// being present, which benchMessage always writes.
BenchParsed benchParse(const QByteArray &bytes)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    BenchParsed p;
    p.subject = g_mime_message_get_subject(message);
    InternetAddressList *from = g_mime_message_get_from(message);
    // Only the first From address is used, and only its display name.
    p.from = internet_address_get_name(internet_address_list_get_address(from, 0));
    InternetAddressList *all = g_mime_message_get_all_recipients(message);
    char *to = internet_address_list_to_string(all, nullptr, FALSE);
    p.to = to;
    g_free(to);
    // The recipient list is released here; subject and from come back from getters and are not
    // unreffed.
    g_object_unref(all);
    GDateTime *date = g_mime_message_get_date(message);
    // Milliseconds are written as a fixed .000, for example 2026-03-02 09:15:15.000, the form
    // qtImport parses back.
    char *text = g_date_time_format(date, "%Y-%m-%d %H:%M:%S.000");
    p.date = text;
    g_free(text);
    g_object_unref(message);
    g_object_unref(parser);
    // The message, then the parser, then the stream: each object is released after the ones built
    // on it.
    g_object_unref(stream);
    return p;
}

// Prepares the three inserts once on a raw connection. It returns a closure that, for each
// message, parses with GMime and writes GED, GED_VERSOES and CRM_EMAIL in one transaction, passing
// each RETURNING key on. The closure keeps messages by reference, so the vector must outlive it.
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
        // Each insert ends in RETURNING, so success is SQLITE_ROW rather than SQLITE_DONE. The key
        // is read before reset discards the row.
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
                // GED takes no parameters, so the same prepared statement only needs stepping.
                const sqlite3_int64 g = step(ged);
                // The new GED key becomes the version row's first parameter.
                sqlite3_bind_int64(version, 1, g);
                // The whole raw message is stored as the CONTEUDO blob. SQLITE_STATIC holds
                // because bytes lives in messages.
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
    // Any backend other than SQLite takes the libpq path.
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
    // RETURNING makes each insert produce a row, so success is PGRES_TUPLES_OK. The key comes back
    // as text and is passed on as text.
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
            // The key is text, so its length entry is ignored. The message goes in binary format
            // with its exact length, so its bytes are sent as they are.
            const int vl[] = {0, int(bytes.size())};
            const int vf[] = {0, 1};
            const QByteArray v = run("versao", 2, vv, vl, vf);
            const char *mv[] = {p.date.constData(), p.from.constData(), p.to.constData(), p.subject.constData(),
                                v.constData()};
            // The CRM_EMAIL key is fetched like the others, then dropped.
            run("email", 5, mv, nullptr, nullptr);
            pgExec(c, "COMMIT");
        }
    };
}

// The Qt peer: the same parse and inserts through QSqlQuery.
std::function<void()> qtImport(const QString &server, const std::vector<QByteArray> &messages)
{
    // The same parse and the same three inserts per message, through QSqlQuery. now picks the
    // backend's current-timestamp expression.
    QSqlDatabase db = rawDatabase(server);
    const bool sqlite = ServerAddress::parse(server).backend() == Backend::Sqlite;
    const QString now = sqlite ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')")
                               : QStringLiteral("LOCALTIMESTAMP(3)");
    // Shared pointers let the prepared queries live inside the returned std::function and be
    // shared by its copies.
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
    // next() fetches the RETURNING row. finish() then releases it before the query runs again on
    // the next message.
    const auto step = [](QSqlQuery &q) {
        if (!q.exec() || !q.next())
            qFatal("QtSql insert: %s", qPrintable(q.lastError().text()));
        const QVariant key = q.value(0);
        q.finish();
        return key;
    };
    // mutable, because transaction and commit are called on the captured copy of db.
    return [db, ged, version, mail, step, &messages]() mutable {
        for (const QByteArray &bytes : messages) {
            const BenchParsed p = benchParse(bytes);
            db.transaction();
            const QVariant g = step(*ged);
            version->bindValue(0, g);
            version->bindValue(1, bytes);
            const QVariant v = step(*version);
            // The date text goes back into a QDateTime using the pattern that matches benchParse's
            // format.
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

// The figures asked for (--only NAME: that one alone) and the rounds of
// each (--rounds N).
QString gOnly;
int gRounds = 5;

// With no --only every figure is wanted; otherwise only the one named exactly.
bool wanted(const char *figure)
{
    return gOnly.isEmpty() || gOnly == QLatin1String(figure);
}

const int kAccounts = 100000;
const int kTaskTabs = 10;
// The open figure checks the summed grid rows against kTaskTabs * kTaskTabRows, which is 50,000.
const int kTaskTabRows = 5000;

// 100,000 accounts, each with two addresses and two phones. Their names are
// a first name and a surname of ten each (none inside another) and the
// account's number, so a "first surname" search finds one account in a
// hundred, four rows each.
void fillAccounts(Connection &d)
{
    CrmTables::create(d);
    // A recursive CTE yielding 1..kAccounts, prepended to each bulk INSERT below.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) ").arg(kAccounts);
    // Ten slots of ten characters each, picked by SUBSTR from a digit of I. For I = 123, (123 /
    // 10) % 10 = 2 picks slot 2 of firsts and 123 % 10 = 3 picks slot 3 of lasts, giving PEDRO
    // PEREIRA 123.
    const QString firsts = QStringLiteral("'JOAO      MARIA     PEDRO     ANA       LUCAS     BEATRIZ   RAFAEL    "
                                          "CAMILA    TIAGO     HELENA    '");
    const QString lasts = QStringLiteral("'SILVA     SOUZA     OLIVEIRA  PEREIRA   COSTA     RODRIGUES ALMEIDA   "
                                         "NASCIMENTOLIMA      ARAUJO    '");
    // The three bulk inserts and both indexes commit together.
    Transaction t(d);
    d.execute(numbers + QStringLiteral("INSERT INTO ENTIDADES (ENTIDADE, NOME, NOME_FANTASIA, INSCRICAO_FEDERAL, COR) "
                                       "SELECT I, TRIM(SUBSTR(%1, ((I / 10) % 10) * 10 + 1, 10)) || ' ' || "
                                       "TRIM(SUBSTR(%2, (I % 10) * 10 + 1, 10)) || ' ' || I, 'COMERCIAL ' || I, "
                                       "'000.000.' || I, (I % 7) * 4000 FROM N")
                            .arg(firsts, lasts));
    // UNION ALL gives each account two address rows, with cities offset by 7 between them.
    d.execute(numbers + QStringLiteral("INSERT INTO ENDERECOS (ENTIDADE, TIPO_ENDERECO, CIDADE, ESTADO, PAIS) "
                                       "SELECT I, 'COMERCIAL', 'CIDADE ' || (I % 500), 'SP', 'BRASIL' FROM N UNION ALL "
                                       "SELECT I, 'ENTREGA', 'CIDADE ' || ((I + 7) % 500), 'MG', 'BRASIL' FROM N"));
    d.execute(numbers + QStringLiteral("INSERT INTO TELEFONES (ENTIDADE, CONTATO, DDD, NUMERO) "
                                       "SELECT I, 'CONTATO A' || I, 11, 30000000 + I FROM N UNION ALL "
                                       "SELECT I, 'CONTATO B' || I, 21, 40000000 + I FROM N"));
    // The indexes are built after the rows are in, not maintained row by row.
    d.execute(QStringLiteral("CREATE INDEX ENDERECOS_ENTIDADE ON ENDERECOS (ENTIDADE)"));
    d.execute(QStringLiteral("CREATE INDEX TELEFONES_ENTIDADE ON TELEFONES (ENTIDADE)"));
    t.commit();
    // ANALYZE runs after the commit, so the planner's statistics see all the rows.
    d.execute(QStringLiteral("ANALYZE"));
}

// Ten task tabs over 50,000 actions of another user, 5,000 of a type each,
// their follow-ups spread over days and times (no two alike).
void fillTaskTabs(Connection &d, Connection &dic)
{
    const bool sqlite = d.backend() == Backend::Sqlite;
    // Each row's follow-up is offset by I % 400 days and I % 997 minutes, in each backend's own
    // date syntax. For I = 1001 that is 201 days and 4 minutes after the base.
    const QString followUp = sqlite ? QStringLiteral("STRFTIME('%Y-%m-%d %H:%M:%f', '2026-01-01 08:00', '+' || (I % 400) "
                                                     "|| ' days', '+' || (I % 997) || ' minutes')")
                                    : QStringLiteral("TIMESTAMP '2026-01-01 08:00' + (I % 400) * INTERVAL '1 day' + "
                                                     "(I % 997) * INTERVAL '1 minute'");
    Transaction t(d);
    // TIPO_ACAO = (I % 10) + 1, so each type from 1 to 10 gets 5,000 of the 50,000 rows. All rows
    // belong to user 2.
    d.execute(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                             "INSERT INTO ACOES (ENTIDADE, NOME, CONTATO, CIDADE, ESTADO, TELEFONE, FOLLOW_UP, "
                             "TIPO_ACAO, STATUS, USUARIO_LOGADO) SELECT I, 'CLIENTE ' || I, 'CONTATO ' || I, "
                             "'CIDADE ' || (I % 500), 'SP', '(11) 3000-' || I, %2, (I % %3) + 1, 'P', 2 FROM N")
                  .arg(kTaskTabs * kTaskTabRows)
                  .arg(followUp)
                  .arg(kTaskTabs));
    d.execute(QStringLiteral("CREATE INDEX ACOES_TIPO_ACAO ON ACOES (TIPO_ACAO)"));
    t.commit();
    d.execute(QStringLiteral("ANALYZE"));
    // The tab definitions go in the dictionary connection's own transaction, separate from the
    // data one.
    Transaction td(dic);
    const QList<std::pair<const char *, const char *>> fields = {
        {"ACAO", "Registro"}, {"NOME", "Nome"},         {"CONTATO", "Contato"},     {"CIDADE", "Cidade"},
        {"ESTADO", "UF"},     {"TELEFONE", "Telefone"}, {"FOLLOW_UP", "Follow-up"}};
    QStringList active;
    for (int tab = 1; tab <= kTaskTabs; ++tab) {
        // One CRM_PARAMS row per tab. Its ORDEM is the tab number and its SQL selects that action
        // type for user 2.
        dic.execute(QStringLiteral("INSERT INTO CRM_PARAMS (ORDEM, TITULO, ACIONAMENTO, SQL) VALUES (:O, :T, 'ACOES', :S)"),
                    {{QStringLiteral("O"), tab},
                     {QStringLiteral("T"), QStringLiteral("Ações do Tipo %1").arg(tab)},
                     {QStringLiteral("S"), QStringLiteral("SELECT ACAO, NOME, CONTATO, CIDADE, ESTADO, TELEFONE, FOLLOW_UP "
                                                          "FROM ACOES WHERE TIPO_ACAO = %1 AND USUARIO_LOGADO = 2 "
                                                          "ORDER BY ACAO")
                                                   .arg(tab)}});
        // Seven CRM_CAMPOS rows per tab, with ORDEM_CAMPO running from 1 to 7 in the order of
        // fields.
        for (int f = 0; f < fields.size(); ++f)
            dic.execute(QStringLiteral("INSERT INTO CRM_CAMPOS (ORDEM, ORDEM_CAMPO, CAMPO, TITULO, TAMANHO) "
                                       "VALUES (:O, :C, :CAMPO, :T, 12)"),
                        {{QStringLiteral("O"), tab},
                         {QStringLiteral("C"), f + 1},
                         {QStringLiteral("CAMPO"), QString::fromLatin1(fields[f].first)},
                         {QStringLiteral("T"), QString::fromUtf8(fields[f].second)}});
        active << QString::number(tab);
    }
    td.commit();
    // User 1's CRM_ATIVOS becomes 1,2,...,10, written on the data connection outside both
    // transactions.
    d.execute(QStringLiteral("UPDATE USUARIOS SET CRM_ATIVOS = :A WHERE USUARIO = 1"),
              {{QStringLiteral("A"), active.join(QLatin1Char(','))}});
}

void loadUser(SessionState &session)
{
    // Rereading the row lets session.user see changes made to USUARIOS, such as CRM_ATIVOS from
    // fillTaskTabs.
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
}

// The statements `recorded` on the data (tag 0) and dictionary (tag 1)
// connections, run again raw with every row fetched.
std::function<void()> replay(RawReplay::RawPair &raw, std::vector<RawReplay::Statement> recorded)
{
    // Shared pointers let the returned closure be copied into a Contender and still use one runner
    // per connection.
    auto data = std::make_shared<RawReplay::RawRunner>(raw.data, raw.pgData);
    auto dictionary = std::make_shared<RawReplay::RawRunner>(raw.dictionary, raw.pgDictionary);
    auto statements = std::make_shared<std::vector<RawReplay::Statement>>(std::move(recorded));
    return [data, dictionary, statements] {
        for (const RawReplay::Statement &s : *statements) {
            // Rows are fetched into a fresh container for each statement and then discarded.
            RawReplay::Rows rows;
            (s.tag == 0 ? data : dictionary)->run(s, &rows);
        }
    };
}

void measureWindow(const QString &label, const QString &root, const QString &server, const QString &search)
{
    QTextStream out(stdout);
    SessionState session;
    openWindowSession(session, root, server, QStringLiteral("ADMIN"));
    BenchShell shell(session);
    QStringList reported;
    // User errors are collected instead, so a failed untimed run can be caught and made fatal.
    ErrorReporter::setHandler([&reported](const UserError &e) { reported << e.message(); });
    // Registers a statement under this name in the dictionary before any window opens.
    session.dicionario->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES "
                                               "('UDF_USUARIO_PROPRIETARIOS_CRM', 'SELECT :P1 AS USUARIO_PROPRIETARIO')"));
    fillAccounts(*session.dados);
    loadUser(session);
    const int rounds = gRounds;

    // Enter in "Nome" to the painted accounts grid.
    if (wanted("search")) {
        auto *w = new TFCRM(session, shell);
        w->resize(1000, 700);
        w->show();
        w->PageControl->setCurrentWidget(w->TabContas);
        // Lets the shown window finish its pending events before the untimed run.
        QApplication::processEvents();
        // Press and release go straight to Edit1, and grab forces the accounts grid to paint.
        const auto enter = [w] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(w->Edit1, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(w->Edit1, &release);
            w->GridEntidades->grab();
        };
        w->Edit1->setText(search);
        // One untimed Enter is recorded on the data connection as tag 0, to capture the statements
        // the window runs.
        RawReplay::Recorder recorder;
        recorder.watch(*session.dados, 0);
        recorder.start();
        enter();
        recorder.stop();
        const int rows = w->GridEntidades->rowCount();
        // Zero rows, or any reported error, means the window's search failed, so nothing is timed.
        if (!reported.isEmpty() || rows == 0)
            qFatal("the accounts search failed: %s", qPrintable(reported.join(QLatin1Char('\n'))));
        RawReplay::RawPair raw(server, session);
        const std::vector<Contender> contenders = {
            {QStringLiteral("Enter to painted grid"),
             // From the list as the window opens it: empty.
             [w] {
                 // Clears the grid, so each timed Enter fills it from empty.
                 w->GridEntidades->setRows(RowSet(), {});
                 QApplication::processEvents();
             },
             enter},
            {QStringLiteral("C API"), {},
             replay(raw, recorder.of(0, [](const RawReplay::Statement &s) {
                        return s.text.contains(QLatin1String("FROM ENTIDADES A"));
                    }))},
        };
        out << label << " accounts search \"" << search << "\" (" << kAccounts << " accounts, " << rows
            << " rows): " << sideBySide(contenders, interleaved(contenders, rounds),
                                    Baseline::sameStatements(QStringLiteral("caught as the window ran it")))
            << Qt::endl;
        delete w;
    }

    // The CRM opened with its ten task tabs.
    if (wanted("open")) {
        // The tab definitions change USUARIOS, so the user is reloaded before any window opens.
        fillTaskTabs(*session.dados, *session.dicionario);
        loadUser(session);
        TFCRM *w = nullptr;
        // w is captured by reference, so close can delete whichever window the last open made.
        const auto open = [&w, &session, &shell] {
            w = new TFCRM(session, shell);
            w->resize(1000, 700);
            w->grab();
        };
        const auto close = [&w] {
            delete w;
            w = nullptr;
            QApplication::processEvents();
        };
        RawReplay::Recorder recorder;
        recorder.watch(*session.dados, 0);
        // The opening reads both connections, so both are recorded, data as tag 0 and dictionary
        // as tag 1.
        recorder.watch(*session.dicionario, 1);
        recorder.start();
        open();
        recorder.stop();
        int rows = 0;
        // Tabs with no grid count as zero rows.
        for (const TFCRM::TaskTab &t : w->taskTabs())
            rows += t.grid ? t.grid->rowCount() : 0;
        if (!reported.isEmpty() || rows != kTaskTabs * kTaskTabRows)
            qFatal("the CRM's task tabs failed (%d rows): %s", rows, qPrintable(reported.join(QLatin1Char('\n'))));
        // The recorded window is closed before timing, so the first timed open starts with no
        // window.
        close();
        RawReplay::RawPair raw(server, session);
        // Statements that isControl flags are left out of the replay.
        const std::vector<RawReplay::Statement> statements =
            recorder.of(0, [](const RawReplay::Statement &s) { return !RawReplay::isControl(s); });
        // The replay runs all data statements first, then all dictionary ones, whatever their
        // order when recorded.
        std::vector<RawReplay::Statement> all = statements;
        for (const RawReplay::Statement &s : recorder.of(1, [](const RawReplay::Statement &s) {
                 return !RawReplay::isControl(s);
             }))
            all.push_back(s);
        const std::vector<Contender> contenders = {
            {QStringLiteral("CRM opened"), close, open},
            {QStringLiteral("raw statements"), {}, replay(raw, all)},
        };
        out << label << " CRM opened with " << kTaskTabs << " task tabs of " << kTaskTabRows << " rows ("
            << all.size() << " statements): " << sideBySide(contenders, interleaved(contenders, rounds),
                          Baseline::sameStatements(QStringLiteral("caught as the opening ran them")))
            << Qt::endl;
        // Deletes the window left by the last timed round.
        close();
    }
    // Clears the handler installed above, before collected is destroyed.
    ErrorReporter::setHandler({});
}

void measure(const QString &label, const QString &root, const QString &server, int count)
{
    QTextStream out(stdout);
    auto dados = openData(server);
    auto dicionario = openDictionary(server);
    // Builds a Maildir under root with cur, tmp and new. Message i is written to new with a
    // six-digit zero-padded name, for example 000042.bench.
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
        // Rows that carry a GED key are deleted before GED itself.
        for (const char *table : {"CRM_EMAIL", "GED_VERSOES", "GED"})
            dados->execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    };
    // The import reads the mailbox from its files, as the user's does; the
    // C side is handed the bytes already read.
    const std::vector<Contender> import = {
        {QStringLiteral("import"), empty,
         [&] {
             // Reading the mailbox is inside the timed body. If fewer messages than were written
             // come back, the run stops.
             const QList<MailboxMessage> read = MailboxReader::read(maildir);
             if (read.size() != count)
                 qFatal("the mailbox lost messages");
             for (const MailboxMessage &m : read)
                 service.fileMail(m.mail, 1, 0);
         }},
        {QStringLiteral("GMime + QtSql"), empty, qtImport(server, messages)},
        {QStringLiteral("GMime + C API"), empty, cImport(server, messages)},
    };
    out << label << " " << count << " messages imported: " << sideBySide(import, interleaved(import, gRounds),
                      Baseline::otherStatements(QStringLiteral("GMime parsing the same bytes, then the same three "
                                                               "inserts a message written out")))
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform unless one is already set, so the windows can paint
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // GMime is initialised once, before any parse.
    g_mime_init();
    // The default search, maria souza, matches names MARIA SOUZA n for account numbers ending in
    // 11 (11, 111, 211, ...), which is 1,000 of the 100,000.
    const QString search = textOption(app.arguments(), QStringLiteral("--search"), QStringLiteral("maria souza"));
    gOnly = textOption(app.arguments(), QStringLiteral("--only"));
    gRounds = countOption(app.arguments(), QStringLiteral("--rounds"), 5);
    return onEachBackend(app.arguments(), QStringLiteral("--messages"), 500,
                         [&search](const QString &label, const QString &root, const QString &server, int count) {
                             // On each backend the import figure runs first, then the window
                             // figures in a session of their own.
                             if (wanted("import"))
                                 measure(label, root, server, count);
                             if (wanted("search") || wanted("open"))
                                 measureWindow(label, root, server, search);
                         });
}
