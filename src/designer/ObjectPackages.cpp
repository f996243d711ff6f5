/*
 * Moves dictionary objects between the local dictionary and a package database, where rows are
 * grouped by the package number TRP. addToPackage copies one object's rows in with RowCopier and
 * stores a row count and SHA-256 for each object in TRP_RESUMOS. digests() computes both from the
 * RowCodec encoding of the stored rows. install first runs verify(), which recomputes every
 * packaged table's digests and matches them against TRP_RESUMOS. It then checks each table against
 * the local dictionary, and in one transaction deletes the local rows of each listed key and
 * copies the package's rows. ddlOrder then lists the tables whose DDL must follow, with each
 * table's dependencies first.
 */
#include "designer/ObjectPackages.h"

#include "common/Errors.h"
#include "common/Sha256.h"
#include "common/db/Connection.h"
#include "common/db/RawCells.h"
#include "common/db/SqlName.h"
#include "common/schema/DictionaryTables.h"
#include "common/transfer/RowCodec.h"
#include "designer/RowCopier.h"

#include <QSet>

#include <algorithm>

namespace {

// Names both the package table and the package-number column that every packaged table is filtered
// by.
const QString kTrp = QStringLiteral("TRP");

// A dictionary table's columns as the package encodes them.
struct EncodedTable
{
    QStringList columns;
    QList<RowCodec::Kind> kinds;
    QList<int> primaryKey;
    // The column that names the object; -1 for a table packaged whole.
    int objectKey = -1;
};

// The column list comes from the dictionary's declared schema, not from the package table, so each
// value is encoded by its declared type. A table that no dictionary kind packages is refused with
// a UserError before any query runs.
EncodedTable encodedTable(const QString &table)
{
    const DictionaryKindInfo *kind = DictionaryKinds::ofPackagedTable(table);
    if (!kind)
        throw UserError(QStringLiteral("A Tabela %1 Não Pode Ser Guardada num Pacote...").arg(table.toUpper()));
    const TableSpec &declared = DictionaryTables::created(table);
    EncodedTable t;
    for (const ColumnSpec &c : declared.columns()) {
        t.columns << c.name;
        t.kinds << RowCodec::kindOf(c.type);
    }
    for (const QString &k : declared.primaryKey())
        t.primaryKey << int(t.columns.indexOf(k));
    if (!kind->packagedWhole)
        t.objectKey = int(t.columns.indexOf(kind->keyColumn));
    return t;
}

// A table packaged whole has no object key, so messages name it as a whole table instead of by a
// key.
QString packageObjectName(const QString &table, const QString &key)
{
    const DictionaryKindInfo *kind = DictionaryKinds::ofPackagedTable(table);
    return kind && kind->packagedWhole ? QStringLiteral("tabela inteira") : QStringLiteral("objeto ") + key;
}

[[noreturn]] void refuseDamaged(qint64 trp, const QString &table, const QString &key)
{
    throw UserError(QStringLiteral("O Pacote %1 Está Danificado (%2, %3): Nada Foi Copiado...")
                        .arg(trp)
                        .arg(table.toUpper(), packageObjectName(table, key)));
}

} // namespace

ObjectPackages::ObjectPackages(Connection &packages, Connection &dictionary) : mPackages(packages), mDictionary(dictionary)
{
}

void ObjectPackages::checkNewPackage(const QString &description, const QString &complement)
{
    // Blanks alone count as empty, so the database is only reached with both texts filled.
    if (description.trimmed().isEmpty())
        throw UserError(QStringLiteral("Informe uma Descrição..."));
    if (complement.trimmed().isEmpty())
        throw UserError(QStringLiteral("Informe o Complemento..."));
}

