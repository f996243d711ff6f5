// Moving definitions between installations, beside QtSql (the Qt peer) and
// sqlite3 or libpq (the limit), on a central installation and a local one:
// - the update download ("Novos Objetos") of 300 forms of 10 views x 30
//   fields (93,300 rows of FORMULARIOS, VISOES and CAMPOS_VISOES) into a
//   local dictionary without them, beside the same rows read from the
//   central dictionary and inserted into the local one by prepared
//   statements, one transaction per form;
// - the download of a package holding the same 300 forms, its verification
//   included, beside the same rows read from the package database and
//   inserted the same way; and the verification of its digests alone;
// - a snapshot of 200,000 CAMPOS_VISOES rows saved, beside the same rows
//   read in key order and their bytes written with QFile; and restored onto
//   the same rows, beside an upsert (INSERT ... ON CONFLICT DO UPDATE) of
//   the values in one transaction, the values built before the clock.
// Every input is built before the clock; contenders take turns in each
// round; figures are medians.
//
//   bench_packages [--rounds N] [--forms N] [--snapshot-rows N] [--part download|package|snapshot|snapshot-save]
//                  [--pg URL] [--pg-only]

#include "BenchSupport.h"
#include "RawReplay.h"

#include "common/db/Connection.h"
#include "common/db/ServerAddress.h"
#include "common/transfer/TableColumns.h"
#include "common/transfer/TableSnapshot.h"
#include "designer/CentralDownload.h"
#include "designer/ObjectPackages.h"
#include "designer/OutsideConnections.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QtEndian>

