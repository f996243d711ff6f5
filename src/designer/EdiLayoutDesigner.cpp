/*
 * Holds the datasets of one kind of EDI layout, import or export, chained from the layout row to
 * its record types, their fields and, for import only, each field's value maps. build() creates
 * and links them and ties each one to write rules: either the object designer's shared
 * DesignerWrites or one this object owns. open() must run before the page uses the datasets. Each
 * child list follows its parent through a master link plus a filter renewed on scroll, and each
 * new child row copies its parents' key columns. Save, delete and discard all work from the
 * innermost list outward.
 */
#include "designer/EdiLayoutDesigner.h"

#include "common/Errors.h"
#include "designer/DesignerWrites.h"
#include "designer/ObjectFinder.h"

const QString EdiLayoutDesigner::kDeleteQuestion = QStringLiteral("Confirme a Exclusão\r\ndo EDI");
const QString EdiLayoutDesigner::kRecordTypeMissing = QStringLiteral("Informe o tipo de registro...");

namespace {

const QString kEdiCode = QStringLiteral("EDI");
const QString kEdiRecordType = QStringLiteral("TIPO_REGISTRO");
const QString kEdiFieldOrder = QStringLiteral("ORDEM");

// A parent's column copied into a new child row, when the parent has a row.
void copyFromParent(Dataset &child, const Dataset &parent, const QString &column, const QString &into)
{
    // Without an active parent holding a row there is nothing to copy, and the child's column
    // keeps its default.
    if (parent.isActive() && !parent.isEmpty())
        child.fieldByName(into).setValue(parent.fieldByName(column).value());
}

} // namespace

EdiLayoutDesigner::EdiLayoutDesigner(DesignerWrites &writes, Kind kind) : mWrites(&writes), mKind(kind)
{
    build();
}

EdiLayoutDesigner::EdiLayoutDesigner(Connection &dictionary, QString login, Kind kind)
    : mOwnWrites(std::make_unique<DesignerWrites>(dictionary, std::move(login))), mWrites(mOwnWrites.get()), mKind(kind)
{
    build();
}

