/*
 * Builds the datasets of one form window from its dictionary definition, one per view with the
 * master first, and fills the window's registries of lookups, rule lists and the join statement.
 * The constructor reads every view table's dictionary row in one batch with readTables. It then
 * calls buildView once per view in order; buildView calls addLookup and addRules for each listed
 * field, and buildGuide the first time a view table has a guide. readMasterTable runs last. A
 * private Build object carries the caches and the per-view scratch state between these calls and
 * is dropped when the constructor ends. open, holdDetailFilters, restoreDetailFilters and
 * syncDetailFilters later act on the built datasets, the master first and the details through
 * their filters.
 */
#include "engine/form/FormModel.h"

#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/Errors.h"
#include "common/dataset/Lookup.h"
#include "common/dictionary/TableDictionary.h"
#include "engine/form/ViewFieldFactory.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Added as plain number fields after the fields of every view and of the guide. A view that lists
// one of them keeps its listed definition, since these adds do not replace.
const QStringList kOriginFields = {QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"),
                                   QStringLiteral("REG_MASTER_ORIGEM")};
// addLookup tries these in this order when the sixth column is not text; the first one the table
// has wins.
const QStringList kDescriptionColumns = {QStringLiteral("DESCRICAO"), QStringLiteral("DESCRICAO_COMPLETA"),
                                         QStringLiteral("NOME")};
// A master view over this table gets the NIVEL, CONTA_FINAL and GRUPO fields, and any lookup into
// it is restricted to mOptions.accounts.level.
const QString kAccountsTable = QStringLiteral("PLANO_CONTAS");
// The first column after a dictionary table's key and its four origin columns.
constexpr int kDescriptionColumn = 5;

// A table may be qualified by its named database (DATABASE.TABLE).
QString tableName(const SqlDialect &dialect, const QString &name, const QString &what)
{
    // The name is checked after trimming and returned upper-cased, so caches, statements and
    // comparisons all see one spelling. The error message still quotes the raw name.
    const QString trimmed = name.trimmed();
    if (!SqlName::isValid(trimmed, dialect, SqlName::Form::Qualified))
        throw UserError(QStringLiteral("Nome de Tabela Inválido em %1: \"%2\"...").arg(what, name));
    return trimmed.toUpper();
}

// Like tableName, but the name is validated without the Qualified form, and the message names a
// field rather than a table.
QString columnName(const SqlDialect &dialect, const QString &name, const QString &what)
{
    const QString trimmed = name.trimmed();
    if (!SqlName::isValid(trimmed, dialect))
        throw UserError(QStringLiteral("Nome de Campo Inválido em %1: \"%2\"...").arg(what, name));
    return trimmed.toUpper();
}

// Used where one side comes raw from the dictionary and the other has been validated, for example
// the key against the link field.
bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A column of a lookup table as the server holds it.
struct PhysicalColumn
{
    QString name;
    bool text = false;
    // 0 when neither the catalogue nor the type name gives a size.
    int size = 0;
};

// The lookup table's columns from the server's catalogue, so the
// description column is chosen by what the table holds, whatever the
// dictionary says of it. A table the catalogue does not list by that name
// (one qualified by its named database) is probed; its types stay unknown.
QList<PhysicalColumn> physicalColumns(Connection &data, const QString &table)
{
    QList<PhysicalColumn> columns;
    // Only an unqualified name is looked up in the catalogue; a dotted name goes straight to the
    // probe below.
    if (!table.contains(QLatin1Char('.'))) {
        static const QRegularExpression declaredSize(QStringLiteral("\\(\\s*([0-9]+)"));
        // The catalogue query is bound with the table as T, and its rows give the name, type and
        // size in columns 0, 1 and 2.
        const RowSet rows = data.select(data.dialect().tableColumnsQuery(), {{QStringLiteral("T"), table}});
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            const QString type = rows.value(i, 1).toString().toUpper();
            PhysicalColumn c;
            c.name = rows.value(i, 0).toString().toUpper();
            // The same rule as SQLite's text affinity; PostgreSQL's type
            // names ("character varying", "text") follow it too.
            c.text = type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
                     || type.contains(QLatin1String("TEXT"));
            const QVariant size = rows.value(i, 2);
            // The catalogue's size comes first; when it is null, the first number inside
            // parentheses of the type is used. "VARCHAR(40)" gives 40, and a type without
            // parentheses gives 0 because an empty capture converts to 0.
            c.size = !size.isNull() ? size.toInt() : declaredSize.match(type).captured(1).toInt();
            columns << c;
        }
    }
    // This is also reached when the catalogue lists nothing under an unqualified name. The probe
    // returns no rows but still reports column names, which are marked as non-text with size 0, so
    // addLookup then chooses the description column by name.
    if (columns.isEmpty()) {
        const std::unique_ptr<Cursor> probe = data.query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
        for (const QString &name : probe->columnNames())
            columns << PhysicalColumn{name, false, 0};
    }
    return columns;
}

