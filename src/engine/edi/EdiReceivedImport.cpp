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
#include <QSet>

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
        const QString table = type.tabelaDestino.toUpper();
        auto columns = mColumns.constFind(table);
        if (columns == mColumns.constEnd()) {
            const QStringList list = usableColumns(mDictionary, mData, table);
            columns = mColumns.insert(table, QSet<QString>(list.begin(), list.end()));
        }
        mRow = {&type, table, {}};
        if (columns->contains(mKeyColumn))
            mRow.values.insert(mKeyColumn, mReturnKey);
    }

    bool hasField(const QString &field) const override
    {
        return mColumns.value(mRow.table).contains(field.toUpper());
    }

    bool holdsValue(const QString &field) const override
    {
        const QVariant v = mRow.values.value(field.toUpper());
        if (v.isNull())
            return false;
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return !v.value<Decimal>().isZero();
        return !v.toString().isEmpty();
    }

    void assign(const QString &field, const QVariant &value) override { mRow.values.insert(field.toUpper(), value); }

    void endRow() override
    {
        mWriter.add(*mRow.type, mRow.table, mRow.values.keys(), mRow.values.values());
        mRow = {};
    }

    void cancelRow() override { mRow = {}; }

    void flush() { mWriter.flush(); }

private:
    struct PendingRow
    {
        const EdiImportRecordType *type = nullptr;
        QString table;
        QMap<QString, QVariant> values;
    };

    Connection &mData;
    TableDictionary &mDictionary;
    QString mKeyColumn;
    QVariant mReturnKey;
    EdiChunkWriter mWriter;
    QHash<QString, QSet<QString>> mColumns;
    PendingRow mRow;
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
