/*
 * Imports one received EDI file into the database. importFile inserts a return-master row and
 * keeps the key its insert returns. It then has EdiFileReader walk the file and hand each line of
 * a known record type to ReturnTablesSink. The sink maps the line's fields onto the dictionary's
 * columns of that type's destination table and queues the row in an EdiChunkWriter. All of it runs
 * under one Savepoint, which is committed only after the chunks are flushed and the master's
 * final-save SQL has run. For each line, beginRow must come before assign and endRow, because both
 * work on the row beginRow sets up.
 */
#include "engine/edi/EdiReceivedImport.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/dictionary/TableDictionary.h"
#include "engine/edi/EdiChunkWriter.h"
#include "engine/edi/EdiFileReader.h"
#include "engine/edi/EdiRowSink.h"
#include "engine/form/DictionarySql.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Tables named by settings rows and layouts reach SQL only when they are
// plain names the dictionary describes.
QStringList usableColumns(TableDictionary &dictionary, const Connection &data, const QString &table)
{
    SqlName::require(table, data.dialect(), SqlName::Form::Plain, QStringLiteral("Nome de tabela inválido: %1"));
    if (!dictionary.hasTable(table))
        throw UserError(QStringLiteral("Tabela %1 Não Encontrada no Dicionário").arg(table));
    // The names are trimmed and upper-cased, so the sink's index finds the upper-cased layout
    // names. The dictionary's order is kept, and importFile takes the first column as the master's
    // key.
    QStringList columns;
    for (const FieldDef &f : dictionary.fields(table))
        columns.append(f.campo.trimmed().toUpper());
    return columns;
}

// Builds one row per read line. beginRow picks the table and starts an all-NULL row, assign and
// holdsValue work on that row, and endRow hands the row to the chunk writer. Where the destination
// table has a column named like the master's key, that column is prefilled with the return key,
// which ties the line to its master row.
class ReturnTablesSink final : public EdiRowSink
{
public:
    ReturnTablesSink(Connection &data, TableDictionary &dictionary, const EdiImportLayout &layout,
                     const QString &keyColumn, const QVariant &returnKey, int chunkSize, QStringList &errors)
        : mData(data), mDictionary(dictionary), mKeyColumn(keyColumn), mReturnKey(returnKey),
          mWriter(data, layout, errors, chunkSize)
    {
    }

    int rowsStored() const { return mWriter.rowsStored(); }

    void beginRow(const EdiImportRecordType &type) override
    {
        // The record type is compared by address, so consecutive lines of one type skip the table
        // lookup and the field mapping. A different type rebuilds mFieldColumns even when it
        // shares the table.
        if (&type != mType) {
            const QString table = type.tabelaDestino.toUpper();
            auto found = mTables.find(table);
            if (found == mTables.end()) {
                auto columns = std::make_unique<ReturnTable>();
                columns->name = table;
                columns->names = usableColumns(mDictionary, mData, table);
                for (qsizetype i = 0; i < columns->names.size(); ++i)
                    columns->index.insert(columns->names[i], int(i));
                // The value is -1 when the detail table has no column named like the master's key;
                // its rows then carry no link to the master.
                columns->keyColumn = columns->index.value(mKeyColumn, -1);
                found = mTables.emplace(table, std::move(columns)).first;
            }
            mType = &type;
            mTable = found->second.get();
            // Each field's column found once per record type, not per line.
            mFieldColumns.clear();
            for (const EdiImportField &field : type.fields)
                mFieldColumns.push_back(columnOf(field.campo));
        }
        // The row is sized to every table column, so any column that no field assigns stays NULL
        // and is later left out of the insert.
        mValues = QVariantList(mTable->names.size());
        if (mTable->keyColumn >= 0)
            mValues[mTable->keyColumn] = mReturnKey;
    }

    bool hasField(const EdiImportField &field) const override { return fieldColumn(field) >= 0; }

    bool holdsValue(const EdiImportField &field) const override
    {
        const int column = fieldColumn(field);
        const QVariant &v = column >= 0 ? mValues.at(column) : QVariant();
        if (column < 0 || v.isNull())
            return false;
        // A zero Decimal counts as empty, like NULL or empty text: a Decimal 0.00 gives false,
        // while the text "0" gives true.
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return !v.value<Decimal>().isZero();
        return !v.toString().isEmpty();
    }