void EdiLayoutDesigner::build()
{
    const bool import = mKind == Kind::Import;
    // Both kinds share EDI, DESCRICAO and TIPO. Import adds four pairs of record-type position and
    // size columns plus EXTENSOES, and then the common tail and the stamp and audit columns
    // follow.
    QString layoutColumns = QStringLiteral("EDI:S50 DESCRICAO:S255 TIPO:N ");
    if (import) {
        layoutColumns += QStringLiteral("TIPO_POSICAO:N TIPO_TAMANHO:N TIPO_POSICAO_2:N TIPO_TAMANHO_2:N "
                                        "TIPO_POSICAO_3:N TIPO_TAMANHO_3:N TIPO_POSICAO_4:N TIPO_TAMANHO_4:N "
                                        "EXTENSOES:S50 ");
    }
    layoutColumns += QStringLiteral("FORMULARIO:S50 ARQUIVO:S50 IDENTIFICADOR_CAMPO:S50 IDENTIFICADOR_CHAVE:S50 "
                                    "TERMINADOR:S1")
                     + DesignerWrites::auditColumns();
    Dataset &layouts = add(mLayouts, import ? QStringLiteral("EDI") : QStringLiteral("EDI_EXPORT"), layoutColumns, {kEdiCode});
    // Filtering on an empty code keeps the layout list empty after open(), until search, showCode
    // or showAll changes the filter.
    layouts.setFilter(Filter::equals(kEdiCode, QStringLiteral("")));

    Dataset &types = add(mRecordTypes, import ? QStringLiteral("EDI_REGISTROS") : QStringLiteral("EDI_EXPORT_REGISTROS"),
                         import ? QStringLiteral("EDI:S50 TIPO_REGISTRO:S10 DESCRICAO:S255 TABELA_DESTINO:S50 "
                                                 "AUTO_PREENCHIMENTO:M")
                                : QStringLiteral("EDI:S50 TIPO_REGISTRO:S10 DESCRICAO:S255 SQL:M"),
                         {kEdiCode, kEdiRecordType});
    Dataset &fields = add(mFields, import ? QStringLiteral("EDI_TXT") : QStringLiteral("EDI_EXPORT_TXT"),
                          import ? QStringLiteral("EDI:S50 TIPO_REGISTRO:S10 ORDEM:N CAMPO:S50 TIPO:S1 POSICAO:N "
                                                  "TAMANHO:N DECIMAIS:N PADRAO:S50")
                                 : QStringLiteral("EDI:S50 TIPO_REGISTRO:S10 ORDEM:N CAMPO:S50 TIPO:N TAMANHO:N "
                                                  "FORMATACAO:S50"),
                          {kEdiCode, kEdiRecordType, kEdiFieldOrder});
    types.setMaster(mLayouts.get(), kEdiCode, kEdiCode);
    // A field follows its record type; the record-type code repeats from
    // layout to layout, so the layout's code is a filter renewed whenever
    // the record types move.
    fields.setMaster(mRecordTypes.get(), kEdiRecordType, kEdiRecordType);
    // For example, if two layouts both have record type 01, the master link alone would show the
    // 01 fields of both layouts; the filter on the current layout's EDI keeps only this layout's
    // fields.
    types.events().afterScroll = [this](Dataset &) {
        mFields->setFilter(Filter::equals(kEdiCode, mLayouts->fieldByName(kEdiCode).value()));
    };
    types.events().afterInsert = [this](Dataset &row) { copyFromParent(row, *mLayouts, kEdiCode, kEdiCode); };
    // A new field takes the layout's EDI and the current TIPO_REGISTRO, which are the two leading
    // columns of its key.
    fields.events().afterInsert = [this](Dataset &row) {
        copyFromParent(row, *mLayouts, kEdiCode, kEdiCode);
        copyFromParent(row, *mRecordTypes, kEdiRecordType, kEdiRecordType);
    };

    // The layout is attached as an object row, with no object of its own. Every detail attached
    // below names it as their object, so the details' writes mark the layout as changed.
    mWrites->attach(layouts);
    if (import) {
        Dataset &maps = add(mValueMaps, QStringLiteral("EDI_DE_PARA"),
                            QStringLiteral("EDI:S50 TIPO_REGISTRO:S10 ORDEM:N DE:S50 PARA:S50"),
                            {kEdiCode, kEdiRecordType, kEdiFieldOrder, QStringLiteral("DE")});
        // Value maps follow the field through ORDEM alone, and ORDEM repeats across layouts and
        // record types. The filter below therefore narrows them by EDI and TIPO_REGISTRO whenever
        // the field list moves.
        maps.setMaster(mFields.get(), kEdiFieldOrder, kEdiFieldOrder);
        fields.events().afterScroll = [this](Dataset &) {
            mValueMaps->setFilter(Filter::equals(kEdiCode, mLayouts->fieldByName(kEdiCode).value())
                                      .where(kEdiRecordType, Filter::Op::Equal,
                                             mRecordTypes->isEmpty() ? QVariant(QString())
                                                                     : mRecordTypes->fieldByName(kEdiRecordType).value()));
        };
        maps.events().afterInsert = [this](Dataset &row) {
            copyFromParent(row, *mLayouts, kEdiCode, kEdiCode);
            copyFromParent(row, *mRecordTypes, kEdiRecordType, kEdiRecordType);
            copyFromParent(row, *mFields, kEdiFieldOrder, kEdiFieldOrder);
        };
        mWrites->attach(types, mLayouts.get());
        mWrites->attach(fields, mLayouts.get());
        mWrites->attach(maps, mLayouts.get());
    } else {
        mWrites->attach(types, mLayouts.get(), [](Dataset &row) {
            // This check runs before the write's transaction, so a blank or spaces-only
            // TIPO_REGISTRO is refused with nothing written and the row left in edit.
            if (row.fieldByName(kEdiRecordType).asString().trimmed().isEmpty())
                throw UserError(kRecordTypeMissing);
        });
        mWrites->attach(fields, mLayouts.get(), [](Dataset &row) {
            const Field &ordem = row.fieldByName(kEdiFieldOrder);
            // A null ORDEM and an ORDEM of 0 are both refused, with the same message used for a
            // missing record type.
            if (ordem.isNull() || ordem.asInteger() == 0)
                throw UserError(kRecordTypeMissing);
        });
    }
}