// The field definitions of one dataset, in order; a column defined twice
// (a detail's key or link field that its view also lists) keeps its first
// place and name and takes the view's definition.
class DefinitionList
{
public:
    // Keys are trimmed and upper-cased, so "codigo " and "CODIGO" are one field.
    int indexOf(const QString &name) const { return mIndex.value(name.trimmed().toUpper(), -1); }
    bool contains(const QString &name) const { return indexOf(name) >= 0; }
    void add(FieldDefinition definition, bool replaceExisting = false)
    {
        const int existing = indexOf(definition.name);
        if (existing < 0) {
            // The index is the size before the append, that is, the new definition's position.
            mIndex.insert(definition.name.trimmed().toUpper(), static_cast<int>(mDefinitions.size()));
            mDefinitions.append(std::move(definition));
        } else if (replaceExisting) {
            // A replacing definition keeps the earlier component name. For example, a detail key
            // added as FDCODIGO_ITENS and then listed by its view still binds to FDCODIGO_ITENS.
            definition.componentName = mDefinitions.at(existing).componentName;
            mDefinitions[existing] = std::move(definition);
        }
    }
    const QList<FieldDefinition> &definitions() const { return mDefinitions; }

private:
    QList<FieldDefinition> mDefinitions;
    // Each name's place, so that a view's fields are added in linear time.
    QHash<QString, int> mIndex;
};

// A guided table's numbered key is a plain number that the save copies
// from its guide row; the server does not generate it.
std::optional<FieldDefinition> definitionFor(const FieldDef &field, const TableDef &table, const QString &mask)
{
    // The factory returns nothing for a type that makes no field. buildView throws on that, while
    // buildGuide skips the field.
    std::optional<FieldDefinition> definition = ViewFieldFactory::definitionFor(field, table.tabela, mask);
    // An identity key becomes a plain number only when its table has a guide table.
    if (definition && definition->kind == FieldKind::Identity && table.hasGuideTable())
        definition->kind = FieldKind::Number;
    return definition;
}

FieldDefinition numberDefinition(const QString &name, const QString &componentName)
{
    // Only the name, kind and component are set; every other member keeps its default.
    FieldDefinition definition;
    definition.name = name;
    definition.kind = FieldKind::Number;
    definition.componentName = componentName;
    return definition;
}

// A key or link field as the dictionary types it, or a plain number when the
// dictionary does not describe it, under the control name it takes.
FieldDefinition linkDefinition(const FieldDef *field, const TableDef &table, const QString &mask,
                               const QString &name, const QString &componentName)
{
    // A null field, meaning the dictionary has no row for it, yields a plain number under the
    // given name.
    std::optional<FieldDefinition> definition = field ? definitionFor(*field, table, mask) : std::nullopt;
    FieldDefinition result = definition ? *definition : numberDefinition(name, {});
    // Set on both branches, so a dictionary definition keeps no component name of its own.
    result.componentName = componentName;
    return result;
}

} // namespace

// Lives only while the constructor runs. The caches and readDataPairs span all views, while
// definitions, viewFields and taggedFields are reset by each buildView.
struct FormModel::Build
{
    explicit Build(Connection &dictionary) : tables(dictionary) {}

