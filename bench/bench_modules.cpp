// The business modules against the C APIs, on SQLite and (with --pg URL)
// PostgreSQL, medians of interleaved rounds:
// - a 50 MB document added to the store and opened back (read and written
//   to the user's file) against binding and reading the same bytes as one
//   blob through sqlite3/libpq and writing them with QFile;
// - the task tab of a project of 5,000 tasks (read, first paint offscreen)
//   beside reading the same rows through QtSql (the Qt peer) and through
//   the C API, each painting the same bars on a QImage;
// - 2,000 reminders of a user listed against the same statement through
//   the C API.
//
//   bench_modules [--pg URL] [--pg-only] [--tasks N] [--rounds N]
//                 [--only documents|tasks|reminders]
#include "BenchSupport.h"

#include "common/db/Connection.h"
#include "modules/DocumentFiles.h"
#include "modules/DocumentStore.h"
#include "modules/ProjectService.h"
#include "modules/ReminderStore.h"
#include "modules/ui/GanttChart.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

using namespace BenchSupport;

namespace {

// Sets business modules against direct database calls in three workloads on each backend that
// onEachBackend yields: storing and reading back a 50 MB document, building and painting a
// project's task chart, and listing one user's reminders. measure seeds TAREFAS and LEMBRETES
// through a session it opens, then builds each figure's contenders as closures. The C API and
// QtSql builders open their raw handles before returning, so only statements, decoding and
// painting fall inside the timed closures. Each group goes through interleaved and sideBySide, and
// gOnly and gRounds, set in main before measure runs, pick the figures and their rounds.
const int kDocumentBytes = 50 * 1024 * 1024;
const int kReminders = 2000;

// The buffer is zeros with one byte set every 997 positions to i mod 253, so it isn't one repeated
// byte: position 997 holds 997 % 253 = 238.
QByteArray documentBytes()
{
    QByteArray bytes(kDocumentBytes, '\0');
    for (int i = 0; i < bytes.size(); i += 997)
        bytes[i] = char(i % 253);
    return bytes;
}

// Truncate makes every round write the full size; a failed open or a short write ends the program
// through qFatal.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("file write failed");
}

// The C API's round trip of one blob: insert, read back, write the file.
std::function<void()> cDocument(const QString &server, const QByteArray &bytes, const QString &path)
{
    // The backend is picked once, outside the timed closure, which captures bytes by reference, so
    // bytes must outlive the returned function.
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        return [db, &bytes, path] {
            sqlite3_stmt *ins = sqlitePrepare(db, "INSERT INTO GED (NOME_ARQUIVO, CONTEUDO) VALUES ('c.bin', ?) "
                                                  "RETURNING GED");
            // SQLITE_STATIC lets sqlite read the QByteArray in place without copying it, which
            // requires bytes to stay alive until the step has run.
            sqlite3_bind_blob(ins, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_ROW)
                qFatal("sqlite3 insert: %s", sqlite3_errmsg(db));
            const sqlite3_int64 key = sqlite3_column_int64(ins, 0);
            sqlite3_finalize(ins);
            sqlite3_stmt *sel = sqlitePrepare(db, "SELECT CONTEUDO FROM GED WHERE GED = ?");
            sqlite3_bind_int64(sel, 1, key);
            if (sqlite3_step(sel) != SQLITE_ROW)
                qFatal("sqlite3 read: %s", sqlite3_errmsg(db));
            // The blob pointer is valid only until the statement is finalized, so the bytes are
            // copied into back first.
            const QByteArray back(static_cast<const char *>(sqlite3_column_blob(sel, 0)), sqlite3_column_bytes(sel, 0));
            sqlite3_finalize(sel);
            writeFile(path, back);
        };
    }
    PGconn *c = rawPg(server);
    return [c, &bytes, path] {
        // A single parameter in binary format (1) with its length, so the 50 MB go as raw bytes
        // rather than as escaped text.
        const char *values[] = {bytes.constData()};
        const int lengths[] = {int(bytes.size())};
        const int formats[] = {1};
        PGresult *r = PQexecParams(c, "INSERT INTO GED (NOME_ARQUIVO, CONTEUDO) VALUES ('c.bin', $1) RETURNING GED", 1,
                                   nullptr, values, lengths, formats, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq insert: %s", PQerrorMessage(c));
        // The new key comes back as text and is passed unchanged as the select's text parameter.
        const QByteArray key = PQgetvalue(r, 0, 0);
        PQclear(r);
        const char *keys[] = {key.constData()};
        // Result format 0 asks for text, so the bytea arrives escaped; PQunescapeBytea turns it
        // back into bytes in memory that PQfreemem releases.
        r = PQexecParams(c, "SELECT CONTEUDO FROM GED WHERE GED = $1", 1, nullptr, keys, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq read: %s", PQerrorMessage(c));
        size_t size = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(r, 0, 0)), &size);
        writeFile(path, QByteArray(reinterpret_cast<const char *>(raw), qsizetype(size)));
        PQfreemem(raw);
        PQclear(r);
    };
}