EdiLayoutDesigner::~EdiLayoutDesigner() = default;

Dataset &EdiLayoutDesigner::add(std::unique_ptr<Dataset> &slot, const QString &table, const QString &columns,
                                const QStringList &key)
{
    // Every dataset is built on the connection of whichever DesignerWrites this designer uses, so
    // its reads and the writes' transactions go through one connection.
    slot = DesignerWrites::dataset(mWrites->dictionary(), table, columns, key);
    return *slot;
}

void EdiLayoutDesigner::open()
{
    mLayouts->open();
    mRecordTypes->open();
    // The field filter is set here so the fields open already limited to the first layout; with no
    // layout, an empty code is used.
    mFields->setFilter(Filter::equals(kEdiCode, mLayouts->isEmpty() ? QVariant(QString()) : mLayouts->fieldByName(kEdiCode).value()));
    mFields->open();
    if (mValueMaps)
        mValueMaps->open();
}

void EdiLayoutDesigner::showCode(const QString &code)
{
    // Any pending layout edit is settled by checkBrowseMode before the list moves to another code.
    mLayouts->checkBrowseMode();
    ObjectFinder::showCode(*mLayouts, kEdiCode, code);
}

QString EdiLayoutDesigner::currentCode() const
{
    return mLayouts->isActive() && !mLayouts->isEmpty() ? mLayouts->fieldByName(kEdiCode).asString() : QString();
}

bool EdiLayoutDesigner::hasUnsavedWork() const
{
    for (const Dataset *ds : {mLayouts.get(), mRecordTypes.get(), mFields.get(), mValueMaps.get()}) {
        // A new row counts even when nothing was typed in it, while an edited row counts only when
        // a value changed. An export layout's null value-map slot is skipped.
        if (ds && ds->isEditing() && (ds->isModified() || ds->state() == DatasetState::Insert))
            return true;
    }
    return false;
}

void EdiLayoutDesigner::discardPending()
{
    for (Dataset *ds : {mValueMaps.get(), mFields.get(), mRecordTypes.get(), mLayouts.get()}) {
        if (ds && ds->isEditing())
            ds->cancel();
    }
}

void EdiLayoutDesigner::search(const QString &text)
{
    ObjectFinder::search(*mLayouts, kEdiCode, text);
}

void EdiLayoutDesigner::showAll()
{
    mLayouts->checkBrowseMode();
    mLayouts->setFilter(Filter());
}

void EdiLayoutDesigner::newLayout()
{
    mLayouts->checkBrowseMode();
    mLayouts->append();
}

void EdiLayoutDesigner::save()
{
    // Pending detail rows are brought to browse mode first, innermost first, so their writes are
    // finished before the layout row is posted.
    for (Dataset *ds : {mValueMaps.get(), mFields.get(), mRecordTypes.get()}) {
        if (ds)
            ds->checkBrowseMode();
    }
    if (mLayouts->isEmpty() && !mLayouts->isEditing())
        return;
    // A browsing layout row is put into edit so that every save posts the layout row through its
    // attached write rules.
    if (!mLayouts->isEditing())
        mLayouts->edit();
    mLayouts->post();
}

void EdiLayoutDesigner::deleteLayout()
{
    for (Dataset *ds : {mValueMaps.get(), mFields.get(), mRecordTypes.get()}) {
        // Child edits are dropped rather than posted, because the layout they belong to is being
        // deleted.
        if (ds && ds->isEditing())
            ds->cancel();
    }
    if (mLayouts->isEditing())
        mLayouts->cancel();
    // Cancelling a new layout that was never posted can leave the list empty, and then there is
    // nothing to remove. Otherwise only the layout row itself is deleted.
    if (!mLayouts->isEmpty())
        mLayouts->remove();
}