    // The dictionary row of a table; null when it has none.
    const TableDef *table(const QString &name)
    {
        const QString key = name.toUpper();
        auto it = tableCache.find(key);
        // A miss is cached as well (as nullopt), so a table the dictionary lacks is asked for only
        // once.
        if (it == tableCache.end())
            it = tableCache.insert(key, tables.table(name));
        return it->has_value() ? &**it : nullptr;
    }

    // The dictionary rows of many tables at once (every view's), in a few
    // statements rather than a few per table.
    void readTables(const QStringList &names)
    {
        // Names the batch did not return are cached as nullopt. Entries already cached are left as
        // they are.
        const QHash<QString, TableDef> read = tables.tables(names);
        for (const QString &name : names) {
            const QString key = name.trimmed().toUpper();
            if (!tableCache.contains(key))
                tableCache.insert(key, read.contains(key) ? std::optional<TableDef>(read.value(key)) : std::nullopt);
        }
    }

    TableDictionary tables;
    QHash<QString, std::optional<TableDef>> tableCache;
    QHash<QString, QList<PhysicalColumn>> columnCache;
    // Set by view 0; every later view links and joins on it.
    QString masterKey;
    // One counter is shared by detail views and lookups, so the aliases T1, T2 and so on follow
    // the build order across both.
    int nextAlias = 1;
    // The field definitions of the view being built and the fields that hold
    // lookup keys.
    DefinitionList definitions;
    // Upper-cased names of the listed fields; only fields with these names get the validator.
    QSet<QString> viewFields;
    // Pairs of a field name and an index into mLookups. They become Field pointers once the
    // dataset holds its fields.
    QList<std::pair<QString, int>> taggedFields;
    // Never cleared between views, so a table and source pair yields one read-data statement per
    // form.
    QSet<QString> readDataPairs;
};

FormModel::FormModel(const FormDef &form, FormModelOptions options)
    : mFormCode(form.formulario), mOptions(std::move(options))
{
    if (!mOptions.data || !mOptions.dictionary)
        throw UserError(QStringLiteral("Formulário %1 sem Conexão...").arg(form.formulario));
    // Every dataset then receives a non-null switches object from newDataset.
    if (!mOptions.switches)
        mOptions.switches = std::make_shared<RuleSwitches>();
    if (form.views.isEmpty())
        throw UserError(QStringLiteral("O Formulário %1 Não Possui Visões...").arg(form.formulario));
    Build build(*mOptions.dictionary);
    QStringList viewTables;
    for (const ViewDef &view : form.views)
        viewTables << view.tabela;
    // One batch fills the cache, so each buildView's build.table call is served from it.
    build.readTables(viewTables);
    // Order matters: view 0 must come first, because it sets masterKey, starts mJoinSelect and
    // becomes mViews.front(), which later views link to.
    for (int i = 0; i < form.views.size(); ++i)
        buildView(build, form.views.at(i), i);
    // Runs after the views because it reads masterDataSet().
    readMasterTable(build);
}

FormModel::~FormModel()
{
    // Details go before the datasets they follow.
    mGuide.reset();
    // Pops in reverse build order. Every view is built after the view it links to, so each is
    // destroyed first.
    while (!mViews.empty())
        mViews.pop_back();
}

std::unique_ptr<Dataset> FormModel::newDataset(const QString &table) const
{
    // The table arrives upper-cased from tableName, for example TBCLIENTES.
    auto dataset = std::make_unique<Dataset>(*mOptions.data, table, QStringLiteral("TB") + table);
    dataset->setReadOnly(mOptions.readOnly);
    dataset->setRuleSwitches(mOptions.switches);
    return dataset;
}