    void assign(const EdiImportField &field, const QVariant &value) override
    {
        if (const int column = fieldColumn(field); column >= 0)
            mValues[column] = value;
    }

    void endRow() override
    {
        // The columns a row leaves NULL are left out so that their defaults
        // apply; rows that leave out the same ones share one column list.
        ReturnTable &table = *mTable;
        const qsizetype n = mValues.size();
        // The row is compared with the previous row's NULL pattern. For example, with 4 columns,
        // previous NULLs at 1 and 3 and current NULLs at 1 and 3, lastColumns is reused as it
        // stands; any difference rebuilds it.
        bool sameShape = table.lastNulls.size() == size_t(n);
        qsizetype nulls = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const bool isNull = mValues.at(i).isNull();
            nulls += isNull;
            if (sameShape && bool(table.lastNulls[size_t(i)]) != isNull)
                sameShape = false;
        }
        if (!sameShape) {
            table.lastNulls.assign(size_t(n), 0);
            table.lastColumns.clear();
            for (qsizetype i = 0; i < n; ++i) {
                if (mValues.at(i).isNull())
                    table.lastNulls[size_t(i)] = 1;
                else
                    table.lastColumns.append(table.names.at(i));
            }
        }
        // The values are packed down to the non-NULL ones in column order, so they line up one to
        // one with lastColumns.
        if (nulls > 0) {
            QVariantList values;
            values.reserve(n - nulls);
            for (const QVariant &v : std::as_const(mValues)) {
                if (!v.isNull())
                    values.append(v);
            }
            mValues = std::move(values);
        }
        mWriter.add(*mType, table.name, table.lastColumns, std::move(mValues));
        mValues = QVariantList();
    }

    // Nothing reaches the writer before endRow, and the next beginRow replaces mValues, so a row
    // that is given up leaves nothing behind.
    void cancelRow() override {}

    void flush() { mWriter.flush(); }

private:
    struct ReturnTable
    {
        QString name;
        QStringList names;
        QHash<QString, int> index;
        int keyColumn = -1;
        // The NULL columns of the table's last row, and the columns it
        // gave.
        std::vector<char> lastNulls;
        QStringList lastColumns;
    };

    // Layout names are mostly written as the dictionary writes them: the
    // name is tried as it stands before it is upper-cased.
    int columnOf(const QString &field) const
    {
        auto at = mTable->index.constFind(field);
        if (at == mTable->index.constEnd())
            at = mTable->index.constFind(field.toUpper());
        return at == mTable->index.constEnd() ? -1 : *at;
    }

    // The reader asks about fields of the row's record type: found by their
    // place in it.
    int fieldColumn(const EdiImportField &field) const
    {
        const EdiImportField *first = mType->fields.constData();
        const std::less<const EdiImportField *> before;
        // std::less gives a total order even over pointers into unrelated arrays, so testing
        // whether `field` lies inside the current type's fields is well defined. A field from
        // anywhere else falls back to a lookup by name.
        if (!before(&field, first) && before(&field, first + mFieldColumns.size()))
            return mFieldColumns[size_t(&field - first)];
        return columnOf(field.campo);
    }

    Connection &mData;
    TableDictionary &mDictionary;
    QString mKeyColumn;
    QVariant mReturnKey;
    EdiChunkWriter mWriter;
    // mTable points into this map; entries are only added, never erased, during an import.
    std::map<QString, std::unique_ptr<ReturnTable>> mTables;
    const EdiImportRecordType *mType = nullptr;
    ReturnTable *mTable = nullptr;
    std::vector<int> mFieldColumns;
    QVariantList mValues;
};

} // namespace

EdiReceivedImport::EdiReceivedImport(Connection &data, Connection &dictionary, DictionarySql &sql)
    : mData(data), mDictionary(dictionary), mSql(sql)
{
}