namespace {

// Times three ways of moving form definitions between dictionaries on each backend: the program's
// own path through CentralDownload, ObjectPackages and TableSnapshot, a copy through QtSql and a
// copy through sqlite3 or libpq. onBackend installs a temporary central dictionary and a package
// store, writes the forms, and builds the copiers, which open their own connections and prepare
// their statements, all before any figure is taken. The download and package figures share one
// setup that deletes the BENCH forms from the local dictionary, and the snapshot figures save and
// restore CAMPOS_VISOES of the central dictionary. main reads the counts, gPgServer and gPart, and
// measured decides which figures run.
const QString kForm = QStringLiteral("FORMULARIO");
const QStringList kSnapshotKey{QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")};
constexpr int kViews = 10;
constexpr int kFields = 30;
QString gPgServer;
// --part download|package|snapshot: that figure alone; snapshot-save the
// snapshot's save without its (long) restore.
QString gPart;

// True for every part when --part is absent; snapshot-save also selects the snapshot figure, and
// onBackend then returns before the restore.
bool measured(const char *part)
{
    return gPart.isEmpty() || gPart == QLatin1String(part)
           || (gPart == QLatin1String("snapshot-save") && qstrcmp(part, "snapshot") == 0);
}

// The number is padded to five digits: prefix BENCH and 7 give BENCH_00007.
QString formCode(const QString &prefix, int n)
{
    return QStringLiteral("%1_%2").arg(prefix).arg(n, 5, 10, QLatin1Char('0'));
}

// `rows` CAMPOS_VISOES rows, 30 to a view and 10 views to a form, with
// their views and forms, named PREFIX_00000 onwards, in one transaction.
QStringList writeForms(Connection &dictionary, const QString &prefix, int rows)
{
    // A code is collected only at a form's first row, so a count that isn't a multiple of 300
    // still returns the code of the partial last form.
    QStringList codes;
    Transaction t(dictionary);
    const QDateTime changed(QDate(2026, 3, 1), QTime(8, 30));
    for (int i = 0; i < rows; ++i) {
        // Row i maps to form i / 300, view (i / 30) mod 10 and field i mod 30: row 345 is form 1,
        // view 1, field 15.
        const int form = i / (kViews * kFields);
        const int view = (i / kFields) % kViews;
        const int field = i % kFields;
        const QString code = formCode(prefix, form);
        // The form row is written at its first field row and each view row at its view's first
        // field, so every parent row is inserted before the rows under it within the transaction.
        if (view == 0 && field == 0) {
            codes << code;
            dictionary.execute(QStringLiteral("INSERT INTO FORMULARIOS (FORMULARIO, DESCRICAO, NUMID, FORM_WIDTH, "
                                              "FORM_HEIGHT, CUSTOMIZADO, ULTIMA_ALTERACAO) "
                                              "VALUES (:F, :D, :N, 900, 600, 'N', :U)"),
                               {{QStringLiteral("F"), code},
                                {QStringLiteral("D"), QStringLiteral("Formulário de Teste %1").arg(form)},
                                {QStringLiteral("N"), 300000 + form},
                                {QStringLiteral("U"), changed}});
        }
        // Only each form's first view gets type 2 and an entry SQL; the other nine get type 1 and
        // NULL.
        if (field == 0)
            dictionary.execute(QStringLiteral("INSERT INTO VISOES (FORMULARIO, ORDEM, TIPO, TABELA, DESCRICAO, SQL_ENTRADA) "
                                              "VALUES (:F, :O, :T, :B, :D, :S)"),
                               {{QStringLiteral("F"), code},
                                {QStringLiteral("O"), (view + 1) * 10},
                                {QStringLiteral("T"), view == 0 ? 2 : 1},
                                {QStringLiteral("B"), QStringLiteral("TABELA_%1").arg(view)},
                                {QStringLiteral("D"), QStringLiteral("Visão %1").arg(view + 1)},
                                {QStringLiteral("S"), view == 0 ? QVariant(QStringLiteral("SELECT 1")) : QVariant()}});
        // Fields 0, 7, 14, 21 and 28 get a shortcut F1 to F12 from field mod 12 plus 1, field 14
        // giving F3; the other fields store NULL.
        dictionary.execute(QStringLiteral("INSERT INTO CAMPOS_VISOES (FORMULARIO, ORDEM_VISAO, ORDEM_CAMPO, CAMPO, VISIVEL, "
                                          "ATALHO) VALUES (:F, :V, :O, :C, 'S', :A)"),
                           {{QStringLiteral("F"), code},
                            {QStringLiteral("V"), (view + 1) * 10},
                            {QStringLiteral("O"), (field + 1) * 10},
                            {QStringLiteral("C"), QStringLiteral("CAMPO_%1").arg(field, 2, 10, QLatin1Char('0'))},
                            {QStringLiteral("A"), field % 7 == 0 ? QVariant(QStringLiteral("F%1").arg(field % 12 + 1)) : QVariant()}});
    }
    t.commit();
    return codes;
}

void deleteForms(Connection &dictionary, const QString &prefix)
{
    Transaction t(dictionary);
    // The tables are emptied in the reverse of writeForms' insert order; the pattern is the prefix
    // followed by %, so it matches every code that begins with the prefix.
    for (const char *table : {"CAMPOS_VISOES", "VISOES", "FORMULARIOS"})
        dictionary.execute(QStringLiteral("DELETE FROM %1 WHERE FORMULARIO LIKE :P").arg(QString::fromLatin1(table)),
                           {{QStringLiteral("P"), prefix + QStringLiteral("%")}});
    t.commit();
}

// The columns a copy writes: the target's, but those its server fills.
QStringList copiedColumns(Connection &target, const QString &table)
{
    // Columns the target's server fills are left out, so the copies write only values the target
    // doesn't assign itself.
    QStringList names;
    for (const TableColumn &c : TableColumns::forConnection(target).read(target, table)) {
        if (!c.serverFilled)
            names << c.name;
    }
    return names;
}

// A table with the one column list used for both its select and its insert, so values line up by
// position.
struct CopiedTable
{
    QString table;
    QStringList columns;
};

// Where the rows come from and go to, for the three APIs.
struct Ends
{
    // A non-empty sourceFile selects the SQLite copy; otherwise the server and schema fields are
    // used for PostgreSQL.
    QString sourceFile;       // SQLite
    QString targetFile;       // SQLite
    QString sourceServer;     // PostgreSQL
    QString targetServer;     // PostgreSQL
    QByteArray sourceSchema;  // PostgreSQL
    QByteArray targetSchema;  // PostgreSQL
    // A package's number: the rows are read where TRP is it.
    qint64 trp = 0;
};

// first and second are placeholder texts, not values: for a package the select filters on TRP then
// FORMULARIO, so the package number binds first and the code second; for a download only the code
// binds.
QString selectFor(const CopiedTable &t, bool package, const QString &first, const QString &second)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(t.columns.join(QStringLiteral(", ")), t.table,
                                                             package ? QStringLiteral("TRP = %1 AND FORMULARIO = %2").arg(first, second)
                                                                     : QStringLiteral("FORMULARIO = %1").arg(first));
}

// placeholder turns a column index into its mark: ?1, ?2 for sqlite3, $1, $2 for libpq and a bare
// ? for QtSql.
QString insertFor(const CopiedTable &t, const std::function<QString(int)> &placeholder)
{
    QStringList marks;
    for (int i = 0; i < t.columns.size(); ++i)
        marks << placeholder(i);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(t.table, t.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

sqlite3 *openSqliteFile(const QString &file)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE the open fails if the file doesn't exist yet, so the
    // installations must already have made it.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        qFatal("sqlite3 open failed");
    // A locked database is waited on for up to 5000 ms before a statement fails with busy.
    sqlite3_busy_timeout(db, 5000);
    BenchSupport::sqliteExec(db, "PRAGMA foreign_keys = ON");
    BenchSupport::sqliteExec(db, "PRAGMA journal_mode = WAL");
    return db;
}

PGconn *openPgSchema(const QString &server, const QByteArray &schema)
{
    PGconn *c = RawReplay::quietPg(server);
    // The schema comes first in the search path so unqualified table names resolve there, with
    // public after it.
    BenchSupport::pgExec(c, ("SET search_path = " + schema + ", public").constData());
    return c;
}

// Copies one form's rows of every table in one transaction of the target,
// through the C API; prepared before the clock.
std::function<void(const QStringList &)> rawCopier(const Ends &ends, const QList<CopiedTable> &tables)
{
    // A positive trp selects the package copy; 0 means the central-to-local download.
    const bool package = ends.trp > 0;
    if (!ends.sourceFile.isEmpty()) {
        sqlite3 *source = openSqliteFile(ends.sourceFile);
        sqlite3 *target = openSqliteFile(ends.targetFile);
        // One prepared select and insert per table, in the order of tables, reused for every form
        // code.
        std::vector<std::pair<sqlite3_stmt *, sqlite3_stmt *>> statements;
        for (const CopiedTable &t : tables)
            statements.emplace_back(
                BenchSupport::sqlitePrepare(source, selectFor(t, package, QStringLiteral("?1"), QStringLiteral("?2")).toUtf8().constData()),
                BenchSupport::sqlitePrepare(target, insertFor(t, [](int i) { return QStringLiteral("?%1").arg(i + 1); })
                                                        .toUtf8()
                                                        .constData()));
        const qint64 trp = ends.trp;
        // Each code gets its own BEGIN and COMMIT on the target, one transaction per form.
        return [target, statements, package, trp](const QStringList &codes) {
            for (const QString &code : codes) {
                const QByteArray key = code.toUtf8();
                BenchSupport::sqliteExec(target, "BEGIN");
                for (const auto &[select, insert] : statements) {
                    if (package) {
                        sqlite3_bind_int64(select, 1, trp);
                        // SQLITE_STATIC holds because key lives until the end of this code's
                        // iteration, and the select is reset before that.
                        sqlite3_bind_text(select, 2, key.constData(), int(key.size()), SQLITE_STATIC);
                    } else {
                        sqlite3_bind_text(select, 1, key.constData(), int(key.size()), SQLITE_STATIC);
                    }
                    const int n = sqlite3_column_count(select);
                    while (sqlite3_step(select) == SQLITE_ROW) {
                        for (int i = 0; i < n; ++i)
                            sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
                        if (sqlite3_step(insert) != SQLITE_DONE)
                            qFatal("sqlite3 insert: %s", sqlite3_errmsg(sqlite3_db_handle(insert)));
                        // Resetting lets the same insert run for the next row; its bindings are
                        // overwritten by the next row's values.
                        sqlite3_reset(insert);
                    }
                    // The select is reset after its last row so it can be bound again for the next
                    // code.
                    sqlite3_reset(select);
                }
                BenchSupport::sqliteExec(target, "COMMIT");
            }
        };
    }
    PGconn *source = openPgSchema(ends.sourceServer, ends.sourceSchema);
    PGconn *target = openPgSchema(ends.targetServer, ends.targetSchema);
    QList<QByteArray> names;
    for (int i = 0; i < tables.size(); ++i) {
        // Statements are named s0, i0, s1, i1 and so on, so names holds each table's select and
        // insert at an even and the following odd index.
        const QByteArray select = "s" + QByteArray::number(i), insert = "i" + QByteArray::number(i);
        BenchSupport::pgPrepare(source, select.constData(),
                                selectFor(tables[i], package, QStringLiteral("$1"), QStringLiteral("$2")).toUtf8().constData(),
                                package ? 2 : 1);
        BenchSupport::pgPrepare(target, insert.constData(),
                                insertFor(tables[i], [](int c) { return QStringLiteral("$%1").arg(c + 1); }).toUtf8().constData(),
                                int(tables[i].columns.size()));
        names << select << insert;
    }
    // The package number is bound as text, like every parameter these libpq calls pass.
    const QByteArray trpText = QByteArray::number(ends.trp);
    return [source, target, names, package, trpText](const QStringList &codes) {
        std::vector<const char *> values;
        for (const QString &code : codes) {
            const QByteArray key = code.toUtf8();
            BenchSupport::pgExec(target, "BEGIN");
            for (qsizetype t = 0; t < names.size(); t += 2) {
                // For a download only keys[0] is read and holds the code; for a package keys[0] is
                // the number and keys[1] the code.
                const char *keys[2] = {package ? trpText.constData() : key.constData(), key.constData()};
                PGresult *rows = PQexecPrepared(source, names[t].constData(), package ? 2 : 1, keys, nullptr, nullptr, 0);
                if (PQresultStatus(rows) != PGRES_TUPLES_OK)
                    qFatal("libpq select: %s", PQerrorMessage(source));
                const int n = PQnfields(rows);
                values.resize(n);
                for (int r = 0; r < PQntuples(rows); ++r) {
                    for (int i = 0; i < n; ++i)
                        values[i] = PQgetisnull(rows, r, i) ? nullptr : PQgetvalue(rows, r, i);
                    PGresult *done = PQexecPrepared(target, names[t + 1].constData(), n, values.data(), nullptr, nullptr, 0);
                    if (PQresultStatus(done) != PGRES_COMMAND_OK)
                        qFatal("libpq insert: %s", PQerrorMessage(target));
                    PQclear(done);
                }
                PQclear(rows);
            }
            BenchSupport::pgExec(target, "COMMIT");
        }
    };
}

int gQtConnections = 0;

QSqlDatabase qtDatabase(const QString &file, const QString &server, const QByteArray &schema)
{
    // The counter gives every QtSql connection a distinct name, so repeated calls don't replace
    // one another's connection.
    const QString name = QStringLiteral("bench-packages-%1").arg(++gQtConnections);
    if (!file.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("QSQLITE open failed");
        // Foreign keys are switched on here as openSqliteFile does for the raw handles.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        return db;
    }
    return BenchSupport::qtPg(server, name, QStringLiteral("%1, public").arg(QString::fromLatin1(schema)));
}

// The same copy through QtSql.
std::function<void(const QStringList &)> qtCopier(const Ends &ends, const QList<CopiedTable> &tables)
{
    const bool package = ends.trp > 0;
    QSqlDatabase source = qtDatabase(ends.sourceFile, ends.sourceServer, ends.sourceSchema);
    QSqlDatabase target = qtDatabase(ends.targetFile, ends.targetServer, ends.targetSchema);
    // The queries sit behind a shared_ptr so the copyable std::function can hold them; capturing
    // unique_ptr directly would make the lambda move-only.
    auto statements = std::make_shared<std::vector<std::pair<std::unique_ptr<QSqlQuery>, std::unique_ptr<QSqlQuery>>>>();
    for (const CopiedTable &t : tables) {
        auto select = std::make_unique<QSqlQuery>(source);
        select->setForwardOnly(true);
        if (!select->prepare(selectFor(t, package, QStringLiteral("?"), QStringLiteral("?"))))
            qFatal("QtSql prepare: %s", qPrintable(select->lastError().text()));
        auto insert = std::make_unique<QSqlQuery>(target);
        if (!insert->prepare(insertFor(t, [](int) { return QStringLiteral("?"); })))
            qFatal("QtSql prepare: %s", qPrintable(insert->lastError().text()));
        statements->emplace_back(std::move(select), std::move(insert));
    }
    const qint64 trp = ends.trp;
    // mutable because transaction and commit are non-const members of the captured QSqlDatabase.
    return [target, statements, package, trp](const QStringList &codes) mutable {
        for (const QString &code : codes) {
            target.transaction();
            for (auto &[select, insert] : *statements) {
                if (package)
                    select->bindValue(0, trp);
                // The code binds at index 1 after the number for a package and at 0 otherwise,
                // matching selectFor's filter order.
                select->bindValue(package ? 1 : 0, code);
                if (!select->exec())
                    qFatal("QtSql select: %s", qPrintable(select->lastError().text()));
                const int n = select->record().count();
                while (select->next()) {
                    for (int i = 0; i < n; ++i)
                        insert->bindValue(i, select->value(i));
                    if (!insert->exec())
                        qFatal("QtSql insert: %s", qPrintable(insert->lastError().text()));
                }
                // finish releases the active result so the select can be executed again for the
                // next code.
                select->finish();
            }
            target.commit();
        }
    };
}

void print(const QString &label, const QString &what, const std::vector<BenchSupport::Contender> &contenders,
           const std::vector<double> &ms, int rounds, const BenchSupport::Baseline &baseline)
{
    QTextStream(stdout) << label << ": " << what << " (" << rounds << " rounds)\n  "
                        << BenchSupport::sideBySide(contenders, ms, baseline) << Qt::endl;
}

void onBackend(const QString &label, const QString &root, const QString &server, int rounds, int forms, int snapshotRows)
{
    // root goes unused; each backend gets its own temporary central installation and package
    // store.
    const bool sqlite = ServerAddress::parse(server).backend() == Backend::Sqlite;
    const EnvironmentSpec env;
    QTemporaryDir centralRoot;
    QTemporaryDir packageFolder;
    // On SQLite the central installation goes under the temporary directory; on PostgreSQL it is
    // installed on the database RawReplay::freshPgDatabase returns for the --pg server.
    const QString centralServer =
        sqlite ? Installation::install(centralRoot.filePath(QStringLiteral("home"))).server
               : Installation::install(centralRoot.path(), RawReplay::freshPgDatabase(gPgServer, QStringLiteral("bench_packages_central")))
                     .server;
    // On SQLite the package server is a folder, whose PACOTES.db file the package copiers read.
    const QString packageServer =
        sqlite ? packageFolder.path() : RawReplay::freshPgDatabase(gPgServer, QStringLiteral("bench_packages_trp"));

    const std::unique_ptr<Connection> central = BenchSupport::openDictionary(centralServer);
    const std::unique_ptr<Connection> local = BenchSupport::openDictionary(server);
    const QString prefix = QStringLiteral("BENCH");
    // forms times 300 field rows: 300 forms give 90,000 CAMPOS_VISOES rows, with 3,000 VISOES and
    // 300 FORMULARIOS rows.
    const QStringList codes = writeForms(*central, prefix, forms * kViews * kFields);
    // The schema name is read from the local connection and used for the central side as well.
    const QByteArray dictionarySchema = local->schemaOf(env.dictionaryDatabase).toLatin1();

    Ends download;
    if (sqlite) {
        download.sourceFile = ServerAddress::parse(centralServer).databaseFile(env.dictionaryDatabase);
        download.targetFile = ServerAddress::parse(server).databaseFile(env.dictionaryDatabase);
    } else {
        download.sourceServer = centralServer;
        download.targetServer = server;
        download.sourceSchema = dictionarySchema;
        download.targetSchema = dictionarySchema;
    }
    QList<CopiedTable> downloaded;
    // Columns come from the local dictionary, the target, and the same list drives both the read
    // and the write.
    for (const char *table : {"FORMULARIOS", "VISOES", "CAMPOS_VISOES"})
        downloaded.append({QString::fromLatin1(table), copiedColumns(*local, QString::fromLatin1(table))});
    const auto rawDownload = rawCopier(download, downloaded);
    const auto qtDownload = qtCopier(download, downloaded);
    const auto empty = [&] { deleteForms(*local, prefix); };
    // Rows a run copies: forms times one form, 10 views and 300 fields, so 300 forms give 300 *
    // 311 = 93,300.
    const qint64 rowsEach = qint64(forms) * (1 + kViews + kViews * kFields);
    if (measured("download")) {
        std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("download"), empty,
             [&] {
                 CentralDownload(*central, *local).runObjects(CentralDownload::Mode::New, DesignerPage::Forms, QString());
             }},
            {QStringLiteral("QtSql"), empty, [&] { qtDownload(codes); }},
            {QStringLiteral("C API"), empty, [&] { rawDownload(codes); }},
        };
        const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
        // The count is checked once after all rounds, on whatever the last contender to run left
        // in the local dictionary.
        if (local->selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS_VISOES WHERE FORMULARIO LIKE 'BENCH%'")).toLongLong()
            != qint64(forms) * kViews * kFields)
            qFatal("the download left the wrong rows");
        print(label,
              QStringLiteral("update download of %1 forms of %2 views x %3 fields (%4 rows) into an empty local dictionary")
                  .arg(forms)
                  .arg(kViews)
                  .arg(kFields)
                  .arg(rowsEach),
              contenders, ms, rounds,
              BenchSupport::Baseline::otherStatements(QStringLiteral("the same rows read and inserted by prepared statements, one "
                                                                     "transaction a form")));
        // The program's download over the C API copy; 2x is the target printed beside it.
        QTextStream(stdout) << "  download / C API " << ms[0] / ms[2] << "x (goal 2x)" << Qt::endl;
    }