void FormModel::buildView(Build &build, const ViewDef &view, int number)
{
    const bool isMaster = number == 0;
    const QString table = tableName(mOptions.data->dialect(), view.tabela, QStringLiteral("Visão %1").arg(view.ordem));
    const TableDef *def = build.table(table);
    if (!def)
        throw UserError(QStringLiteral("Tabela %1 Não Encontrada no Dicionário...").arg(table));
    const FieldDef *key = def->keyField();
    if (!key)
        throw UserError(QStringLiteral("A Tabela %1 Não Possui Campos no Dicionário...").arg(table));
    const QString keyName = columnName(mOptions.data->dialect(), key->campo, table);
    const QString mask = mOptions.accounts.mask;

    auto fv = std::make_unique<FormView>();
    fv->def = view;
    fv->dataset = newDataset(table);
    fv->source = {QStringLiteral("DS") + table, fv->dataset.get(), isMaster};
    fv->hooks = {def->sqlGravacao, def->sqlInclusao, def->sqlAlteracao, def->sqlExclusao};
    // Captured per view from its own TABELAS row; readMasterTable reads the master's other SQL
    // separately.
    fv->tableNumId = def->numid;

    // Per-view scratch is reset here; the caches and readDataPairs carry over to later views.
    build.definitions = DefinitionList();
    build.viewFields.clear();
    build.taggedFields.clear();
    const auto keyDefinition = [&](const QString &componentName) {
        return linkDefinition(key, *def, mask, keyName, componentName);
    };

    // A detail's link: the master key, or in a sub-detail grid the first
    // field of the previous grid.
    FormView *linkedTo = nullptr;
    QString linkField;
    if (isMaster) {
        build.masterKey = keyName;
        // The master is alias T0; details and lookups append their joins to this statement.
        mJoinSelect = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" T0");
        // Without listed fields the master still keys on its table's key,
        // never on an origin column.
        if (view.fields.isEmpty())
            build.definitions.add(keyDefinition(QStringLiteral("FD") + table + QLatin1Char('_') + keyName));
    } else {
        linkedTo = mViews.front().get();
        // A sub-detail grid with no earlier grid falls back to the master.
        if (view.kind() == ViewKind::SubDetailGrid && mLastGrid)
            linkedTo = mLastGrid;
        // The first field of an earlier grid's dataset is that grid's key, because every detail
        // adds its key definition first.
        linkField = linkedTo == mViews.front().get() ? build.masterKey : linkedTo->dataset->field(0).name();
        fv->alias = build.nextAlias++;
        const QString alias = QStringLiteral(" T") + QString::number(fv->alias);
        // Every detail, including a sub-detail grid, joins on the master key against T0. The
        // second view on ITENS keyed on CODIGO gives " INNER JOIN ITENS T1 ON  T1.CODIGO =
        // T0.CODIGO".
        mJoinSelect += QStringLiteral(" INNER JOIN ") + table + alias + QStringLiteral(" ON ") + alias
                       + QLatin1Char('.') + build.masterKey + QStringLiteral(" = T0.") + build.masterKey;
        build.definitions.add(keyDefinition(QStringLiteral("FD") + keyName + QLatin1Char('_') + table));
    }

    for (const ViewFieldDef &vf : view.fields) {
        std::optional<FieldDefinition> definition = definitionFor(vf.field, *def, mask);
        // A listed field the window cannot show is said now, by name, rather
        // than missing from the window or failing when a control binds it.
        if (!definition)
            throw UserError(QStringLiteral("O Campo %1 da Tabela %2 é do Tipo \"%3\", que Não Pode Ser Exibido em um "
                                           "Formulário...")
                                .arg(vf.field.campo.trimmed(), table, vf.field.tipo));
        build.viewFields.insert(definition->name.toUpper());
        // A listed field replaces a key or link definition already in place, in its earlier
        // position.
        build.definitions.add(*definition, true);
        // The lookup is added after the field, so its LK field follows the field in the dataset.
        if (vf.field.hasLookup())
            addLookup(build, *fv, vf.field);
        addRules(build, *fv, vf);
    }

    if (!isMaster && !build.definitions.contains(linkField)) {
        // def->field may be null, in which case the link becomes a plain number field.
        build.definitions.add(linkDefinition(def->field(linkField), *def, mask, linkField,
                                             QStringLiteral("FD") + table + QLatin1Char('_') + linkField));
    }
    // A detail whose key is its very link to the master (a user's grants,
    // keyed on the user and the code granted) holds many rows of one key: a
    // row is the link and the next field, or one write would reach them all.
    QStringList rowKey;
    // For example, a grants table keyed on USUARIO whose link to the master is also USUARIO gets
    // the row key {USUARIO, the field returned by def->descriptionField()}.
    if (!isMaster && sameName(keyName, linkField) && def->descriptionField()) {
        const QString next = columnName(mOptions.data->dialect(), def->descriptionField()->campo, table);
        if (!build.definitions.contains(next))
            build.definitions.add(linkDefinition(def->descriptionField(), *def, mask, next,
                                                 QStringLiteral("FD") + table + QLatin1Char('_') + next));
        rowKey = {keyName, next};
    }
    for (const QString &origin : kOriginFields)
        build.definitions.add(numberDefinition(origin, {}));
    if (isMaster && table == kAccountsTable) {
        // The save derives these from the account code.
        build.definitions.add(numberDefinition(QStringLiteral("NIVEL"), QStringLiteral("FDPLANO_CONTASNIVEL")));
        for (const auto &[name, component] : {std::pair{QStringLiteral("CONTA_FINAL"), QStringLiteral("CONTA_FINAL")},
                                              std::pair{QStringLiteral("GRUPO"), QStringLiteral("GRUPO_CONTABIL")}}) {
            // A text field of size 20, filled by the save.
            FieldDefinition text{name, FieldKind::String, 20};
            text.componentName = QStringLiteral("FDPLANO_CONTAS") + component;
            build.definitions.add(text);
        }
    }

    Dataset &ds = *fv->dataset;
    // Fields are created in DefinitionList order, so field 0 is the key, or for a master that
    // lists fields, its first listed field.
    for (const FieldDefinition &definition : build.definitions.definitions()) {
        Field &field = ds.addField(definition);
        // Key, link, origin and LK fields get the validator only when a listed field had their
        // name.
        if (mOptions.onValidate && build.viewFields.contains(field.name().toUpper()))
            field.setOnValidate(mOptions.onValidate);
    }
    // mLookupOfField keys on these Field pointers, so lookupOfField answers only for fields
    // registered here.
    for (const auto &[name, lookup] : std::as_const(build.taggedFields))
        mLookupOfField.insert(ds.findField(name), lookup);
    // Only the detail whose key is its link gets an explicit two-field key.
    if (!rowKey.isEmpty())
        ds.setKeyFields(rowKey);

    // For example, a master view on CLIENTES that lists NOME first, with key CODIGO, has NOME as
    // field 0 and is refused. A master view with no listed fields passes, since 255 added the key.
    if (isMaster && ds.field(0).name() != keyName) {
        throw UserError(QStringLiteral("O Primeiro Campo da Visão Principal do Formulário %1 Deve Ser o Campo Chave "
                                       "da Tabela %2 (%3), e Não %4...")
                            .arg(mFormCode, table, keyName, ds.field(0).name()));
    }
    // The link field has the same name on both sides; that is the field a new detail row takes
    // from its master.
    if (linkedTo)
        ds.setMaster(linkedTo->dataset.get(), linkField, linkField);
    // Only the first view with a guide table builds the guide; guide tables of later views are
    // ignored.
    if (!mGuide && def->hasGuideTable())
        buildGuide(build, def->tabelaGuia);

    FormView *added = fv.get();
    mViews.push_back(std::move(fv));
    // Updated after linkedTo was chosen, so a sub-detail grid links to the grid before it and then
    // becomes the last grid itself.
    if (view.kind() == ViewKind::Grid || view.kind() == ViewKind::SubDetailGrid)
        mLastGrid = added;
}

