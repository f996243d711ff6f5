#include "engine/edi/EdiWindowImport.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/install/DataPath.h"
#include "common/db/Connection.h"
#include "engine/edi/EdiChunkWriter.h"
#include "engine/edi/EdiFileReader.h"
#include "engine/edi/EdiRowSink.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Lines between two reports of the import's progress.
constexpr int kEdiImportProgressLines = 500;

// The window dataset a record type's lines go to: the last one over its
// table, as the window's list of datasets was searched.
Dataset *windowTargetOf(const FormModel &model, const QString &table)
{
    Dataset *found = nullptr;
    for (int i = 0; i < model.dataSetCount(); ++i) {
        if (model.dataSet(i).table().compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            found = &model.dataSet(i);
    }
    return found;
}

Dataset &requireWindowTarget(const FormModel &model, const EdiImportRecordType &type)
{
    Dataset *target = windowTargetOf(model, type.tabelaDestino);
    if (!target)
        throw UserError(QStringLiteral("Tabela %1 do EDI (Tipo Registro %2) Não Encontrada no Formulário")
                            .arg(type.tabelaDestino, type.tipoRegistro));
    return *target;
}

// Reads the file without writing, so that a record type without a target
// or a field the target lacks stops the import before anything changes.
// Notes the datasets the file's lines go to.
class WindowProbeSink final : public EdiRowSink
{
public:
    explicit WindowProbeSink(const FormModel &model) : mModel(model) {}
    void beginRow(const EdiImportRecordType &type) override
    {
        mTarget = &requireWindowTarget(mModel, type);
        if (!targets.contains(mTarget))
            targets.append(mTarget);
    }
    bool hasField(const EdiImportField &field) const override { return mTarget->findField(field.campo) != nullptr; }
    bool holdsValue(const EdiImportField &) const override { return false; }
    void assign(const EdiImportField &, const QVariant &) override {}
    void endRow() override {}
    void cancelRow() override {}

    QList<Dataset *> targets;

private:
    const FormModel &mModel;
    Dataset *mTarget = nullptr;
};

// The values a new record of `target` starts with (its defaults, the
// master's key, what its insert hooks set), taken from a real append that
// is then cancelled: every line's row starts from them.
QVariantList valuesOfAnAppend(Dataset &target)
{
    target.append();
    QVariantList values;
    values.reserve(target.fieldCount());
    for (const auto &field : target.fields())
        values.append(field->value());
    target.cancel();
    return values;
}

// A text read from the file as the field takes a typed text: a number in
// the pt_BR way or as its display format shows it, an empty text NULL.
QVariant typedValueOf(const Field &field, const QString &text)
{
    if (text.isEmpty())
        return {};
    if (!field.isNumeric())
        return text;
    const QString &format = field.definition().displayFormat;
    const std::optional<Decimal> d = DisplayFormat::read(text, DisplayFormat::isNumberFormat(format) ? format : QString());
    if (!d)
        throw UserError(QStringLiteral("'%1' Não é um Valor Numérico Válido...").arg(text));
    return QVariant::fromValue(*d);
}

// Each line's row built from the values an append gives, converted and
// fitted as the field's assignment would, and handed to the chunk writer
// instead of being posted one by one.
class WindowDatasetSink final : public EdiRowSink
{
public:
    WindowDatasetSink(const FormModel &model, EdiChunkWriter &writer, const QList<Dataset *> &targets)
        : mModel(model), mWriter(writer)
    {
        for (Dataset *target : targets)
            mAppended.insert(target, valuesOfAnAppend(*target));
    }

    void beginRow(const EdiImportRecordType &type) override
    {
        mTarget = &requireWindowTarget(mModel, type);
        mType = &type;
        mValues = mAppended.value(mTarget);
    }
    bool hasField(const EdiImportField &field) const override { return mTarget->findField(field.campo) != nullptr; }
    bool holdsValue(const EdiImportField &ediField) const override
    {
        const Field &field = mTarget->fieldByName(ediField.campo);
        const QVariant &value = mValues.at(field.index());
        if (value.isNull())
            return false;
        // A number with decimals counts only when it is not 0; any other
        // field (a defaulted integer's "0" included) when it shows a text.
        if (field.isNumeric() && field.definition().scale > 0)
            return !Decimal::fromVariant(value).value_or(Decimal()).isZero();
        return !field.textOf(value, false).isEmpty();
    }
    void assign(const EdiImportField &ediField, const QVariant &value) override
    {
        const Field &field = mTarget->fieldByName(ediField.campo);
        if (field.isReadOnly())
            throw UserError(QStringLiteral("O Campo \"%1\" Não Pode Ser Modificado...").arg(field.label()));
        const QVariant typed = value.typeId() == QMetaType::QString ? typedValueOf(field, value.toString()) : value;
        mValues[field.index()] = field.fitted(field.normalized(typed));
    }
    void endRow() override
    {
        QStringList columns;
        QVariantList values;
        for (const auto &field : mTarget->fields()) {
            if (field->isCalculated())
                continue;
            const QVariant &value = mValues.at(field->index());
            if (value.isNull()) {
                if (field->isRequired())
                    throw UserError(QStringLiteral("Campo \"%1\" Preenchimento Obrigatório...").arg(field->label()));
                continue;
            }
            columns.append(field->name());
            values.append(value);
        }
        mWriter.add(*mType, mTarget->table(), columns, values);
    }
    void cancelRow() override {}

private:
    const FormModel &mModel;
    EdiChunkWriter &mWriter;
    QHash<Dataset *, QVariantList> mAppended;
    Dataset *mTarget = nullptr;
    const EdiImportRecordType *mType = nullptr;
    QVariantList mValues;
};

// RulesActive off for the import, on again however it ends.
class RulesOff
{
public:
    explicit RulesOff(RuleSwitches &switches) : mSwitches(switches) { mSwitches.rules = false; }
    ~RulesOff() { mSwitches.rules = true; }
    RulesOff(const RulesOff &) = delete;
    RulesOff &operator=(const RulesOff &) = delete;

private:
    RuleSwitches &mSwitches;
};

} // namespace