qint64 ObjectPackages::createPackage(const QString &description, const QString &complement, const QString &login)
{
    checkNewPackage(description, complement);
    try {
        // The time is read before the transaction and is bound below as a value, not written as an
        // expression in the INSERT.
        const QVariant now = mPackages.selectValue(QStringLiteral("SELECT ") + mPackages.dialect().currentTimestamp());
        // The description is cut to its first 100 characters; the complement is stored whole.
        const SqlParams values{{QStringLiteral("DESCRICAO"), description.left(100)},
                               {QStringLiteral("COMPLEMENTO"), complement},
                               {QStringLiteral("DATA_HORA"), now},
                               {QStringLiteral("USUARIO"), login}};
        Transaction t(mPackages);
        // The new row's TRP comes back from the insert itself, and its first value is the package
        // number returned.
        const RowSet made = mPackages.insertReturning(kTrp, QStringLiteral("INSERT INTO TRP (DESCRICAO, COMPLEMENTO, DATA_HORA, "
                                                                           "USUARIO) VALUES (:DESCRICAO, :COMPLEMENTO, "
                                                                           ":DATA_HORA, :USUARIO)"),
                                                      values, {kTrp});
        t.commit();
        return made.firstValue().toLongLong();
    } catch (const DatabaseError &) {
        throw UserError(QStringLiteral("Não Foi Possível Guardar o Pacote..."));
    }
}

QList<ObjectPackages::Package> ObjectPackages::packages()
{
    QList<Package> list;
    // TRP breaks ties between packages stamped with the same time.
    const auto rows = mPackages.query(QStringLiteral("SELECT TRP, DESCRICAO, COMPLEMENTO, DATA_HORA, USUARIO FROM TRP "
                                                     "ORDER BY DATA_HORA DESC, TRP DESC"));
    while (rows->next())
        list.append({rows->value(0).toLongLong(), rows->value(1).toString(), rows->value(2).toString(),
                     rows->value(3).toDateTime(), rows->value(4).toString()});
    return list;
}

qint64 ObjectPackages::newestPackageOf(const QString &login)
{
    // MAX over no rows is NULL, which toLongLong turns into 0, so a login without a package
    // reaches the UserError.
    const qint64 trp = mPackages.selectValue(QStringLiteral("SELECT MAX(TRP) FROM TRP WHERE USUARIO = :LOGIN"),
                                             {{QStringLiteral("LOGIN"), login}})
                           .toLongLong();
    if (trp <= 0)
        throw UserError(QStringLiteral("Primeiramente Crie um Pacote para o Usuário ") + login);
    return trp;
}