void FormModel::addLookup(Build &build, FormView &view, const FieldDef &field)
{
    const QString table = view.dataset->table();
    const QString fieldName = field.campo.trimmed().toUpper();
    const QString lookupTable =
        tableName(mOptions.data->dialect(), field.lookup, QStringLiteral("Lookup do Campo ") + fieldName);
    // Each lookup table's name is listed once even when several fields use it.
    const QString lookupName = QStringLiteral("LOOKUP_") + lookupTable;
    if (!mLookupNames.contains(lookupName))
        mLookupNames << lookupName;

    auto found = build.columnCache.find(lookupTable);
    // Columns are read once per lookup table for the whole form.
    if (found == build.columnCache.end())
        found = build.columnCache.insert(lookupTable, physicalColumns(*mOptions.data, lookupTable));
    const QList<PhysicalColumn> &columns = *found;
    const auto named = [&](const QString &name) -> const PhysicalColumn * {
        for (const PhysicalColumn &c : columns) {
            // Names compare exactly: catalogue names were upper-cased in physicalColumns, and
            // probed names were not.
            if (c.name == name)
                return &c;
        }
        return nullptr;
    };

    // The sixth column when it is text, else the first description column
    // the table has, else the sixth whatever it holds.
    const PhysicalColumn *display = nullptr;
    // For example, a table with a key, four origin columns and then DESCRICAO VARCHAR(60) has a
    // sixth column that is text, which is chosen with size 60. A numeric sixth column sends the
    // search to the names.
    if (columns.size() > kDescriptionColumn && columns.at(kDescriptionColumn).text) {
        display = &columns.at(kDescriptionColumn);
    } else {
        for (const QString &candidate : kDescriptionColumns) {
            if ((display = named(candidate)))
                break;
        }
        if (!display && columns.size() > kDescriptionColumn)
            display = &columns.at(kDescriptionColumn);
    }
    if (!display)
        throw UserError(QStringLiteral("A Tabela %1 do Lookup do Campo %2 Não Possui Coluna de Descrição: "
                                       "Tem Menos de 6 Colunas e Nenhuma Chamada DESCRICAO, DESCRICAO_COMPLETA ou NOME...")
                            .arg(lookupTable, fieldName));
    const QString displayName = display->name;
    const int displaySize = display->size;
    // The key is the table's first column, whatever it is called.
    const QString keyColumn = columns.first().name;

    const Filter restriction = lookupTable == kAccountsTable
                                   ? Filter::equals(QStringLiteral("NIVEL"), mOptions.accounts.level)
                                   : Filter();
    TLookup lookup;
    // The same Lookup object goes to the LK field at 399, so refreshLookups reaches the one that
    // field reads.
    lookup.query = std::make_shared<Lookup>(*mOptions.data, lookupTable, keyColumn, displayName, restriction);
    lookup.field = field.campo;
    lookup.keyField = keyColumn;
    lookup.displayField = displayName;
    lookup.lookupTable = lookupTable;
    lookup.specialSql = field.lookupEspecial;
    // For example, "SELECT CODIGO, DESCRICAO FROM CIDADES ORDER BY DESCRICAO".
    lookup.listSql = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %2").arg(keyColumn, displayName, lookupTable);
    mLookups << lookup;
    // Taken after the append, this is the new lookup's index.
    const int index = static_cast<int>(mLookups.size()) - 1;

    // A lookupType() of 3 adds no LK field; the lookup is still registered and joined.
    if (field.lookupType() != 3) {
        const QString name = QStringLiteral("LK") + table + QLatin1Char('_') + fieldName;
        // For example LKCLIENTES_CIDADE, sized to the display column (0 when the size is unknown).
        FieldDefinition lk{name, FieldKind::Calculated, displaySize};
        lk.componentName = name;
        lk.lookup = lookup.query;
        lk.lookupKeyField = fieldName;
        build.definitions.add(lk);
    }
    // Only these type codes map the field to its lookup for lookupOfField.
    if (field.tipo == QLatin1String("N") || field.tipo == QLatin1String("+") || field.tipo == QLatin1String("A"))
        build.taggedFields.append({fieldName, index});

    // Joins on the view's own alias. A field CIDADE of detail T1 with lookup CIDADES gives " LEFT
    // JOIN CIDADES T2 ON  T2.CODIGO =  T1.CIDADE".
    const QString alias = QStringLiteral(" T") + QString::number(build.nextAlias++);
    mJoinSelect += QStringLiteral(" LEFT JOIN ") + lookupTable + alias + QStringLiteral(" ON ") + alias
                   + QLatin1Char('.') + keyColumn + QStringLiteral(" = ") + QStringLiteral(" T")
                   + QString::number(view.alias) + QLatin1Char('.') + fieldName;
}