// Shared by cTasks and qtTasks, so both sides read the same rows of project 1 in the same order.
const char *const kTasksSql =
    "SELECT TAREFA, SINTESE, INICIO, DEAD_LINE FROM TAREFAS WHERE PROJETO = 1 ORDER BY INICIO, TAREFA";

// The bars of the rows a window's height shows, painted on an image of the
// window's size: what both sides of the task tab's figure draw.
void paintTaskBars(const std::vector<std::pair<QDate, QDate>> &bars)
{
    // 900 by 700 is the size of the scroll area the task tab is grabbed in.
    QImage image(900, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QDate origin(2026, 1, 1);
    // Rows are 18 pixels apart from y 36, and only those starting above 700 are drawn: i from 0 to
    // 36, since 36 + 37 * 18 = 702. A bar starts 20 pixels per day after the origin past x 685 and
    // is 20 pixels per day wide, both ends counted, so a five-day span from day 0 to day 5 is 120
    // pixels.
    for (size_t i = 0; i < bars.size() && int(36 + i * 18) < image.height(); ++i)
        p.fillRect(685 + int(origin.daysTo(bars[i].first)) * 20, int(36 + i * 18 + 4),
                   int(bars[i].first.daysTo(bars[i].second) + 1) * 20, 10, QColor(0x31, 0x6A, 0xC5));
}

// The C API's task tab: the rows read, their bars painted on an image of
// the window's size.
std::function<void()> cTasks(const QString &server)
{
    // The painter is copied into both closures, so every side paints through the same function.
    const auto paint = paintTaskBars;
    const char *sql = kTasksSql;
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        return [db, sql, paint] {
            sqlite3_stmt *st = sqlitePrepare(db, sql);
            std::vector<std::pair<QDate, QDate>> bars;
            std::vector<QString> texts;
            while (sqlite3_step(st) == SQLITE_ROW) {
                texts.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
                // Only the first 10 characters of each text column are parsed, the ISO date part,
                // so any time of day after it is dropped.
                bars.emplace_back(QDate::fromString(QString::fromLatin1(reinterpret_cast<const char *>(
                                                                          sqlite3_column_text(st, 2)), 10),
                                                    Qt::ISODate),
                                  QDate::fromString(QString::fromLatin1(reinterpret_cast<const char *>(
                                                                          sqlite3_column_text(st, 3)), 10),
                                                    Qt::ISODate));
            }
            sqlite3_finalize(st);
            paint(bars);
        };
    }
    PGconn *c = rawPg(server);
    return [c, sql, paint] {
        // PQexec fetches every row into one text result before the loop walks it.
        PGresult *r = PQexec(c, sql);
        std::vector<std::pair<QDate, QDate>> bars;
        std::vector<QString> texts;
        for (int i = 0; i < PQntuples(r); ++i) {
            texts.push_back(QString::fromUtf8(PQgetvalue(r, i, 1)));
            bars.emplace_back(QDate::fromString(QString::fromLatin1(PQgetvalue(r, i, 2), 10), Qt::ISODate),
                              QDate::fromString(QString::fromLatin1(PQgetvalue(r, i, 3), 10), Qt::ISODate));
        }
        PQclear(r);
        paint(bars);
    };
}