// Selects every declared column of the package's rows. The selection is narrowed to one object
// when a key is given and the table has an object column. A table packaged whole yields a single
// entry under an empty name.
QHash<QString, ObjectPackages::Digest> ObjectPackages::digests(const QString &table, qint64 trp, const QVariant &key)
{
    const EncodedTable t = encodedTable(table);
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE TRP = :TRP").arg(t.columns.join(QStringLiteral(", ")), table);
    SqlParams params{{QStringLiteral("TRP"), trp}};
    if (key.isValid() && t.objectKey >= 0) {
        sql += QStringLiteral(" AND %1 = :KEY").arg(t.columns[t.objectKey]);
        params.set(QStringLiteral("KEY"), key);
    }
    // Ordering by the object column brings each object's rows together, which the streaming pass
    // below relies on. A table packaged whole is one object and needs no order.
    if (t.objectKey >= 0)
        sql += QStringLiteral(" ORDER BY ") + t.columns[t.objectKey];

    // One object's rows: their encodings one after another as they arrived,
    // and apart from them each row's primary key cells, by which the rows
    // are hashed in order, so no server's collation decides the order. The
    // rows mostly arrive in that order already (the package table's key
    // starts with the dictionary's): they are then hashed as they lie, in
    // one pass, with no sort.
    struct EncodedRow
    {
        // Byte ranges of one row inside ObjectRows::bytes, and of its key cells inside
        // ObjectRows::keys.
        qsizetype at;
        qsizetype end;
        qsizetype keyAt;
        qsizetype keyEnd;
    };
    struct ObjectRows
    {
        QByteArray bytes;
        QByteArray keys;
        std::vector<EncodedRow> rows;
    };
    // If the rows already lie in key order, the whole buffer is hashed at once. Otherwise the row
    // ranges are sorted by their key bytes, compared bytewise, and hashed in that order. For
    // example, keys arriving as B then A are swapped so that A's row enters the hash first. The
    // count is the number of rows either way.
    const auto digestOf = [](ObjectRows &o) {
        const QByteArrayView all(o.bytes);
        const QByteArrayView keys(o.keys);
        const auto before = [keys](const EncodedRow &a, const EncodedRow &b) {
            return keys.sliced(a.keyAt, a.keyEnd - a.keyAt) < keys.sliced(b.keyAt, b.keyEnd - b.keyAt);
        };
        Sha256 sha;
        if (std::is_sorted(o.rows.begin(), o.rows.end(), before)) {
            sha.addData(all);
        } else {
            std::sort(o.rows.begin(), o.rows.end(), before);
            for (const EncodedRow &r : o.rows)
                sha.addData(all.sliced(r.at, r.end - r.at));
        }
        // toHex gives lower-case text; verify() compares it ignoring case.
        return Digest{qint64(o.rows.size()), QString::fromLatin1(sha.result().toHex())};
    };

    // The rows arrive object by object, so each object is hashed when the
    // next begins and its buffer serves the next: a package's size is never
    // held at once. An object met again after another (an empty key and a
    // NULL one both name the object "") makes a second pass that keeps
    // every object to the end.
    QHash<QString, Digest> result;
    // The first pass streams; the second pass, which keeps every object, runs only if the first
    // met an object again.
    for (const bool keepAll : {false, true}) {
        result.clear();
        QHash<QString, ObjectRows> kept;
        ObjectRows streamed;
        ObjectRows *current = nullptr;
        QString currentName;
        // A row is encoded once, here; its object's and its primary key's
        // cells are taken from it.
        QByteArray encoded;
        // cellAt[i] is where column i starts and the last slot is the row's end, so cell i spans
        // cellAt[i] to cellAt[i+1].
        std::vector<qsizetype> cellAt(size_t(t.columns.size()) + 1);
        // The previous row's encoded object cell. Equal bytes mean the same object, with no text
        // conversion needed.
        QByteArray lastObjectBytes;
        bool metAgain = false;
        const auto rows = mPackages.query(sql, params);
        const RawCellSource *raw = RawCells::of(*rows);
        while (rows->next()) {
            // Its room is kept from row to row: clear() would free it.
            encoded.truncate(0);
            for (int i = 0; i < t.columns.size(); ++i) {
                cellAt[size_t(i)] = encoded.size();
                // A cell the codec cannot encode marks the package as damaged, naming the row's
                // object when the table has one.
                if (!RowCodec::appendCell(encoded, t.kinds[i], *rows, raw, i))
                    refuseDamaged(trp, table, t.objectKey >= 0 ? rows->value(t.objectKey).toString() : QString());
            }
            cellAt.back() = encoded.size();
            const auto cell = [&encoded, &cellAt](int i) {
                return QByteArrayView(encoded).sliced(cellAt[size_t(i)], cellAt[size_t(i) + 1] - cellAt[size_t(i)]);
            };
            const QByteArrayView objectBytes = t.objectKey >= 0 ? cell(t.objectKey) : QByteArrayView();
            // Different bytes may still give the same name, since an empty key and a NULL one both
            // read as "". So the text name decides whether a new object begins.
            if (!current || objectBytes != QByteArrayView(lastObjectBytes)) {
                lastObjectBytes = objectBytes.toByteArray();
                const QString name = t.objectKey >= 0 ? rows->value(t.objectKey).toString() : QString();
                if (!current || name != currentName) {
                    if (keepAll) {
                        // In the keeping pass, an object met again continues its earlier entry in
                        // `kept`.
                        current = &kept[name];
                    } else {
                        if (current) {
                            result.insert(currentName, digestOf(*current));
                            // Emptied, not freed: the next object's rows
                            // fill the same room.
                            current->bytes.truncate(0);
                            current->keys.truncate(0);
                            current->rows.clear();
                        }
                        // A name already digested means the rows were not grouped by name. The
                        // first pass is abandoned, and the loop runs the query again, keeping
                        // every object.
                        if (result.contains(name)) {
                            metAgain = true;
                            break;
                        }
                        current = &streamed;
                    }
                    currentName = name;
                }
            }
            // Starts are taken before the append and ends after it, so each range covers exactly
            // this row's bytes.
            EncodedRow row{current->bytes.size(), 0, current->keys.size(), 0};
            current->bytes.append(encoded);
            row.end = current->bytes.size();
            // The primary key cells are concatenated in key order to form the row's sort key.
            for (const int i : t.primaryKey)
                current->keys.append(cell(i));
            row.keyEnd = current->keys.size();
            current->rows.push_back(row);
        }
        if (metAgain)
            continue;
        if (keepAll) {
            for (auto it = kept.begin(); it != kept.end(); ++it)
                result.insert(it.key(), digestOf(it.value()));
        } else if (current) {
            result.insert(currentName, digestOf(*current));
        }
        // A pass that reaches the end of the rows leaves the loop here; only an abandoned first
        // pass goes on to the second.
        break;
    }
    return result;
}

