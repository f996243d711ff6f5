#include "engine/edi/EdiReceivedImport.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/dictionary/TableDictionary.h"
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

bool mayBeRetriedRowByRow(const DatabaseError &e)
{
    return e.kind() != DbErrorKind::ConnectionFailed && e.kind() != DbErrorKind::Busy;
}

class ReturnTablesSink final : public EdiRowSink
{
public:
    ReturnTablesSink(Connection &data, TableDictionary &dictionary, const EdiImportLayout &layout,
                     const QString &keyColumn, const QVariant &returnKey, int chunkSize, QStringList &errors)
        : mData(data), mDictionary(dictionary), mLayout(layout), mKeyColumn(keyColumn), mReturnKey(returnKey),
          mChunkSize(chunkSize), mErrors(errors)
    {
    }

    int rowsStored() const { return mStored; }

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
        mPending.append(std::move(mRow));
        mRow = {};
        if (mPending.size() >= mChunkSize)
            flush();
    }

    void cancelRow() override { mRow = {}; }

    void flush()
    {
        if (mPending.isEmpty())
            return;
        QList<Connection::PositionalStatement> statements;
        statements.reserve(mPending.size());
        for (const PendingRow &row : std::as_const(mPending))
            statements.append(statementOf(row));
        bool written = false;
        try {
            Savepoint chunk(mData);
            mData.executePositionalBatch(statements);
            chunk.commit();
            written = true;
        } catch (const DatabaseError &e) {
            if (!mayBeRetriedRowByRow(e))
                throw;
        }
        if (written) {
            mStored += int(mPending.size());
        } else {
            // Row by row, so that only the rows that cannot be stored stay out.
            for (qsizetype i = 0; i < mPending.size(); ++i) {
                try {
                    Savepoint one(mData);
                    mData.queryPositional(statements[i].sql, statements[i].values);
                    one.commit();
                    ++mStored;
                } catch (const DatabaseError &e) {
                    if (!mayBeRetriedRowByRow(e))
                        throw;
                    mErrors.append(EdiFileReader::storeError(mLayout, *mPending[i].type));
                }
            }
        }
        mPending.clear();
    }

private:
    struct PendingRow
    {
        const EdiImportRecordType *type = nullptr;
        QString table;
        QMap<QString, QVariant> values;
    };

    Connection::PositionalStatement statementOf(const PendingRow &row)
    {
        const QStringList columns = row.values.keys();
        const QString shape = row.table + QLatin1Char('(') + columns.join(QLatin1Char(',')) + QLatin1Char(')');
        auto text = mInsertTexts.constFind(shape);
        if (text == mInsertTexts.constEnd()) {
            QStringList marks;
            for (int i = 1; i <= columns.size(); ++i)
                marks.append(mData.dialect().placeholder(i));
            const QString sql = columns.isEmpty()
                                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(row.table)
                                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(row.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            text = mInsertTexts.insert(shape, sql);
        }
        return {*text, row.values.values()};
    }

    Connection &mData;
    TableDictionary &mDictionary;
    const EdiImportLayout &mLayout;
    QString mKeyColumn;
    QVariant mReturnKey;
    int mChunkSize;
    QStringList &mErrors;
    QHash<QString, QSet<QString>> mColumns;
    QHash<QString, QString> mInsertTexts;
    PendingRow mRow;
    QList<PendingRow> mPending;
    int mStored = 0;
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