    // The package: the same forms, written before any clock.
    SessionState session;
    // The package connection is reopened from this session's settings, on the PACOTES database of
    // packageServer.
    session.options.setEdit(1, QStringLiteral("BENCH"));
    session.settings.packageServer = packageServer;
    session.settings.packageDatabase = QStringLiteral("PACOTES");
    Connection &packages = OutsideConnections::reopenPackages(session);
    qint64 trp = 0;
    {
        // The writer lives only in this block; the package's number survives it in trp.
        ObjectPackages writer(packages, *central);
        trp = writer.createPackage(QStringLiteral("Bench"), QStringLiteral("300 formulários"), QStringLiteral("BENCH"));
        for (const QString &code : codes) {
            // Every package table of the form kind is added for every code, before any clock.
            for (const KindTable &t : DictionaryKinds::of(DictionaryKind::Form).packageTables)
                writer.addToPackage(QStringLiteral("BENCH"), kForm, code, t.name);
        }
    }
    Ends fromPackage;
    fromPackage.trp = trp;
    if (sqlite) {
        // On SQLite the package rows are read straight from the PACOTES.db file in the package
        // folder.
        fromPackage.sourceFile = QDir(packageFolder.path()).filePath(QStringLiteral("PACOTES.db"));
        fromPackage.targetFile = download.targetFile;
    } else {
        fromPackage.sourceServer = packageServer;
        fromPackage.targetServer = server;
        fromPackage.sourceSchema = packages.schemaOf(QStringLiteral("PACOTES")).toLatin1();
        fromPackage.targetSchema = dictionarySchema;
    }
    QList<CopiedTable> packaged;
    for (const KindTable &t : DictionaryKinds::of(DictionaryKind::Form).packageTables)
        packaged.append({t.name, copiedColumns(*local, t.name)});
    const auto rawPackage = rawCopier(fromPackage, packaged);
    const auto qtPackage = qtCopier(fromPackage, packaged);
    if (measured("package")) {
        std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("package download"), empty, [&] { ObjectPackages(packages, *local).install(trp); }},
            {QStringLiteral("QtSql"), empty, [&] { qtPackage(codes); }},
            {QStringLiteral("C API"), empty, [&] { rawPackage(codes); }},
            {QStringLiteral("verification alone"), {}, [&] { ObjectPackages(packages, *local).verify(trp); }},
        };
        // The verification contender takes its turns in the rounds but stays out of the table; its
        // median is printed on its own below.
        std::vector<BenchSupport::Contender> shown(contenders.begin(), contenders.begin() + 3);
        const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
        print(label, QStringLiteral("download of a package of the same %1 forms (%2 rows), verification included").arg(forms).arg(rowsEach),
              shown, {ms[0], ms[1], ms[2]}, rounds,
              BenchSupport::Baseline::otherStatements(QStringLiteral("the same rows read from the package and inserted the same way")));
        // Verification as a share of the download: 40 ms of a 400 ms download prints 10%.
        QTextStream(stdout) << "  package download / C API " << ms[0] / ms[2] << "x (goal 2x); verification alone "
                            << ms[3] << " ms, " << 100.0 * ms[3] / ms[0] << "% of the download (goal under 20%)"
                            << Qt::endl;
    }

    // The snapshot: CAMPOS_VISOES of the central dictionary made
    // `snapshotRows` long.
    const qint64 held = central->selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS_VISOES")).toLongLong();
    // Only the shortfall is written, under the SNAP prefix: with 90,000 rows held and 200,000
    // asked, 110,000 rows make forms SNAP_00000 to SNAP_00366, the last one partial.
    if (held < snapshotRows)
        writeForms(*central, QStringLiteral("SNAP"), int(snapshotRows - held));
    // Counted again, so the figures report what the table holds, which can exceed the requested
    // count when the table already held more.
    const qint64 rows = central->selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS_VISOES")).toLongLong();
    const QString table = QStringLiteral("CAMPOS_VISOES");
    const QStringList columns = copiedColumns(*central, table);
    // Ordered by the three key columns, the same key the restore's upserts conflict on.
    const QByteArray selectAll = QStringLiteral("SELECT %1 FROM CAMPOS_VISOES ORDER BY FORMULARIO, ORDEM_VISAO, ORDEM_CAMPO")
                                     .arg(columns.join(QStringLiteral(", ")))
                                     .toUtf8();
    QTemporaryDir files;
    const QString programFile = files.filePath(QStringLiteral("CAMPOS_VISOES.XML"));
    const QString peerFile = files.filePath(QStringLiteral("peer.bin"));
    // Each value as its length and bytes, a NULL as length -1.
    const auto appendValue = [](QByteArray &out, const char *bytes, qint32 size) {
        const qint32 be = qToBigEndian(size);
        out.append(reinterpret_cast<const char *>(&be), 4);
        if (size > 0)
            out.append(bytes, size);
    };
    // The peer's file as the issue names it (QFile, left in the page
    // cache), or durable as ours is (QSaveFile flushes to disk before the
    // rename), so the flush's share of our save can be told apart.
    bool peerDurable = false;
    // peerDurable switches between QSaveFile, which writes a temporary file and renames it over
    // the target on commit, and a plain QFile write.
    const auto writeBytes = [&peerFile, &peerDurable](const QByteArray &bytes) {
        if (peerDurable) {
            QSaveFile f(peerFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                qFatal("QSaveFile write failed");
            return;
        }
        QFile f(peerFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("QFile write failed");
    };
    // centralFile stays empty on PostgreSQL, which makes qtDatabase below take its server path.
    const QString centralFile =
        sqlite ? ServerAddress::parse(centralServer).databaseFile(env.dictionaryDatabase) : QString();
    sqlite3 *liteCentral = sqlite ? openSqliteFile(centralFile) : nullptr;
    PGconn *pgCentral = sqlite ? nullptr : openPgSchema(centralServer, dictionarySchema);
    // The raw central handles are closed when onBackend returns, at the early returns as well as
    // at the end.
    const auto closeCentral = qScopeGuard([&] {
        if (liteCentral)
            sqlite3_close_v2(liteCentral);
        if (pgCentral)
            PQfinish(pgCentral);
    });
    const auto rawSave = [&] {
        QByteArray out;
        if (liteCentral) {
            sqlite3_stmt *st = BenchSupport::sqlitePrepare(liteCentral, selectAll.constData());
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < n; ++i) {
                    if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                        appendValue(out, nullptr, -1);
                    } else {
                        // sqlite3_column_bytes is read after sqlite3_column_text, so the length is
                        // that of the converted text, and integers are written as their decimal
                        // digits.
                        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                        appendValue(out, text, sqlite3_column_bytes(st, i));
                    }
                }
            }
            sqlite3_finalize(st);
        } else {
            // The whole result is fetched at once, and PQgetlength gives each text value's length.
            PGresult *r = PQexec(pgCentral, selectAll.constData());
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                qFatal("libpq: %s", PQerrorMessage(pgCentral));
            for (int row = 0; row < PQntuples(r); ++row) {
                for (int i = 0; i < PQnfields(r); ++i) {
                    if (PQgetisnull(r, row, i))
                        appendValue(out, nullptr, -1);
                    else
                        appendValue(out, PQgetvalue(r, row, i), PQgetlength(r, row, i));
                }
            }
            PQclear(r);
        }
        writeBytes(out);
    };
    QSqlDatabase qtCentral = qtDatabase(centralFile, centralServer, dictionarySchema);
    const auto qtSave = [&] {
        QSqlQuery q(qtCentral);
        q.setForwardOnly(true);
        if (!q.exec(QString::fromUtf8(selectAll)))
            qFatal("QtSql select: %s", qPrintable(q.lastError().text()));
        QByteArray out;
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                const QVariant v = q.value(i);
                if (v.isNull()) {
                    appendValue(out, nullptr, -1);
                } else {
                    const QByteArray bytes = v.toString().toUtf8();
                    appendValue(out, bytes.constData(), qint32(bytes.size()));
                }
            }
        }
        writeBytes(out);
    };
    // When another part is chosen, the snapshot setup above has still run before the function
    // returns here.
    if (!measured("snapshot"))
        return;
    {
        std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("snapshot save"), {}, [&] { TableSnapshot::saveTableSnapshot(*central, table, programFile); }},
            {QStringLiteral("QtSql + QFile"), {}, qtSave},
            {QStringLiteral("C API + QSaveFile"), {}, [&] {
                 // The flag is raised only around this call, so the other C API contender writes
                 // with QFile.
                 peerDurable = true;
                 rawSave();
                 peerDurable = false;
             }},
            {QStringLiteral("C API + QFile"), {}, rawSave},
        };
        const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
        print(label, QStringLiteral("snapshot of %1 CAMPOS_VISOES rows saved").arg(rows), contenders, ms, rounds,
              BenchSupport::Baseline::otherStatements(QStringLiteral("the same rows read in key order, their bytes written with QFile")));
        // ms[3] is the C API with QFile and ms[2] the same bytes written with QSaveFile.
        QTextStream(stdout) << "  save / C API " << ms[0] / ms[3] << "x (goal 1.5x); against the same bytes made durable "
                            << ms[0] / ms[2] << "x; file " << QFileInfo(programFile).size()
                            << " bytes, peer's " << QFileInfo(peerFile).size() << Qt::endl;
    }
    if (gPart == QLatin1String("snapshot-save"))
        return;

    // The restore onto the same rows: the values the upserts bind, read
    // before the clock.
    std::vector<std::vector<QByteArray>> values;
    // nulls keeps NULL apart from an empty value, since both are stored in values as an empty
    // QByteArray.
    std::vector<std::vector<bool>> nulls;
    {
        // Values are read once through the program's connection, before any clock, and kept as
        // UTF-8 text.
        const auto r = central->query(QString::fromUtf8(selectAll));
        while (r->next()) {
            std::vector<QByteArray> row;
            std::vector<bool> isNull;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = r->value(i);
                isNull.push_back(v.isNull());
                row.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
            }
            values.push_back(std::move(row));
            nulls.push_back(std::move(isNull));
        }
    }
    QStringList sets;
    for (const QString &c : columns) {
        // Key columns are left out of the SET list, so a conflicting row keeps its key and takes
        // every other column from the new values.
        if (!kSnapshotKey.contains(c))
            sets << QStringLiteral("%1 = excluded.%1").arg(c);
    }
    // The insert gets ON CONFLICT on the three key columns; a column ATALHO, for instance, adds
    // ATALHO = excluded.ATALHO to the SET list.
    const auto upsertText = [&](const std::function<QString(int)> &mark) {
        return insertFor({table, columns}, mark)
               + QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                     .arg(kSnapshotKey.join(QStringLiteral(", ")), sets.join(QStringLiteral(", ")));
    };
    std::function<void()> rawUpsert;
    if (liteCentral) {
        sqlite3_stmt *st = BenchSupport::sqlitePrepare(
            liteCentral, upsertText([](int i) { return QStringLiteral("?%1").arg(i + 1); }).toUtf8().constData());
        // st is captured by value and the rest by reference; parameters bind by position in the
        // column order of selectAll.
        rawUpsert = [&, st] {
            BenchSupport::sqliteExec(liteCentral, "BEGIN");
            for (size_t r = 0; r < values.size(); ++r) {
                for (int i = 0; i < int(values[r].size()); ++i) {
                    // SQLITE_STATIC holds because values outlives every run of this closure.
                    if (nulls[r][i])
                        sqlite3_bind_null(st, i + 1);
                    else
                        sqlite3_bind_text(st, i + 1, values[r][i].constData(), int(values[r][i].size()), SQLITE_STATIC);
                }
                if (sqlite3_step(st) != SQLITE_DONE)
                    qFatal("sqlite3 upsert: %s", sqlite3_errmsg(liteCentral));
                sqlite3_reset(st);
            }
            BenchSupport::sqliteExec(liteCentral, "COMMIT");
        };
    } else {
        BenchSupport::pgPrepare(pgCentral, "upsert",
                                upsertText([](int i) { return QStringLiteral("$%1").arg(i + 1); }).toUtf8().constData(),
                                int(columns.size()));
        rawUpsert = [&] {
            BenchSupport::pgExec(pgCentral, "BEGIN");
            // bound is reused for every row; QByteArray data is null-terminated, as libpq's text
            // parameters need.
            std::vector<const char *> bound(columns.size());
            for (size_t r = 0; r < values.size(); ++r) {
                for (size_t i = 0; i < bound.size(); ++i)
                    bound[i] = nulls[r][i] ? nullptr : values[r][i].constData();
                PGresult *done = PQexecPrepared(pgCentral, "upsert", int(bound.size()), bound.data(), nullptr, nullptr, 0);
                if (PQresultStatus(done) != PGRES_COMMAND_OK)
                    qFatal("libpq upsert: %s", PQerrorMessage(pgCentral));
                PQclear(done);
            }
            BenchSupport::pgExec(pgCentral, "COMMIT");
        };
    }
    // The QtSql upsert is prepared once, outside the clock.
    QSqlQuery qtUpsert(qtCentral);
    if (!qtUpsert.prepare(upsertText([](int) { return QStringLiteral("?"); })))
        qFatal("QtSql prepare: %s", qPrintable(qtUpsert.lastError().text()));
    // Loading the saved file here lets one contender time the upserts alone; it needs the file
    // written by the snapshot save figure above.
    const TableSnapshotFile loaded = TableSnapshot::loadFor(table, programFile);
    {
        std::vector<BenchSupport::Contender> contenders{
            {QStringLiteral("snapshot restore"), {},
             [&] { TableSnapshot::restoreTableSnapshot(*central, table, kSnapshotKey, programFile); }},
            {QStringLiteral("its upserts alone (file loaded before)"), {},
             [&] { TableSnapshot::restoreTableSnapshot(*central, table, kSnapshotKey, loaded); }},
            {QStringLiteral("its file load alone"), {}, [&] { TableSnapshot::loadFor(table, programFile); }},
            {QStringLiteral("QtSql upsert"), {},
             [&] {
                 qtCentral.transaction();
                 for (size_t r = 0; r < values.size(); ++r) {
                     for (int i = 0; i < int(values[r].size()); ++i)
                         qtUpsert.bindValue(i, nulls[r][i] ? QVariant() : QVariant(QString::fromUtf8(values[r][i])));
                     if (!qtUpsert.exec())
                         qFatal("QtSql upsert: %s", qPrintable(qtUpsert.lastError().text()));
                 }
                 qtCentral.commit();
             }},
            {QStringLiteral("C API upsert"), {}, rawUpsert},
        };
        const std::vector<double> ms = BenchSupport::interleaved(contenders, rounds);
        print(label, QStringLiteral("snapshot of %1 CAMPOS_VISOES rows restored onto the same rows").arg(rows), contenders, ms,
              rounds, BenchSupport::Baseline::otherStatements(QStringLiteral("an upsert of the values in one transaction")));
        // ms[4] is the C API upsert, the fifth contender.
        QTextStream(stdout) << "  restore / C API upsert " << ms[0] / ms[4] << "x (goal 2x)" << Qt::endl;
    }
    Q_UNUSED(root);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = BenchSupport::countOption(args, QStringLiteral("--rounds"), 3);
    const int forms = BenchSupport::countOption(args, QStringLiteral("--forms"), 300);
    const int snapshotRows = BenchSupport::countOption(args, QStringLiteral("--snapshot-rows"), 200000);
    gPgServer = BenchSupport::textOption(args, QStringLiteral("--pg"));
    gPart = BenchSupport::textOption(args, QStringLiteral("--part"));
    // --rounds is passed as onEachBackend's count option, and the count it hands back is ignored:
    // onBackend takes the rounds read here.
    return BenchSupport::onEachBackend(args, QStringLiteral("--rounds"), rounds,
                                       [&](const QString &label, const QString &root, const QString &server, int) {
                                           onBackend(label, root, server, rounds, forms, snapshotRows);
                                       });
}