// Checks the table name and key column and finds the user's newest package. Then, in one
// transaction of the package database, it deletes that scope's rows, copies the dictionary's rows
// in, and rewrites the digest rows from what the package now holds.
void ObjectPackages::addToPackage(const QString &login, const QString &keyColumn, const QVariant &keyValue,
                                  const QString &table)
{
    SqlName::require(table, mPackages.dialect(), SqlName::Form::Plain, QStringLiteral("O Nome de Tabela \"%1\" Não É Válido..."));
    const EncodedTable t = encodedTable(table);
    const DictionaryKindInfo &kind = *DictionaryKinds::ofPackagedTable(table);
    // A blank keyColumn copies every row of the table. For a keyed kind, digests() then runs
    // without a key and so yields one digest per object.
    const bool whole = kind.packagedWhole || keyColumn.trimmed().isEmpty();
    // Any column other than the kind's key column is refused; the comparison ignores case.
    if (!whole && keyColumn.compare(kind.keyColumn, Qt::CaseInsensitive) != 0)
        throw UserError(QStringLiteral("A Tabela %1 Se Guarda no Pacote pela Coluna %2...").arg(table.toUpper(), kind.keyColumn));
    const qint64 trp = newestPackageOf(login);

    RowCopier copier(mDictionary, mPackages);
    SqlParams scope{{QStringLiteral("TRP"), trp}};
    QString where = QStringLiteral(" WHERE TRP = :TRP");
    QString digestWhere = QStringLiteral(" WHERE TRP = :TRP AND TABELA = :TABELA");
    if (!whole) {
        where += QStringLiteral(" AND %1 = :KEY").arg(kind.keyColumn);
        digestWhere += QStringLiteral(" AND CHAVE = :CHAVE");
        scope.set(QStringLiteral("KEY"), keyValue);
    }
    // TABELA is stored in upper case, and verify() upper-cases it again when reading; CHAVE holds
    // the key as text.
    SqlParams digestScope{{QStringLiteral("TRP"), trp}, {QStringLiteral("TABELA"), table.toUpper()}};
    if (!whole)
        digestScope.set(QStringLiteral("CHAVE"), keyValue.toString());

    Transaction transaction(mPackages);
    // The package's previous rows in this scope are removed before the copy, so adding an object
    // again replaces it rather than adding to it.
    mPackages.execute(QStringLiteral("DELETE FROM %1%2").arg(table, where), scope);
    copier.copy({table, whole ? QString() : kind.keyColumn, keyValue, {}, {}, SqlParams{{kTrp, trp}}});
    mPackages.execute(QStringLiteral("DELETE FROM TRP_RESUMOS") + digestWhere, digestScope);
    // The digests are computed from the rows read back inside the same transaction, so they
    // describe what the package database actually holds.
    const QHash<QString, Digest> found = digests(table, trp, whole ? QVariant() : keyValue);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        mPackages.execute(QStringLiteral("INSERT INTO TRP_RESUMOS (TRP, TABELA, CHAVE, LINHAS, RESUMO) "
                                         "VALUES (:TRP, :TABELA, :CHAVE, :LINHAS, :RESUMO)"),
                          {{QStringLiteral("TRP"), trp},
                           {QStringLiteral("TABELA"), table.toUpper()},
                           {QStringLiteral("CHAVE"), it.key()},
                           {QStringLiteral("LINHAS"), it->rows},
                           {QStringLiteral("RESUMO"), it->sha256}});
    }
    transaction.commit();
}