void FormModel::addRules(Build &build, const FormView &view, const ViewFieldDef &viewField)
{
    const FieldDef &f = viewField.field;
    // The table is spelled as in the view definition, not upper-cased.
    const QString &table = view.def.tabela;
    // Each non-blank SQL adds one entry; a field may add to several lists.
    if (!f.sqlCalculo.trimmed().isEmpty())
        mCalculations << TCalculos{table, f.campo, f.sqlCalculo};
    if (!f.sqlValidacao.trimmed().isEmpty())
        mValidations << TValidacao{table, f.campo, f.sqlValidacao};
    if (!f.sqlRotina.trimmed().isEmpty())
        mRoutines << TRotinas{table, f.campo, f.sqlRotina, f.msgRotina};
    if (!viewField.autoForm.trimmed().isEmpty())
        mAutoFormFields << AutoFormField{table, f.campo, viewField.autoForm};

    if (f.dadosTabela.trimmed().isEmpty())
        return;
    const QString what = QStringLiteral("Leitura de Dados do Campo ") + f.campo;
    const QString source = tableName(mOptions.data->dialect(), f.dadosTabela, what);
    // The key is the view table and the source joined by a newline, so several listed fields
    // reading one source make one statement.
    const QString pair = table.toUpper() + QLatin1Char('\n') + source;
    if (build.readDataPairs.contains(pair))
        return;
    build.readDataPairs.insert(pair);
    // Used both as the column and as the bind name: "codigo" gives "WHERE CODIGO = :CODIGO".
    const QString key = columnName(mOptions.data->dialect(), f.dadosChave, what);
    // Every field of the table copied from that source, listed or not.
    QStringList columns;
    // All of the table's dictionary fields are scanned, listed or not.
    for (const FieldDef &other : build.table(table)->fields) {
        if (!sameName(other.dadosTabela, source) || other.dadosCampo.trimmed().isEmpty())
            continue;
        const QString copyWhat = QStringLiteral("Leitura de Dados do Campo ") + other.campo;
        const SqlDialect &dialect = mOptions.data->dialect();
        // For example, a field CIDADE_NOME copying NOME from CIDADES gives "NOME AS CIDADE_NOME".
        columns << columnName(dialect, other.dadosCampo, copyWhat) + QStringLiteral(" AS ")
                       + columnName(dialect, other.campo, copyWhat);
    }
    // With no copies, no statement is added, although the pair stays marked.
    if (columns.isEmpty())
        return;
    // For example, "SELECT NOME AS CIDADE_NOME FROM CIDADES WHERE CODIGO = :CODIGO". The entry
    // keeps the key and table as the dictionary spells them.
    mReadData << TLer_Dados{table, f.dadosChave, f.dadosTabela,
                            QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                + source + QStringLiteral(" WHERE ") + key + QStringLiteral(" = :") + key};
}