EdiReceivedImport::Outcome EdiReceivedImport::importFile(const EdiImportLayout &layout, const QString &masterTable,
                                                         const QString &localPath, const QString &storedName,
                                                         const QVariant &usuarioLogado,
                                                         const std::function<bool()> &cancelled)
{
    // The dictionary is built fresh for each file over the dictionary connection, and the sink
    // also checks its tables against it.
    TableDictionary dictionary(mDictionary);
    const QString master = masterTable.trimmed().toUpper();
    const QStringList masterColumns = usableColumns(dictionary, mData, master);
    if (masterColumns.isEmpty())
        throw UserError(QStringLiteral("Tabela %1 Não Encontrada no Dicionário").arg(master));
    // The master's first dictionary column is taken as its key. The insert returns it, and detail
    // tables receive it under the same name.
    const QString keyColumn = masterColumns.first();

    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Erro ao Tentar Abrir Arquivo:") + localPath);

    Outcome outcome;
    // The savepoint opens before the master insert, so a throw or an early return rolls back the
    // master row together with every detail row.
    Savepoint whole(mData);

    QStringList columns;
    QStringList values;
    SqlParams params;
    // Only the columns the master table has are filled. DATA_HORA uses the dialect's
    // current-timestamp expression inline; the other columns are bound parameters.
    if (masterColumns.contains(QStringLiteral("DATA_HORA"))) {
        columns << QStringLiteral("DATA_HORA");
        values << mData.dialect().currentTimestamp();
    }
    if (masterColumns.contains(QStringLiteral("USUARIO_LOGADO"))) {
        columns << QStringLiteral("USUARIO_LOGADO");
        values << QStringLiteral(":USUARIO_LOGADO");
        params.set(QStringLiteral("USUARIO_LOGADO"), usuarioLogado);
    }
    if (masterColumns.contains(QStringLiteral("ARQUIVO"))) {
        columns << QStringLiteral("ARQUIVO");
        values << QStringLiteral(":ARQUIVO");
        params.set(QStringLiteral("ARQUIVO"), storedName);
    }
    if (masterColumns.contains(QStringLiteral("TIPO"))) {
        // ".NOT" is read after ".FAL", so a name holding both is 'N'.
        const QString upper = storedName.toUpper();
        // TIPO stays NULL when the name has neither extension: "R.FAL.TXT" gives 'F', "R.NOT"
        // gives 'N', and "R.TXT" gives NULL.
        QVariant tipo;
        if (upper.contains(QLatin1String(".FAL")))
            tipo = QStringLiteral("F");
        if (upper.contains(QLatin1String(".NOT")))
            tipo = QStringLiteral("N");
        columns << QStringLiteral("TIPO");
        values << QStringLiteral(":TIPO");
        params.set(QStringLiteral("TIPO"), tipo);
    }
    const QString insert = columns.isEmpty()
                               ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(master)
                               : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(master, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    // The master's key is taken from this insert's own returned value.
    outcome.returnKey = mData.insertReturning(master, insert, params, {keyColumn}).firstValue();

    EdiFileReader reader(layout, EdiFileReader::Kind::Received);
    // outcome.errors is passed by reference, so the writer's storing errors collect there while
    // the reader runs.
    ReturnTablesSink sink(mData, dictionary, layout, keyColumn, outcome.returnKey, mChunkSize, outcome.errors);
    if (!reader.read(file, sink, cancelled))
        throw UserError(QStringLiteral("Erro ao Tentar Ler Arquivo:") + localPath);  // `whole` undoes what was read
    file.close();
    outcome.log = reader.log();
    // The reader's field errors are listed first, followed by the storing errors already
    // collected.
    outcome.errors = reader.errors() + outcome.errors;
    if (reader.wasCancelled()) {
        outcome.cancelled = true;
        return outcome;  // `whole` undoes the master and every row
    }
    // The flush comes before the row count and before the final SQL, so both see every queued row.
    sink.flush();
    outcome.rowsStored = sink.rowsStored();

    const std::optional<TableDef> def = dictionary.table(master);
    if (def && !def->sqlGravacaoFinal.trimmed().isEmpty()) {
        // The master row is read back in full and bound as both master and current record. The
        // final SQL therefore sees defaults the insert filled, and rows with no matching key would
        // leave the record empty.
        const RowSet row = mData.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = :K").arg(master, keyColumn),
                                        {{QStringLiteral("K"), outcome.returnKey}});
        RecordMap record;
        for (int c = 0; c < row.columns().size(); ++c)
            record.set(row.columns()[c], row.value(0, c));
        DictionarySql::Request request;
        request.text = def->sqlGravacaoFinal;
        request.prelude = DictionarySql::Prelude::None;
        request.binding = DictionarySql::Binding::Record;
        request.master = &record;
        request.current = &record;
        mSql.run(request);
    }
    // The commit happens only after the final SQL returns; if it throws, nothing of the file is
    // kept.
    whole.commit();
    return outcome;
}