QList<ObjectPackages::ObjectLine> ObjectPackages::objects(qint64 trp)
{
    // Runs one DISTINCT query per kind that has a package type, against the kind's master table;
    // kinds without a type are skipped.
    QList<ObjectLine> lines;
    for (const DictionaryKindInfo &kind : DictionaryKinds::all()) {
        if (kind.packageType.isEmpty())
            continue;
        const auto rows = mPackages.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE TRP = :TRP")
                                              .arg(kind.keyColumn, kind.masterTable),
                                          {{QStringLiteral("TRP"), trp}});
        while (rows->next())
            lines.append({rows->value(0).toString(), kind.packageType});
    }
    // Sorted by type text and then by object text, independent of the order of the kinds or of the
    // server.
    std::sort(lines.begin(), lines.end(), [](const ObjectLine &a, const ObjectLine &b) {
        return a.type != b.type ? a.type < b.type : a.object < b.object;
    });
    return lines;
}

// Requires exactly one TRP row, loads the stored digests, and recomputes every packaged table's
// digests. Each recomputed object needs a stored row with an equal count and hash, the hash
// compared ignoring case. The stored row is then struck off, so anything left over is a digest
// without rows. Objects are walked in sorted order, so the same object is named first on every
// run.
QHash<DictionaryKind, QVariantList> ObjectPackages::verify(qint64 trp)
{
    if (mPackages.selectValue(QStringLiteral("SELECT COUNT(*) FROM TRP WHERE TRP = :TRP"), {{QStringLiteral("TRP"), trp}})
            .toLongLong()
        != 1)
        throw UserError(QStringLiteral("O Pacote %1 Não Existe...").arg(trp));
    // Keyed by the upper-cased table name and the key text, the same form in which recomputed
    // objects are looked up.
    QHash<std::pair<QString, QString>, Digest> stored;
    const auto rows = mPackages.query(QStringLiteral("SELECT TABELA, CHAVE, LINHAS, RESUMO FROM TRP_RESUMOS WHERE TRP = :TRP"),
                                      {{QStringLiteral("TRP"), trp}});
    while (rows->next())
        stored.insert({rows->value(0).toString().toUpper(), rows->value(1).toString()},
                      {rows->value(2).toLongLong(), rows->value(3).toString()});

    QHash<DictionaryKind, QVariantList> keys;
    QHash<DictionaryKind, QSet<QString>> seen;
    for (const QString &table : DictionaryKinds::packagedTables()) {
        const DictionaryKindInfo &kind = *DictionaryKinds::ofPackagedTable(table);
        const QHash<QString, Digest> found = digests(table, trp);
        QStringList objects = found.keys();
        objects.sort();
        for (const QString &object : std::as_const(objects)) {
            const auto it = stored.constFind({table.toUpper(), object});
            if (it == stored.constEnd() || it->rows != found[object].rows
                || it->sha256.compare(found[object].sha256, Qt::CaseInsensitive) != 0)
                refuseDamaged(trp, table, object);
            stored.remove({table.toUpper(), object});
            // Keys of kinds packaged whole are not returned. A key found in several tables of one
            // kind is listed once, in the order first met.
            if (!kind.packagedWhole && !seen[kind.kind].contains(object)) {
                seen[kind.kind].insert(object);
                keys[kind.kind].append(object);
            }
        }
    }
    // A digest row whose rows are gone.
    if (!stored.isEmpty()) {
        // The smallest leftover pair is named, so the message does not depend on the hash's order.
        auto first = std::min_element(stored.keyBegin(), stored.keyEnd());
        refuseDamaged(trp, first->first, first->second);
    }
    return keys;
}

QStringList ObjectPackages::install(qint64 trp)
{
    // A package number of zero or less means nothing was selected.
    if (trp <= 0)
        throw UserError(QStringLiteral("Primeiramente Selecione o Pacote Desejado..."));
    const QHash<DictionaryKind, QVariantList> keys = verify(trp);
    // All checks run before the transaction opens: the package is verified, then every table is
    // checked in download order with TRP left out.
    RowCopier copier(mPackages, mDictionary);
    const QList<KindTable> order = DictionaryKinds::packageDownloadOrder();
    for (const KindTable &t : order)
        copier.check(t.name, {kTrp});

    Transaction transaction(mDictionary);
    // Local rows of each listed key are deleted from all of its kind's package tables, so rows the
    // package lacks do not survive. Kinds not downloaded from packages keep their local rows.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const DictionaryKindInfo &kind = DictionaryKinds::of(it.key());
        if (!kind.downloadedFromPackage)
            continue;
        for (const QVariant &key : it.value()) {
            for (const KindTable &t : kind.packageTables)
                mDictionary.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY").arg(t.name, kind.keyColumn),
                                    {{QStringLiteral("KEY"), key}});
        }
    }
    // Each table then receives the package's rows whose TRP is trp, in download order.
    for (const KindTable &t : order)
        copier.copy({t.name, kTrp, trp, t.order, {kTrp}, {}});
    transaction.commit();
    // The DDL list is read after the commit, from the dictionary as it now stands.
    return ddlOrder(trp);
}