EdiWindowImport::EdiWindowImport(FormSession &form, RecordOperations &records, QString ediFolder, QString installRoot)
    : mForm(form), mRecords(records), mEdiFolder(std::move(ediFolder)), mInstallRoot(std::move(installRoot))
{
}

int EdiWindowImport::layoutChosenByMaster(const QList<EdiImportLayout> &layouts, int current, const FormSession &form)
{
    if (current < 0 || current >= layouts.size())
        return -1;
    const QString campo = layouts[current].identificadorCampo.trimmed();
    if (campo.isEmpty())
        return -1;
    const Field *field = form.model().masterDataSet().findField(campo);
    if (!field)
        return -1;
    const QString value = field->asString();
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        if (layouts[i].identificadorChave == value)
            return int(i);
    }
    return -1;
}

QString EdiWindowImport::backupName(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return QStringLiteral("BACKUP_EDI_%1%2%3%4%5%6.TXT")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.msec())
        .arg(t.second())
        .arg(t.minute());
}

QString EdiWindowImport::keepBackup(const QString &path)
{
    const QString base = backupName(backupMoment.isValid() ? backupMoment : QDateTime::currentDateTime());
    QString target = QDir(mInstallRoot).filePath(base);
    // The name lacks the hour: another import may already have taken it.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(mInstallRoot).filePath(base.chopped(4) + QStringLiteral("_%1.TXT").arg(n));
    if (!QFile::copy(path, target))
        throw UserError(QStringLiteral("Não Foi Possível Gravar a Cópia do EDI em %1").arg(target));
    return target;
}

EdiWindowImport::Outcome EdiWindowImport::importFile(const QList<EdiImportLayout> &layouts, int current,
                                                     const QString &path)
{
    Outcome outcome;
    if (layouts.isEmpty())
        return outcome;
    const QString resolved = DataPath::resolve(path, mEdiFolder, mInstallRoot);
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não Foi Possível Abrir o Arquivo de EDI %1").arg(path));
    const QByteArray bytes = file.readAll();
    file.close();

    FormModel &model = mForm.model();
    const int chosen = layoutChosenByMaster(layouts, current, mForm);
    const EdiImportLayout &layout = layouts.at(chosen >= 0 ? chosen : std::clamp(current, 0, int(layouts.size()) - 1));

    WindowProbeSink probe(model);
    EdiFileReader(layout, EdiFileReader::Kind::Window).read(bytes, probe);

    // The rows join the window's operation, as rows typed in it would: a
    // window only browsing starts an edit, and its save stores them.
    if (!mForm.operationPending())
        mRecords.edit();
    RulesOff rulesOff(mForm.switches());
    Dataset &master = model.masterDataSet();
    // The rows hang on the master's key: a master being typed is stored
    // first, as a detail row added by hand would store it.
    if (master.isEditing())
        mRecords.commitMasterHeader(&master);

    // The file's rows go straight to the tables in chunks, so the window's
    // writes waiting for the save are made now, ahead of them, and the
    // window holds its transaction's lock from here to its end.
    Connection &connection = mForm.connection();
    if (connection.awaitsFirstWrite())
        connection.lockForWrite();
    const auto showTheTables = [&model] {
        for (int i = 0; i < model.dataSetCount(); ++i) {
            Dataset &each = model.dataSet(i);
            if (each.isActive() && !each.isEditing())
                each.refresh();
        }
    };
    qsizetype lines = bytes.count('\n');
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        ++lines;
    try {
        // Undone whole on a stop: the replaced details come back and none
        // of the file's rows stay.
        Savepoint whole(connection);
        if (chosen >= 0) {
            // The layout the master names replaces what an earlier import of
            // it left in the details.
            for (int i = 1; i < model.dataSetCount(); ++i) {
                Dataset &detail = model.dataSet(i);
                if (detail.isEditing())
                    detail.cancel();
                while (!detail.isEmpty()) {
                    detail.first();
                    detail.remove();
                }
            }
        }

        if (progress)
            progress(0, int(lines));
        outcome.backupFile = keepBackup(resolved);

        EdiChunkWriter writer(connection, layout, outcome.errors, mChunkSize);
        WindowDatasetSink sink(model, writer, probe.targets);
        EdiFileReader reader(layout, EdiFileReader::Kind::Window);
        int read = 0;
        reader.setLineObserver([this, &read, lines](const QString &key, const QString &line) {
            if (agentEcho)
                agentEcho(line);
            if (trace)
                trace(key + QLatin1Char(' ') + line);
            if (progress && ++read % kEdiImportProgressLines == 0)
                progress(read, int(lines));
        });
        reader.read(bytes, sink);
        writer.flush();
        whole.commit();
        outcome.rowsStored = writer.rowsStored();
        outcome.errors = reader.errors() + outcome.errors;
    } catch (...) {
        try {
            showTheTables();
        } catch (const std::exception &) {
            // The failure that stopped the import is the one to report.
        }
        throw;
    }
    showTheTables();
    if (progress)
        progress(int(lines), int(lines));
    QFile::remove(resolved);
    return outcome;
}
