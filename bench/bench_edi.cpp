// A received EDI file of fixed lines (8 fields: numbers with decimals,
// texts, dates) read into a return table by EdiReceivedImport (our parsing,
// the return master, the chunked inserts and the commit), beside the C-API
// limit for the same rows already parsed: sqlite3 prepared inserts in one
// transaction, or PostgreSQL's COPY through libpq. The file and the raw
// rows are built before the clock; contenders take turns in each round;
// figures are medians.
// A second figure: a file of item lines read by a form window's import
// (EdiWindowImport on the sample order window, with nobody at the screen)
// and stored by the window's save, beside the same item rows inserted
// through the C API in one transaction.
// A third: an export of fixed lines by EdiExportRun (the record type's
// query, the lines, the file written whole), beside reading the same rows
// raw (sqlite3 or libpq) and writing the same bytes with QFile.
// Each of the three also beside its Qt peer (the same rows inserted, or
// read, through QSqlQuery), which takes turns with the C-API side in rounds
// of its own after those of ours.
// A fourth, once: a 50 MB file uploaded and downloaded by CurlFtpClient
// against the tests' FTP server on loopback, beside the curl command moving
// the same file to and from the same server (TALVENOR_SOURCE_DIR names the
// source tree holding that server's script).
//
//   bench_edi [--lines N] [--window-lines N] [--rounds N] [--pg URL] [--pg-only] [--only received|window|export|ftp] [--ftp-mb N] [--chunk N]

#include "BenchSupport.h"

#include "OrderEntry.h"
#include "TestFtpServer.h"
#include "SampleBusinessTables.h"

#include "common/dictionary/DictionaryRows.h"
#include "engine/edi/EdiWindowImport.h"
#include "common/schema/TableSpec.h"
#include "engine/edi/EdiExportFiles.h"
#include "engine/edi/EdiExportRun.h"
#include "engine/edi/EdiLineWriter.h"
#include "engine/edi/EdiFtp.h"
#include "engine/edi/EdiReceivedImport.h"
#include "engine/form/DictionarySql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace BenchSupport;