QStringList ObjectPackages::ddlOrder(qint64 trp)
{
    // The passes' order: looked-up tables, detail tables, the tables.
    QStringList base;
    const SqlParams p{{QStringLiteral("TRP"), trp}};
    for (const auto &[column, table] : {std::pair{QStringLiteral("LOOKUP"), QStringLiteral("CAMPOS")},
                                        std::pair{QStringLiteral("DETAIL"), QStringLiteral("TABELAS_DETAIL")},
                                        std::pair{QStringLiteral("TABELA"), QStringLiteral("TABELAS")}}) {
        QStringList pass;
        const auto rows = mPackages.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE TRP = :TRP AND %1 IS NOT NULL")
                                              .arg(column, table),
                                          p);
        while (rows->next()) {
            // Names are trimmed and upper-cased so that different spellings of one table count
            // once; a blank name is dropped.
            const QString name = rows->value(0).toString().trimmed().toUpper();
            if (!name.isEmpty())
                pass << name;
        }
        pass.sort();
        for (const QString &name : std::as_const(pass)) {
            if (!base.contains(name))
                base << name;
        }
    }
    QStringList held;
    for (const QString &name : std::as_const(base)) {
        // Compared in upper case, so the dictionary's own spelling of the name does not matter.
        if (mDictionary.selectValue(QStringLiteral("SELECT COUNT(*) FROM TABELAS WHERE UPPER(TABELA) = :T"),
                                    {{QStringLiteral("T"), name}})
                .toLongLong()
            > 0)
            held << name;
    }
    // Each table after those its lookups and details name, to any depth; an
    // edge that closes a cycle is left out, so a cycle keeps the passes'
    // order.
    const auto dependencies = [this, &held](const QString &table) {
        QStringList names;
        const SqlParams t{{QStringLiteral("T"), table}};
        for (const QString &sql :
             {QStringLiteral("SELECT LOOKUP FROM CAMPOS WHERE UPPER(TABELA) = :T AND LOOKUP IS NOT NULL ORDER BY ORDEM"),
              QStringLiteral("SELECT DETAIL FROM TABELAS_DETAIL WHERE UPPER(TABELA) = :T AND DETAIL IS NOT NULL ORDER BY ORDEM")}) {
            const auto rows = mDictionary.query(sql, t);
            while (rows->next()) {
                const QString name = rows->value(0).toString().trimmed().toUpper();
                // Only tables kept for DDL count; a reference to the table itself and repeats are
                // dropped.
                if (name != table && held.contains(name) && !names.contains(name))
                    names << name;
            }
        }
        return names;
    };
    QStringList ordered;
    QSet<QString> visiting;
    // Depth-first: a table is appended after all of its dependencies. For example, with held = [A,
    // B] and A looking up B, visiting A visits B first, giving [B, A]. A table still in `visiting`
    // can only be met again through a cycle and is skipped there.
    std::function<void(const QString &)> visit = [&](const QString &table) {
        if (ordered.contains(table) || visiting.contains(table))
            return;
        visiting.insert(table);
        for (const QString &dependency : dependencies(table))
            visit(dependency);
        visiting.remove(table);
        ordered << table;
    };
    // Roots are taken in the passes' order, which settles the order of tables that do not depend
    // on one another.
    for (const QString &table : std::as_const(held))
        visit(table);
    return ordered;
}

// A UserError from `apply` is rethrown with the table's name on a line before its message, and the
// tables after it are not run. Other exceptions pass through unchanged.
void ObjectPackages::runDdl(const QStringList &tables, const std::function<void(const QString &)> &apply)
{
    for (const QString &table : tables) {
        try {
            apply(table);
        } catch (const UserError &e) {
            throw UserError(QStringLiteral("Erro Durante a Atualização da Tabela ") + table + QLatin1Char('\n') + e.message());
        }
    }
}