// The Qt peer's task tab: the same rows through a forward-only QSqlQuery,
// their dates as date-times (a task keeps its time of day), the same bars.
std::function<void()> qtTasks(const QString &server)
{
    // The QSqlDatabase is opened before the clock and copied into the closure.
    QSqlDatabase db = rawDatabase(server);
    return [db] {
        QSqlQuery q(db);
        // Forward-only lets the driver drop each row once it is passed instead of keeping the
        // whole result for scrolling back.
        q.setForwardOnly(true);
        if (!q.exec(QString::fromLatin1(kTasksSql)))
            qFatal("QtSql tasks: %s", qPrintable(q.lastError().text()));
        std::vector<std::pair<QDate, QDate>> bars;
        std::vector<QString> texts;
        while (q.next()) {
            texts.push_back(q.value(1).toString());
            const QDateTime start = q.value(2).toDateTime();
            const QDateTime end = q.value(3).toDateTime();
            // An invalid date would paint a wrong bar without notice, so the run stops instead.
            if (!start.isValid() || !end.isValid())
                qFatal("QtSql tasks: a date read as invalid");
            bars.emplace_back(start.date(), end.date());
        }
        paintTaskBars(bars);
    };
}

// Reads and decodes the reminder rows of user 7 into a vector that is then discarded, just as the
// store's list result is discarded in measure.
std::function<void()> cReminders(const QString &server)
{
    const char *sql = "SELECT LEMBRETE, DESCRICAO FROM LEMBRETES WHERE USUARIO = 7 ORDER BY LEMBRETE";
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        return [db, sql] {
            sqlite3_stmt *st = sqlitePrepare(db, sql);
            std::vector<std::pair<qint64, QString>> rows;
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.emplace_back(sqlite3_column_int64(st, 0),
                                  QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
            sqlite3_finalize(st);
        };
    }
    PGconn *c = rawPg(server);
    return [c, sql] {
        PGresult *r = PQexec(c, sql);
        std::vector<std::pair<qint64, QString>> rows;
        for (int i = 0; i < PQntuples(r); ++i)
            rows.emplace_back(QByteArray(PQgetvalue(r, i, 0)).toLongLong(), QString::fromUtf8(PQgetvalue(r, i, 1)));
        PQclear(r);
    };
}

// The figures asked for (--only NAME: that one alone) and the rounds of
// each (--rounds N).
QString gOnly;
int gRounds = 5;

// True for every figure when --only is absent or empty, otherwise only for the named one, so a
// name matching none of the three runs nothing.
bool wanted(const char *figure)
{
    return gOnly.isEmpty() || gOnly == QLatin1String(figure);
}