void FormModel::buildGuide(Build &build, const QString &guideTable)
{
    const QString table = tableName(mOptions.data->dialect(), guideTable, QStringLiteral("Tabela Guia"));
    const TableDef *def = build.table(table);
    if (!def || !def->keyField())
        throw UserError(QStringLiteral("A Tabela Guia %1 Não Possui Campos no Dicionário...").arg(table));
    auto guide = newDataset(table);
    DefinitionList definitions;
    // Every dictionary field that makes a definition is included, and the rest are skipped without
    // error. The guide gets no link, validator or lookup.
    for (const FieldDef &f : def->fields) {
        if (std::optional<FieldDefinition> definition = definitionFor(f, *def, mOptions.accounts.mask))
            definitions.add(*definition);
    }
    for (const QString &origin : kOriginFields)
        definitions.add(numberDefinition(origin, {}));
    for (const FieldDefinition &definition : definitions.definitions())
        guide->addField(definition);
    mGuide = std::move(guide);
}

void FormModel::readMasterTable(Build &build)
{
    const QString table = masterDataSet().table();
    // Served from the cache that readTables filled.
    const TableDef *def = build.table(table);
    mMasterTableNumId = def->numid;
    mMasterRestrictSql = def->sqlRestritiva;
    mMasterFinalValidationSql = def->sqlValidacaoFinal;
    mMasterFinalSaveSql = def->sqlGravacaoFinal;
    for (const RoutineDef &routine : build.tables.routines(table)) {
        const std::optional<QString> text = build.tables.namedSql(routine.rotina);
        // A routine whose named SQL is missing or blank adds nothing.
        if (text && !text->trimmed().isEmpty())
            mTableRoutines << TFinal{*text, routine.testsResult()};
    }
    // Appended after every view's lookups, so it is always the last name.
    mLookupNames << QStringLiteral("SYNC_") + table;
}