namespace {

// Rounds per interleaved comparison, shared by every measurement in the file; --rounds overrides
// it.
int gRounds = 5;
// Lines in the window's file, kept apart from --lines because the window path is timed on a
// smaller file; --window-lines overrides it.
int gWindowLines = 50000;
// Empty runs every measurement; "ftp" runs the FTP figure alone and returns before any database is
// opened.
QString gOnly;
// Size of the FTP file in units of 1 << 20 bytes, e.g. 50 gives 52,428,800 bytes.
int gFtpMb = 50;
// Rows per chunk of the received import; 0 keeps the import's own.
int gChunk = 0;

// One line's fields as the file holds them and as the limit binds them.
struct RawRow
{
    // Numbers hold the decimal text made by Decimal, and dates hold ISO text with a midnight time,
    // the form the limit binds into the numeric and date-time columns.
    QByteArray produto, descricao, qtd, preco, desconto, emissao, vencimento, lote;
};

// The order here must match the row vectors built in measureReceived, where RETORNO comes first
// and is always "1".
const char *const kColumns = "RETORNO, PRODUTO, DESCRICAO, QTD, PRECO, DESCONTO, EMISSAO, VENCIMENTO, LOTE";

// The item fields lie end to end: PRODUTO 2 to 14, DESCRICAO 15 to 44, QTD 45 to 53, and on until
// LOTE ends at 97. So a line is 97 characters, the 99 bytes reserved per line in buildFile once
// CRLF is added.
EdiImportLayout benchLayout()
{
    // Text and date fields rely on decimais defaulting to 0; only the numeric fields pass a scale.
    const auto field = [](const char *campo, const char *tipo, int posicao, int tamanho, int decimais = 0) {
        EdiImportField f;
        f.campo = QString::fromLatin1(campo);
        f.tipo = QString::fromLatin1(tipo);
        f.posicao = posicao;
        f.tamanho = tamanho;
        f.decimais = decimais;
        return f;
    };
    EdiImportLayout l;
    l.edi = QStringLiteral("RETBENCH");
    l.descricao = QStringLiteral("Retorno");
    l.tipo = int(EdiFileKind::FixedColumns);
    // The first byte of each line holds the record-type mark, and buildFile writes "2" there so
    // that every line selects the items record type below.
    l.typePositions[0] = {1, 1};
    EdiImportRecordType items;
    items.tipoRegistro = QStringLiteral("2");
    items.tabelaDestino = QStringLiteral("RET_BENCH_ITENS");
    // For a numeric field the file holds digits only, zero-padded on the left, with the scale
    // implied. For example, QTD 1000 is written as 000001000 and read with 3 decimals.
    items.fields = {field("PRODUTO", "A", 2, 13),   field("DESCRICAO", "A", 15, 30), field("QTD", "N", 45, 9, 3),
                    field("PRECO", "N", 54, 11, 2), field("DESCONTO", "N", 65, 7, 2), field("EMISSAO", "I", 72, 8),
                    field("VENCIMENTO", "I", 80, 8), field("LOTE", "A", 88, 10)};
    l.recordTypes = {items};
    return l;
}

// The same two tables are created in the data database and described in the dictionary, with the
// same column sizes. A change to one side must be mirrored on the other, or the import's view of
// the table and the real columns drift apart.
void createTables(Connection &data, Connection &dictionary, const QString &schema)
{
    // RETORNO is an identity in the return master; the item table holds it as a plain integer that
    // links each item to its master row.
    data.execute(TableSpec(QStringLiteral("RET_BENCH"))
                     .identity(QStringLiteral("RETORNO"))
                     .dateTime(QStringLiteral("DATA_HORA"))
                     .text(QStringLiteral("ARQUIVO"), 255)
                     .text(QStringLiteral("TIPO"), 1)
                     .createStatement(data.dialect(), schema));
    data.execute(TableSpec(QStringLiteral("RET_BENCH_ITENS"))
                     .integer(QStringLiteral("RETORNO"))
                     .text(QStringLiteral("PRODUTO"), 13)
                     .text(QStringLiteral("DESCRICAO"), 30)
                     .numeric(QStringLiteral("QTD"), 15, 3)
                     .numeric(QStringLiteral("PRECO"), 15, 2)
                     .numeric(QStringLiteral("DESCONTO"), 15, 2)
                     .dateTime(QStringLiteral("EMISSAO"))
                     .dateTime(QStringLiteral("VENCIMENTO"))
                     .text(QStringLiteral("LOTE"), 10)
                     .createStatement(data.dialect(), schema));
    // Each helper uses the column name as both the field name and its label; dates are described
    // as type "D" of size 10.
    const auto text = [](const char *name, int size) {
        return DictionaryRows::field(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("A"), size);
    };
    const auto number = [](const char *name, int size, int scale) {
        return DictionaryRows::field(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("N"), size,
                                     scale);
    };
    const auto date = [](const char *name) {
        return DictionaryRows::field(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("D"), 10);
    };
    DictionaryRows::writeTable(dictionary, DictionaryRows::table(QStringLiteral("RET_BENCH"), QStringLiteral("Retorno"),
                                                                 990001,
                                                                 {number("RETORNO", 10, 0), date("DATA_HORA"),
                                                                  text("ARQUIVO", 255), text("TIPO", 1)}));
    DictionaryRows::writeTable(dictionary,
                               DictionaryRows::table(QStringLiteral("RET_BENCH_ITENS"), QStringLiteral("Itens"), 990002,
                                                     {number("RETORNO", 10, 0), text("PRODUTO", 13),
                                                      text("DESCRICAO", 30), number("QTD", 15, 3),
                                                      number("PRECO", 15, 2), number("DESCONTO", 15, 2),
                                                      date("EMISSAO"), date("VENCIMENTO"), text("LOTE", 10)}));
}

// The file's lines and the same rows parsed, as the limit binds them.
QByteArray buildFile(int lines, std::vector<RawRow> &raw)
{
    QByteArray file;
    file.reserve(qsizetype(lines) * 99);
    raw.reserve(size_t(lines));
    const QDate first(2026, 1, 1);
    for (int i = 0; i < lines; ++i) {
        RawRow r;
        // Products repeat every 5000 lines, descriptions every 997, and a lot covers 100
        // consecutive lines.
        r.produto = QByteArray::number(100000 + i % 5000);
        r.descricao = "Produto " + QByteArray::number(i % 997);
        const qint64 qtd = 1000 + i % 9000, preco = 1990 + (i * 37LL) % 900000, desconto = i % 500;
        r.qtd = Decimal::fromMantissa(qtd, 3).toString().toLatin1();
        r.preco = Decimal::fromMantissa(preco, 2).toString().toLatin1();
        r.desconto = Decimal::fromMantissa(desconto, 2).toString().toLatin1();
        const QDate emissao = first.addDays(i % 365), vencimento = emissao.addDays(30);
        // The date columns are date-times, so the parsed row carries the date with a midnight time
        // appended, while the file itself holds only yyyyMMdd.
        r.emissao = emissao.toString(Qt::ISODate).toLatin1() + " 00:00:00.000";
        r.vencimento = vencimento.toString(Qt::ISODate).toLatin1() + " 00:00:00.000";
        r.lote = "L" + QByteArray::number(i / 100);
        file += '2';
        file += r.produto.leftJustified(13, ' ');
        file += r.descricao.leftJustified(30, ' ');
        file += QByteArray::number(qtd).rightJustified(9, '0');
        file += QByteArray::number(preco).rightJustified(11, '0');
        file += QByteArray::number(desconto).rightJustified(7, '0');
        file += emissao.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        file += vencimento.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        file += r.lote.leftJustified(10, ' ');
        file += "\r\n";
        raw.push_back(std::move(r));
    }
    return file;
}

// Runs the C-API limit of `rows` rows of `columns` (texts, one row a list
// of values) into `table`: sqlite3 prepared inserts in one transaction, or
// COPY through libpq.
Contender cApiLimit(const QString &label, const QString &server, const QByteArray &table, const QByteArray &columns,
                    const std::vector<std::vector<QByteArray>> &rows, const std::function<void()> &prepare,
                    sqlite3 *&lite, PGconn *&pg)
{
    // The rows must be non-empty, because rows.front() sets the number of marks. The returned
    // lambda holds references to `lite` and `rows`, so both must outlive every use of the
    // contender. The statement is prepared and finalized inside each run, so preparing it is part
    // of the timed work.
    if (label == QLatin1String("SQLite")) {
        lite = rawSqlite(server);
        QByteArray marks;
        for (size_t c = 0; c < rows.front().size(); ++c)
            marks += c == 0 ? "?" : ",?";
        const QByteArray insert = "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")";
        return {QStringLiteral("sqlite3 prepared inserts"), prepare, [&lite, insert, &rows] {
                    sqlite3_stmt *st = sqlitePrepare(lite, insert.constData());
                    sqliteExec(lite, "BEGIN");
                    for (const std::vector<QByteArray> &row : rows) {
                        for (size_t c = 0; c < row.size(); ++c)
                            sqlite3_bind_text(st, int(c) + 1, row[c].constData(), int(row[c].size()), SQLITE_STATIC);
                        if (sqlite3_step(st) != SQLITE_DONE)
                            qFatal("sqlite3 insert: %s", sqlite3_errmsg(lite));
                        // The reset lets the same statement run again for the next row, whose
                        // bindings replace these ones.
                        sqlite3_reset(st);
                    }
                    sqliteExec(lite, "COMMIT");
                    sqlite3_finalize(st);
                }};
    }
    pg = rawPg(server);
    // The COPY text of the parsed rows, made before the clock too.
    QByteArray copy;
    // Values are tab-separated with one row per line, as they stand. This is COPY's text format,
    // so a value must hold no tab, newline or backslash.
    for (const std::vector<QByteArray> &row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
            copy += (c == 0 ? QByteArray() : QByteArray("\t")) + row[c];
        copy += '\n';
    }
    const QByteArray command = "COPY " + table + " (" + columns + ") FROM STDIN";
    return {QStringLiteral("libpq COPY"), prepare, [&pg, copy, command] {
                pgExec(pg, "BEGIN");
                PGresult *r = PQexec(pg, command.constData());
                // The server must answer the COPY command with PGRES_COPY_IN before any data may
                // be sent.
                if (PQresultStatus(r) != PGRES_COPY_IN)
                    qFatal("libpq COPY: %s", PQerrorMessage(pg));
                PQclear(r);
                if (PQputCopyData(pg, copy.constData(), int(copy.size())) != 1 || PQputCopyEnd(pg, nullptr) != 1)
                    qFatal("libpq COPY data: %s", PQerrorMessage(pg));
                // Results are drained until PQgetResult returns null, so the connection is free
                // for the COMMIT that follows.
                while ((r = PQgetResult(pg))) {
                    if (PQresultStatus(r) != PGRES_COMMAND_OK)
                        qFatal("libpq COPY end: %s", PQerrorMessage(pg));
                    PQclear(r);
                }
                pgExec(pg, "COMMIT");
            }};
}