// Called once per backend: label prefixes each output line, and tasks is the --tasks count, 5000
// unless given.
void measure(const QString &label, const QString &root, const QString &server, int tasks)
{
    QTextStream out(stdout);
    SessionState session;
    openWindowSession(session, root, server);
    Connection &d = *session.dados;
    const bool sqlite = d.backend() == Backend::Sqlite;
    // TAREFAS is created with each dialect's own generated key; the PostgreSQL timestamps keep
    // milliseconds.
    d.execute(sqlite ? QStringLiteral("CREATE TABLE TAREFAS (TAREFA INTEGER PRIMARY KEY AUTOINCREMENT, SINTESE "
                                      "VARCHAR(255), PROJETO NUMERIC(10), INICIO TIMESTAMP, DEAD_LINE TIMESTAMP, "
                                      "USUARIO_LOGADO NUMERIC(10), DATA_HORA TIMESTAMP)")
                     : QStringLiteral("CREATE TABLE TAREFAS (TAREFA BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY "
                                      "KEY, SINTESE VARCHAR(255), PROJETO NUMERIC(10), INICIO TIMESTAMP(3), DEAD_LINE "
                                      "TIMESTAMP(3), USUARIO_LOGADO NUMERIC(10), DATA_HORA TIMESTAMP(3))"));
    {
        // All seed rows go in one transaction, so the seeding costs one commit rather than one per
        // row.
        Transaction t(d);
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
        // Start dates cycle over 300 days and each task ends 5 days after its start: task 301
        // starts on day 1 and ends on day 6.
        for (int i = 0; i < tasks; ++i)
            d.execute(QStringLiteral("INSERT INTO TAREFAS (SINTESE, PROJETO, INICIO, DEAD_LINE, USUARIO_LOGADO, "
                                     "DATA_HORA) VALUES (:S, 1, :I, :F, 1, :I)"),
                      {{QStringLiteral("S"), QStringLiteral("Tarefa %1").arg(i)},
                       {QStringLiteral("I"), start.addDays(i % 300)},
                       {QStringLiteral("F"), start.addDays(i % 300 + 5)}});
        for (int i = 0; i < kReminders; ++i)
            d.execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (7, :D)"),
                      {{QStringLiteral("D"), QStringLiteral("Lembrete número %1").arg(i)}});
        t.commit();
    }
    const int rounds = gRounds;

    const QByteArray bytes = documentBytes();
    QTemporaryDir files;
    const QString folder = files.path();
    // Given as the setup of both document contenders, it deletes GED's rows, so each insert meets
    // an empty table.
    const auto empty = [&] { d.execute(QStringLiteral("DELETE FROM GED")); };
    const std::vector<Contender> documents = {
        {QStringLiteral("store"), empty,
         [&] {
             DocumentStore store(d);
             NewDocument doc;
             doc.fileName = QStringLiteral("/tmp/documento.bin");
             doc.content = bytes;
             const qint64 key = store.add(doc);
             // The stored content is read back by key and written into the temporary folder
             // through DocumentFiles, the module's counterpart of writeFile.
             DocumentFiles::write(folder, doc.fileName, store.content(key));
         }},
        {QStringLiteral("C API"), empty, cDocument(server, bytes, folder + QStringLiteral("/c.bin"))},
    };
    // Each group's closures are built before wanted is checked, so the raw handles of cDocument,
    // cTasks and cReminders are opened even for figures that don't run.
    if (wanted("documents"))
        out << label << " document 50 MB: "
            << sideBySide(documents, interleaved(documents, rounds),
                          Baseline::otherStatements(
                              QStringLiteral("the same bytes bound and read as one blob, written with QFile")))
            << Qt::endl;

    // The task tab's chart in its scroll area, at a window's size.
    const std::vector<Contender> taskTab = {
        {QStringLiteral("task tab"), {},
         [&] {
             QScrollArea area;
             area.resize(900, 700);
             // The chart is made with new and handed to the scroll area, which owns it and deletes
             // it when the area is destroyed at the end of the lambda.
             auto *chart = new GanttChart(true);
             chart->model().setRows(ProjectService(d, 1).taskChart(1));
             // The model's rows are set and announced before the chart is put in the area; grab
             // then renders it offscreen, so reading and the first paint both fall inside the
             // clock.
             chart->rowsChanged();
             area.setWidget(chart);
             area.grab();
         }},
        {QStringLiteral("QtSql"), {}, qtTasks(server)},
        {QStringLiteral("C API"), {}, cTasks(server)},
    };
    if (wanted("tasks"))
        out << label << " task tab of " << tasks << " tasks: "
            << sideBySide(taskTab, interleaved(taskTab, rounds),
                          Baseline::otherStatements(
                              QStringLiteral("the same rows read, the same bars painted on a QImage")))
            << Qt::endl;

    // User 7 is the user the seeding gave every LEMBRETES row, and the one cReminders selects.
    const std::vector<Contender> reminders = {
        {QStringLiteral("store"), {}, [&] { ReminderStore(d, 7).list(); }},
        {QStringLiteral("C API"), {}, cReminders(server)},
    };
    if (wanted("reminders"))
        out << label << " " << kReminders << " reminders: "
            << sideBySide(reminders, interleaved(reminders, rounds),
                          Baseline::sameStatements(QStringLiteral("written out")))
            << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The globals are set before onEachBackend calls measure, which reads them.
    gOnly = textOption(app.arguments(), QStringLiteral("--only"));
    gRounds = countOption(app.arguments(), QStringLiteral("--rounds"), 5);
    return onEachBackend(app.arguments(), QStringLiteral("--tasks"), 5000, measure);
}
