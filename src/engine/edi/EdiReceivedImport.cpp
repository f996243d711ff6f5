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

namespace {

// Tables named by settings rows and layouts reach SQL only when they are
// plain names the dictionary describes.
QStringList usableColumns(TableDictionary &dictionary, const Connection &data, const QString &table)
{
    SqlName::require(table, data.dialect(), SqlName::Form::Plain, QStringLiteral("Nome de tabela inválido: %1"));
    if (!dictionary.hasTable(table))
        throw UserError(QStringLiteral("Tabela %1 Não Encontrada no Dicionário").arg(table));
    QStringList columns;
    for (const FieldDef &f : dictionary.fields(table))
        columns.append(f.campo.trimmed().toUpper());
    return columns;
}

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
        if (&type != mType) {
            const QString table = type.tabelaDestino.toUpper();
            auto found = mTables.constFind(table);
            if (found == mTables.constEnd()) {
                ReturnTable columns;
                columns.name = table;
                columns.names = usableColumns(mDictionary, mData, table);
                for (qsizetype i = 0; i < columns.names.size(); ++i)
                    columns.index.insert(columns.names[i], int(i));
                found = mTables.insert(table, columns);
            }
            mType = &type;
            mTable = &*found;
        }
        // The table is looked up again whenever the record type changes:
        // adding another table may move the ones before it.
        mValues = QVariantList(mTable->names.size());
        if (const int key = mTable->index.value(mKeyColumn, -1); key >= 0)
            mValues[key] = mReturnKey;
    }

    bool hasField(const QString &field) const override { return columnOf(field) >= 0; }

    bool holdsValue(const QString &field) const override
    {
        const int column = columnOf(field);
        const QVariant &v = column >= 0 ? mValues.at(column) : QVariant();
        if (column < 0 || v.isNull())
            return false;
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return !v.value<Decimal>().isZero();
        return !v.toString().isEmpty();
    }

    void assign(const QString &field, const QVariant &value) override
    {
        if (const int column = columnOf(field); column >= 0)
            mValues[column] = value;
    }

    void endRow() override
    {
        QStringList columns;
        QVariantList values;
        for (qsizetype i = 0; i < mValues.size(); ++i) {
            if (mValues.at(i).isNull())
                continue;
            columns.append(mTable->names.at(i));
            values.append(mValues.at(i));
        }
        mWriter.add(*mType, mTable->name, columns, values);
    }

    void cancelRow() override {}

    void flush() { mWriter.flush(); }

private:
    struct ReturnTable
    {
        QString name;
        QStringList names;
        QHash<QString, int> index;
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

    Connection &mData;
    TableDictionary &mDictionary;
    QString mKeyColumn;
    QVariant mReturnKey;
    EdiChunkWriter mWriter;
    QHash<QString, ReturnTable> mTables;
    const EdiImportRecordType *mType = nullptr;
    const ReturnTable *mTable = nullptr;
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
    TableDictionary dictionary(mDictionary);
    const QString master = masterTable.trimmed().toUpper();
    const QStringList masterColumns = usableColumns(dictionary, mData, master);
    if (masterColumns.isEmpty())
        throw UserError(QStringLiteral("Tabela %1 Não Encontrada no Dicionário").arg(master));
    const QString keyColumn = masterColumns.first();

    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Erro ao Tentar Abrir Arquivo:") + localPath);
    const QByteArray bytes = file.readAll();
    file.close();

    Outcome outcome;
    Savepoint whole(mData);

    QStringList columns;
    QStringList values;
    SqlParams params;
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
    outcome.returnKey = mData.insertReturning(master, insert, params, {keyColumn}).firstValue();

    EdiFileReader reader(layout, EdiFileReader::Kind::Received);
    ReturnTablesSink sink(mData, dictionary, layout, keyColumn, outcome.returnKey, mChunkSize, outcome.errors);
    reader.read(bytes, sink, cancelled);
    outcome.log = reader.log();
    outcome.errors = reader.errors() + outcome.errors;
    if (reader.wasCancelled()) {
        outcome.cancelled = true;
        return outcome;  // `whole` undoes the master and every row
    }
    sink.flush();
    outcome.rowsStored = sink.rowsStored();

    const std::optional<TableDef> def = dictionary.table(master);
    if (def && !def->sqlGravacaoFinal.trimmed().isEmpty()) {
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
    whole.commit();
    return outcome;
}