// The Qt peer of that limit: the same rows through QtSql, one prepared
// QSqlQuery bound and run per row, in one transaction.
Contender qtPeerInserts(QSqlDatabase &qt, const QByteArray &table, const QByteArray &columns,
                        const std::vector<std::vector<QByteArray>> &rows, const std::function<void()> &prepare)
{
    // Each run opens its own transaction and prepares the statement afresh. Every value is bound
    // as text, matching what the C-API side sends.
    QByteArray marks;
    for (size_t c = 0; c < rows.front().size(); ++c)
        marks += c == 0 ? "?" : ",?";
    const QString insert = QString::fromLatin1("INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
    return {QStringLiteral("QSqlQuery prepared inserts"), prepare, [&qt, insert, &rows] {
                if (!qt.transaction())
                    qFatal("QtSql begin: %s", qPrintable(qt.lastError().text()));
                QSqlQuery q(qt);
                if (!q.prepare(insert))
                    qFatal("QtSql prepare: %s", qPrintable(q.lastError().text()));
                for (const std::vector<QByteArray> &row : rows) {
                    for (size_t c = 0; c < row.size(); ++c)
                        q.bindValue(int(c), QString::fromLatin1(row[c]));
                    if (!q.exec())
                        qFatal("QtSql insert: %s", qPrintable(q.lastError().text()));
                }
                // The query releases its active statement before the commit, so nothing on the
                // connection is still open when the transaction ends.
                q.finish();
                if (!qt.commit())
                    qFatal("QtSql commit: %s", qPrintable(qt.lastError().text()));
            }};
}

// The Qt peer takes its turns beside the C-API limit in rounds of its own,
// after ours: its memory churn (QPSQL holds a whole result) would otherwise
// fall on the rounds of ours, which are compared with runs that lack it.
QString qtPeerBeside(const Contender &peer, const Contender &limit, const Baseline &baseline)
{
    // The peer comes first and the limit second, so ms[0] is the peer's median and ms[1] the
    // limit's.
    const std::vector<Contender> pair{peer, limit};
    const std::vector<double> ms = interleaved(pair, gRounds);
    return QStringLiteral("; the Qt peer in rounds of its own: ") + sideBySide(pair, ms, baseline);
}

// The Qt peer's connection closed and forgotten, so the bench's own
// database can be dropped at the end.
void closeQtPeer(QSqlDatabase &qt)
{
    // The name is taken before the handle is reset. removeDatabase is called only after the local
    // handle no longer refers to the connection, which Qt expects.
    const QString name = qt.connectionName();
    qt.close();
    qt = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void measureReceived(const QString &label, const QString &root, const QString &server, int lines)
{
    // Each measurement opens its own data and dictionary connections, so nothing is shared with
    // the window or export runs.
    std::unique_ptr<Connection> data = openData(server);
    std::unique_ptr<Connection> dictionary = openDictionary(server);
    const EnvironmentSpec env;
    createTables(*data, *dictionary, data->schemaOf(env.dataDatabase));
    DictionarySql::Context context;
    context.connection = data.get();
    DictionarySql sql(context);
    const EdiImportLayout layout = benchLayout();

    std::vector<RawRow> raw;
    const QString path = QDir(root).filePath(QStringLiteral("RET_BENCH.NOT"));
    {
        QFile f(path);
        // The file is written once, before any round, and only our import reads it; the limit and
        // the peer use the parsed rows in `raw`.
        if (!f.open(QIODevice::WriteOnly) || f.write(buildFile(lines, raw)) < 0)
            qFatal("cannot write the bench file");
    }
    // This is every contender's prepare step, run before each of its timed turns. Items are
    // deleted before their masters, the order that keeps each item pointing at an existing master.
    const auto empty = [&] {
        data->execute(QStringLiteral("DELETE FROM RET_BENCH_ITENS"));
        data->execute(QStringLiteral("DELETE FROM RET_BENCH"));
    };

    std::vector<Contender> contenders;
    contenders.push_back({QStringLiteral("EdiReceivedImport"), empty, [&] {
                              EdiReceivedImport import(*data, *dictionary, sql);
                              if (gChunk > 0)
                                  import.setChunkSize(gChunk);
                              const EdiReceivedImport::Outcome out = import.importFile(
                                  layout, QStringLiteral("RET_BENCH"), path, QStringLiteral("RET_BENCH.NOT"), 1);
                              // A run that stores fewer rows than the file holds, or reports any
                              // error, stops the bench instead of producing a misleading time.
                              if (out.rowsStored != lines || !out.errors.isEmpty())
                                  qFatal("import stored %d rows: %s", out.rowsStored,
                                         qPrintable(out.errors.value(0)));
                          }});
    std::vector<std::vector<QByteArray>> rows;
    rows.reserve(raw.size());
    for (const RawRow &r : raw)
        rows.push_back({"1", r.produto, r.descricao, r.qtd, r.preco, r.desconto, r.emissao, r.vencimento, r.lote});
    QSqlDatabase qt = rawDatabase(server);
    const Contender peer = qtPeerInserts(qt, "RET_BENCH_ITENS", kColumns, rows, empty);
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    // The limit is pushed last, so contenders.back() is the limit and ms.back() its median.
    contenders.push_back(cApiLimit(label, server, "RET_BENCH_ITENS", kColumns, rows, empty, lite, pg));
    const std::vector<double> ms = interleaved(contenders, gRounds);
    const Baseline parsed =
        Baseline::otherStatements(QStringLiteral("the same rows parsed before the clock, prepared inserts or COPY"));
    const QString peerText = qtPeerBeside(peer, contenders.back(), parsed);
    closeQtPeer(qt);
    // The percentage is the limit's median over ours: ours at 2000 ms against a limit of 1000 ms
    // prints 50%, and 100% would mean equal speed.
    QTextStream(stdout) << label << " received file, " << lines << " lines, " << gRounds
                        << " rounds: " << sideBySide(contenders, ms, parsed) << "; ours at "
                        << QString::number(100.0 * ms.back() / ms.front(), 'f', 0) << "% of the limit (goal 50%)"
                        << peerText << Qt::endl;
    // The raw handles are closed only now, after both the main rounds and the peer's rounds,
    // because the limit's lambda reads them by reference.
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

void measureWindow(const QString &label, const QString &root, const QString &server, int lines)
{
    // A session is built with the installation settings, data and dictionary connections, the
    // sample business tables, one client, the admin's form permissions and the EDI layout rows for
    // the order window. Only then is an order saved, so the imported items have an order key to
    // hang on.
    SessionState session;
    session.installRoot = root;
    session.settings = InstallationSettings::load(root);
    session.dados = openData(server);
    session.dicionario = openDictionary(server);
    Connection &dict = *session.dicionario;
    Connection &data = *session.dados;
    SampleBusinessTables::create(dict, data);
    data.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_PEDIDOS_ITENS_PEDIDO ON PEDIDOS_ITENS (PEDIDO)"));
    data.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Ana')"));
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                "EDI_IMPORT) VALUES (1, 'PEDIDOS', 'S', 'S', 'S')"));
    dict.execute(QStringLiteral("INSERT INTO EDI (EDI, DESCRICAO, TIPO, TIPO_POSICAO, TIPO_TAMANHO, FORMULARIO) "
                                "VALUES ('ITENS', 'Itens', 1, 1, 1, 'PEDIDOS')"));
    dict.execute(QStringLiteral("INSERT INTO EDI_REGISTROS (EDI, TIPO_REGISTRO, DESCRICAO, TABELA_DESTINO) VALUES "
                                "('ITENS', '2', 'Item', 'PEDIDOS_ITENS')"));
    // The dictionary layout lays PRODUTO at 2 to 14, QUANTIDADE at 15 to 21 with 3 decimals, and
    // PRECO at 22 to 31 with 2 decimals, so a line is 31 characters before CRLF.
    for (const char *row : {"('ITENS', '2', 1, 'PRODUTO', 'A', 2, 13, 0)", "('ITENS', '2', 2, 'QUANTIDADE', 'N', 15, 7, 3)",
                            "('ITENS', '2', 3, 'PRECO', 'N', 22, 10, 2)"})
        dict.execute(QStringLiteral("INSERT INTO EDI_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, POSICAO, TAMANHO, "
                                    "DECIMAIS) VALUES %1")
                         .arg(QLatin1String(row)));
    // The items' products must exist: the item table refers to them.
    data.begin();
    data.execute(QStringLiteral("DELETE FROM PEDIDOS_ITENS"));
    data.execute(QStringLiteral("DELETE FROM PRODUTOS"));
    // The file uses products P0 to P4999, by i % 5000, so at most 5000 are needed. With fewer
    // lines, only P0 to P(lines-1) occur, which is exactly what is inserted.
    for (int i = 0; i < std::min(lines, 5000); ++i)
        data.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES (:P, 'Produto')"),
                     {{QStringLiteral("P"), QStringLiteral("P%1").arg(i)}});
    data.commit();
    OrderEntry::logInAsAdmin(session);
    OrderEntry entry(session);
    // The returned key is the order's key; the parsed rows below carry it as PEDIDO, so the
    // limit's items belong to the same order.
    const QString key = entry.saveOrder({{QStringLiteral("CLIENTE"), 1}}, {});
    const QList<EdiImportLayout> layouts = EdiLayouts::importLayouts(dict, QStringLiteral("PEDIDOS"));
    // The EDI folder from the settings is taken relative to the install root and created if
    // absent, since the window import reads its file from there.
    const QString ediFolder = QDir(root).absoluteFilePath(session.settings.ediFolder);
    QDir().mkpath(ediFolder);

    // The file and the same rows as stored (the quantity keeps its default
    // 1, as the fixed layout skips a field that holds a value).
    QByteArray file;
    std::vector<std::vector<QByteArray>> rows;
    for (int i = 0; i < lines; ++i) {
        const QByteArray product = "P" + QByteArray::number(i % 5000);
        const qint64 price = 100 + (i * 37LL) % 900000;
        file += '2' + product.leftJustified(13, ' ') + QByteArray::number(2000 + i % 100).rightJustified(7, '0')
                + QByteArray::number(price).rightJustified(10, '0') + "\r\n";
        rows.push_back({key.toLatin1(), product, "1", Decimal::fromMantissa(price, 2).toString().toLatin1()});
    }
    const QString path = QDir(ediFolder).filePath(QStringLiteral("itens.txt"));
    // Besides deleting the rows, the form's item list is refreshed, so the window does not start a
    // run holding the previous run's items.
    const auto empty = [&] {
        data.execute(QStringLiteral("DELETE FROM PEDIDOS_ITENS"));
        entry.items().refresh();
    };
    std::vector<Contender> contenders;
    contenders.push_back({QStringLiteral("window import and save"),
                          [&] {
                              // The file is rewritten in the prepare step of every turn, outside
                              // the timed part, so each import finds a whole file in the folder.
                              empty();
                              QFile f(path);
                              if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
                                  qFatal("cannot write the bench file");
                          },
                          [&] {
                              // Index 0 picks the first layout loaded for the PEDIDOS form. The
                              // timed work covers the import into the window and the window's save
                              // that stores it.
                              EdiWindowImport import(*entry.form, *entry.ops, ediFolder, root);
                              const EdiWindowImport::Outcome out =
                                  import.importFile(layouts, 0, QStringLiteral("itens.txt"));
                              entry.save->run();
                              if (out.rowsStored != lines || !out.errors.isEmpty())
                                  qFatal("window import stored %d rows: %s", out.rowsStored,
                                         qPrintable(out.errors.value(0)));
                          }});
    QSqlDatabase qt = rawDatabase(server);
    const Contender peer = qtPeerInserts(qt, "PEDIDOS_ITENS", "PEDIDO, PRODUTO, QUANTIDADE, PRECO", rows, empty);
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    contenders.push_back(cApiLimit(label, server, "PEDIDOS_ITENS", "PEDIDO, PRODUTO, QUANTIDADE, PRECO", rows, empty,
                                   lite, pg));
    const std::vector<double> ms = interleaved(contenders, gRounds);
    const Baseline itemsAlone =
        Baseline::otherStatements(QStringLiteral("the item rows alone, prepared inserts or COPY in one transaction"));
    const QString peerText = qtPeerBeside(peer, contenders.back(), itemsAlone);
    closeQtPeer(qt);
    QTextStream(stdout) << label << " window import, " << lines << " lines, " << gRounds
                        << " rounds: " << sideBySide(contenders, ms, itemsAlone) << "; ours at "
                        << QString::number(100.0 * ms.back() / ms.front(), 'f', 0) << "% of the limit (goal 50%)"
                        << peerText << Qt::endl;
    // Files named BACKUP_EDI_* are removed from the root once the rounds are over, so they do not
    // pile up from one run of the bench to the next.
    for (const QString &backup : QDir(root).entryList({QStringLiteral("BACKUP_EDI_*")}, QDir::Files))
        QFile::remove(QDir(root).filePath(backup));
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

void measureExport(const QString &label, const QString &root, const QString &server, int lines)
{
    std::unique_ptr<Connection> data = openData(server);
    std::unique_ptr<Connection> dictionary = openDictionary(server);
    const EnvironmentSpec env;
    // The table is filled once through the C-API limit, outside the clock, and its raw handles are
    // closed at the end of this block. CODIGO runs 1 to lines, so ORDER BY CODIGO reads the rows
    // in insertion order.
    data->execute(TableSpec(QStringLiteral("EXP_BENCH"))
                      .integer(QStringLiteral("CODIGO"))
                      .text(QStringLiteral("NOME"), 30)
                      .numeric(QStringLiteral("VALOR"), 15, 2)
                      .dateTime(QStringLiteral("DATA"))
                      .createStatement(data->dialect(), data->schemaOf(env.dataDatabase)));
    {
        std::vector<std::vector<QByteArray>> rows;
        const QDate first(2026, 1, 1);
        for (int i = 0; i < lines; ++i)
            rows.push_back({QByteArray::number(i + 1), "Cliente " + QByteArray::number(i % 9973),
                            Decimal::fromMantissa(100 + (i * 37LL) % 9000000, 2).toString().toLatin1(),
                            first.addDays(i % 365).toString(Qt::ISODate).toLatin1() + " 00:00:00.000"});
        sqlite3 *lite = nullptr;
        PGconn *pg = nullptr;
        cApiLimit(label, server, "EXP_BENCH", "CODIGO, NOME, VALOR, DATA", rows, {}, lite, pg).work();
        if (lite)
            sqlite3_close(lite);
        if (pg)
            PQfinish(pg);
    }
    DictionarySql::Context context;
    context.connection = data.get();
    DictionarySql sql(context);
    const auto field = [](const char *campo, int posicao, int tamanho, const char *formatacao) {
        EdiExportField f;
        f.campo = QString::fromLatin1(campo);
        f.posicao = posicao;
        f.tamanho = tamanho;
        f.formatacao = QString::fromLatin1(formatacao);
        return f;
    };
    EdiExportLayout layout;
    layout.edi = QStringLiteral("EXPBENCH");
    layout.tipo = int(EdiFileKind::FixedColumns);
    EdiExportRecordType type;
    type.tipoRegistro = QStringLiteral("1");
    const char *const query = "SELECT CODIGO, NOME, VALOR, DATA FROM EXP_BENCH ORDER BY CODIGO";
    type.sql = QString::fromLatin1(query);
    // The fields lie end to end: CODIGO 1 to 8, NOME 9 to 38, VALOR 39 to 50 and DATA 51 to 60, so
    // each line is 60 characters of data.
    type.fields = {field("CODIGO", 1, 8, "00000000"), field("NOME", 9, 30, ""), field("VALOR", 39, 12, "0.00"),
                   field("DATA", 51, 10, "")};
    layout.recordTypes = {type};
    // This is a one-row RowSet, and its row 0 is the row handed to exportRow in every run.
    const RowSet source = data->select(QStringLiteral("SELECT 'EXPBENCH' AS ARQUIVO"));
    const QString folder = QDir(root).filePath(QStringLiteral("EDI"));
    const QString ours = QDir(folder).filePath(QStringLiteral("EXPBENCH.txt"));
    const QString peerPath = QDir(root).filePath(QStringLiteral("EXPBENCH_PEER.txt"));
    // Each call builds a fresh run and expects finish to report exactly one entry and no errors;
    // otherwise the first log line is shown and the bench stops.
    const auto exportOnce = [&] {
        EdiExportRun run(*dictionary, sql, folder, root);
        run.exportRow(layout, source, 0);
        if (run.finish().size() != 1 || run.hadErrors())
            qFatal("export failed: %s", qPrintable(run.log().value(0)));
    };
    // The bytes the peer writes: what our export wrote, read before the
    // clock.
    exportOnce();
    QByteArray bytes;
    {
        QFile f(ours);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("no export file");
        bytes = f.readAll();
    }
    // The last stop's reading, for the figure before: the query's rows
    // read whole into a RowSet, a QVariant per cell, then the same lines
    // and the same file written whole.
    const QString wholePath = QDir(folder).filePath(QStringLiteral("EXPBENCH_WHOLE.txt"));
    const auto exportWhole = [&] {
        DictionarySql::Request request;
        request.text = type.sql;
        request.prelude = DictionarySql::Prelude::None;
        request.binding = DictionarySql::Binding::Record;
        const RowSet rows = sql.run(request).rows;
        EdiLineWriter writer(layout);
        writer.startFile();
        QByteArray out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            writer.appendBytes(out, writer.line(layout.recordTypes[0], rows, r));
        EdiExportFiles files(folder, root);
        files.append(files.pathOf(QStringLiteral("EXPBENCH_WHOLE.txt")), out);
        files.writeAll();
    };
    std::vector<Contender> contenders;
    // The order matters: ours first and the raw reader last, so ms.front() and ms.back() give the
    // ratio printed below.
    contenders.push_back({QStringLiteral("EdiExportRun"), {}, exportOnce});
    contenders.push_back({QStringLiteral("rows read whole first (before)"), {}, exportWhole});
    const auto writeBytes = [&] {
        QFile f(peerPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("peer write failed");
    };
    QSqlDatabase qt = rawDatabase(server);
    // The peer reads forward-only and counts non-null cells, so the reading cannot be skipped; a
    // count of zero stops the bench.
    const Contender peer{QStringLiteral("QSqlQuery read + QFile write"), {}, [&] {
                              QSqlQuery q(qt);
                              q.setForwardOnly(true);
                              if (!q.exec(QString::fromLatin1(query)))
                                  qFatal("QtSql: %s", qPrintable(q.lastError().text()));
                              qint64 touched = 0;
                              while (q.next()) {
                                  for (int c = 0; c < 4; ++c)
                                      touched += q.value(c).isNull() ? 0 : 1;
                              }
                              if (touched == 0)
                                  qFatal("nothing read");
                              writeBytes();
                          }};
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    if (label == QLatin1String("SQLite")) {
        lite = rawSqlite(server);
        contenders.push_back({QStringLiteral("sqlite3 read + QFile write"), {}, [&] {
                                  sqlite3_stmt *st = sqlitePrepare(lite, query);
                                  qint64 touched = 0;
                                  while (sqlite3_step(st) == SQLITE_ROW) {
                                      for (int c = 0; c < 4; ++c)
                                          touched += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
                                  }
                                  sqlite3_finalize(st);
                                  if (touched == 0)
                                      qFatal("nothing read");
                                  writeBytes();
                              }});
    } else {
        pg = rawPg(server);
        contenders.push_back({QStringLiteral("libpq read + QFile write"), {}, [&] {
                                  PGresult *r = PQexec(pg, query);
                                  if (PQresultStatus(r) != PGRES_TUPLES_OK)
                                      qFatal("libpq: %s", PQerrorMessage(pg));
                                  qint64 touched = 0;
                                  for (int i = 0; i < PQntuples(r); ++i) {
                                      for (int c = 0; c < 4; ++c)
                                          touched += PQgetlength(r, i, c) + (PQgetvalue(r, i, c)[0] != 0 ? 1 : 0);
                                  }
                                  PQclear(r);
                                  if (touched == 0)
                                      qFatal("nothing read");
                                  writeBytes();
                              }});
    }
    // The same bytes either way.
    exportWhole();
    {
        QFile f(wholePath);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != bytes)
            qFatal("the export read whole wrote other bytes");
    }
    const std::vector<double> ms = interleaved(contenders, gRounds);
    const Baseline raw =
        Baseline::otherStatements(QStringLiteral("one SELECT of the same rows, the same bytes written with QFile"));
    const QString peerText = qtPeerBeside(peer, contenders.back(), raw);
    closeQtPeer(qt);
    // Here the ratio is ours over the raw side, e.g. 300 ms against 200 ms prints 1.50x, and lower
    // is better.
    QTextStream(stdout) << label << " export, " << lines << " lines (" << bytes.size() << " bytes), " << gRounds
                        << " rounds: " << sideBySide(contenders, ms, raw) << "; ours at "
                        << QString::number(ms.front() / ms.back(), 'f', 2) << "x the raw side (goal 1.5x)" << peerText
                        << Qt::endl;
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

void measureFtp()
{
    QTemporaryDir dir;
    // A port of zero or less means the server never started, which the fatal message ties to the
    // source directory and the Python FTP library.
    TestFtpServer server(dir.filePath(QStringLiteral("ftp")), QStringLiteral("bench"), QStringLiteral("b3nch"));
    if (server.port() <= 0)
        qFatal("the FTP server did not start (TALVENOR_SOURCE_DIR, python3-pyftpdlib)");
    const QString local = dir.filePath(QStringLiteral("upload.bin"));
    {
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the upload");
        // A 1 << 20 byte block of computed bytes is written gFtpMb times, so the file's size is
        // known in advance and checked after the download.
        QByteArray block(1 << 20, 0);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) % 251);
        for (int mb = 0; mb < gFtpMb; ++mb)
            f.write(block);
    }
    // The curl command reads its login from a file of its own, as our
    // client keeps it out of the command line.
    const QString netrc = dir.filePath(QStringLiteral("netrc"));
    {
        QFile f(netrc);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the netrc");
        // The login here must match the user and password the test server was started with.
        f.write("machine 127.0.0.1 login bench password b3nch\n");
    }
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port());
    const auto curl = [&](const QStringList &args) {
        QProcess p;
        // -s silences progress output, -S still prints errors, and the wait allows up to 600000 ms
        // per transfer; a timeout or a nonzero exit stops the bench.
        p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"),
                                                    QStringLiteral("--netrc-file"), netrc}
                                            + args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            qFatal("curl failed: %s", p.readAllStandardError().constData());
    };
    CurlFtpClient client;
    client.connect(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("bench"), QStringLiteral("b3nch"));
    const QString back = dir.filePath(QStringLiteral("ours.bin"));
    const QString curlBack = dir.filePath(QStringLiteral("curl.bin"));
    std::vector<Contender> up{
        {QStringLiteral("CurlFtpClient put"), {}, [&] { client.put(local, QStringLiteral("ours.bin")); }},
        {QStringLiteral("curl -T"), {}, [&] { curl({QStringLiteral("-T"), local, url + QStringLiteral("curl.bin")}); }},
    };
    // The uploads have no prepare step; each put or curl -T overwrites the same remote name on
    // every round.
    const std::vector<double> upMs = interleaved(up, gRounds);
    // Each download's prepare step deletes the previous local copy, so every turn writes a new
    // file.
    std::vector<Contender> down{
        {QStringLiteral("CurlFtpClient get"), [&] { QFile::remove(back); },
         [&] { client.get(QStringLiteral("ours.bin"), back); }},
        {QStringLiteral("curl -o"), [&] { QFile::remove(curlBack); },
         [&] { curl({QStringLiteral("-o"), curlBack, url + QStringLiteral("curl.bin")}); }},
    };
    const std::vector<double> downMs = interleaved(down, gRounds);
    client.disconnect();
    // Only our download's size is checked, e.g. 50 << 20 = 52,428,800 bytes; the comparison runs
    // after the shift, so the whole size is compared.
    if (QFileInfo(back).size() != qint64(gFtpMb) << 20)
        qFatal("the download is not whole");
    QTextStream(stdout) << "FTP on loopback, " << gFtpMb << " MB, " << gRounds << " rounds: upload "
                        << sideBySide(up, upMs, Baseline::notTheCApi(QStringLiteral("the curl command")))
                        << "; download " << sideBySide(down, downMs, Baseline::notTheCApi(QStringLiteral("the curl command")))
                        << " (goal 1.2x)" << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Options needed by the FTP figure are read first, because --only ftp returns before the
    // database options are read.
    gRounds = countOption(args, QStringLiteral("--rounds"), gRounds);
    gOnly = textOption(args, QStringLiteral("--only"), gOnly);
    gFtpMb = countOption(args, QStringLiteral("--ftp-mb"), gFtpMb);
    if (gOnly == QLatin1String("ftp")) {
        measureFtp();
        return 0;
    }
    gWindowLines = countOption(args, QStringLiteral("--window-lines"), gWindowLines);
    gChunk = countOption(args, QStringLiteral("--chunk"), gChunk);
    // A database of its own on the server named, so that no earlier run's
    // rows are in the way; dropped at the end.
    QStringList runArgs = args;
    QByteArray ownDatabase;
    PGconn *admin = nullptr;
    // Index 0 is the program itself, so a --pg found there does not count, and a value must follow
    // it. The database is dropped and created afresh under a name made from the process id.
    if (const qsizetype at = args.indexOf(QStringLiteral("--pg")); at > 0 && at + 1 < args.size()) {
        admin = rawPg(args[at + 1]);
        ownDatabase = "edi_bench_" + QByteArray::number(QCoreApplication::applicationPid());
        pgExec(admin, QByteArray("DROP DATABASE IF EXISTS " + ownDatabase).constData());
        pgExec(admin, QByteArray("CREATE DATABASE " + ownDatabase).constData());
        QString url = args[at + 1];
        url.truncate(url.lastIndexOf(QLatin1Char('/')) + 1);
        runArgs[at + 1] = url + QString::fromLatin1(ownDatabase);
    }
    // The count option --lines defaults to 200000 and feeds the received and export figures; the
    // window figure takes gWindowLines instead.
    const int code = onEachBackend(runArgs, QStringLiteral("--lines"), 200000,
                         [](const QString &label, const QString &root, const QString &server, int lines) {
                             if (gOnly.isEmpty() || gOnly == QLatin1String("received"))
                                 measureReceived(label, root, server, lines);
                             if (gOnly.isEmpty() || gOnly == QLatin1String("window"))
                                 measureWindow(label, root, server, gWindowLines);
                             if (gOnly.isEmpty() || gOnly == QLatin1String("export"))
                                 measureExport(label, root, server, lines);
                         });
    // The bench's own database is dropped only after every backend has finished.
    if (admin) {
        pgExec(admin, QByteArray("DROP DATABASE IF EXISTS " + ownDatabase).constData());
        PQfinish(admin);
    }
    // The FTP figure runs last, and only when every backend succeeded and no --only was given.
    if (code == 0 && gOnly.isEmpty())
        measureFtp();
    return code;
}