bool FormModel::masterIsGrid() const
{
    // Any kind other than RecordView counts as a grid.
    return mViews.front()->def.kind() != ViewKind::RecordView;
}

QString FormModel::masterKey() const
{
    // After the check in buildView, this is the master table's key field.
    return masterDataSet().field(0).name();
}

QVariant FormModel::masterKeyValue() const
{
    return masterDataSet().field(0).value();
}

const TLookup *FormModel::lookupOfField(const Field &field) const
{
    const auto it = mLookupOfField.constFind(&field);
    // Only fields registered from taggedFields are found; any other gives null.
    return it == mLookupOfField.constEnd() ? nullptr : &mLookups.at(*it);
}

void FormModel::refreshLookups()
{
    for (const TLookup &lookup : std::as_const(mLookups))
        lookup.query->refresh();
}

QString FormModel::tableFilterList() const
{
    QStringList parts;
    for (const auto &view : mViews)
        parts << QStringLiteral("TABELA = '") + view->dataset->table() + QLatin1Char('\'');
    return parts.join(QStringLiteral(" OR "));
}

void FormModel::open()
{
    // The master opens first, then the details in build order, each after the view it links to.
    openMaster();
    for (size_t i = 1; i < mViews.size(); ++i)
        mViews[i]->dataset->open();
    if (mGuide) {
        // The guide reads no rows until a filter is set on it.
        mGuide->setFilter(Filter::nothing());
        mGuide->open();
    }
}

void FormModel::openMaster()
{
    Dataset &master = masterDataSet();
    if (!masterIsGrid()) {
        // A record view opens on one record: none for a numbered key (the
        // user starts by inserting), the greatest for a text key.
        const Field &key = master.field(0);
        if (key.isNumeric()) {
            master.setFilter(Filter::equals(key.name(), 0));
        } else {
            // The key and table names were validated while building. On an empty table MAX returns
            // null, the filter becomes the empty string, and the view normally opens with no
            // record.
            const QVariant greatest = mOptions.data->selectValue(
                QStringLiteral("SELECT MAX(%1) AS CHAVE FROM %2").arg(key.name(), master.table()));
            master.setFilter(Filter::equals(key.name(), greatest.isNull() ? QVariant(QString()) : greatest));
        }
    }
    master.open();
}

FormModel::HeldFilters FormModel::holdDetailFilters()
{
    HeldFilters held;
    const QString key = masterKey();
    for (size_t i = 1; i < mViews.size(); ++i) {
        Dataset &detail = *mViews[i]->dataset;
        // Skipped are inactive details, details being edited (so their pending row keeps its
        // filter), details without a field named like the master key, and details already showing
        // nothing.
        if (!detail.isActive() || detail.isEditing() || !detail.findField(key) || detail.filter().matchesNothing())
            continue;
        // The filter in force is kept, to be handed back by restoreDetailFilters.
        held.emplace_back(&detail, detail.filter());
        // A filter that matches nothing reads nothing from the server.
        detail.setFilter(Filter::nothing());
    }
    return held;
}

void FormModel::restoreDetailFilters(const HeldFilters &held)
{
    for (const auto &[detail, filter] : held)
        detail->setFilter(filter);
}

void FormModel::syncDetailFilters()
{
    const QString key = masterKey();
    for (size_t i = 1; i < mViews.size(); ++i) {
        Dataset &detail = *mViews[i]->dataset;
        // The detail receives a copy of the master's filter; for example, a master filter of
        // CODIGO = 5 makes the detail show its CODIGO = 5 rows.
        if (detail.findField(key))
            detail.setFilter(masterDataSet().filter());
    }
}
