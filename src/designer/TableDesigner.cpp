/*
 * Holds the widget-free table designer: datasets over the dictionary's TABELAS and CAMPOS rows,
 * their satellite lists and INSTRUCOES_SQL, all opened on one dictionary connection. The
 * constructor builds each dataset through DesignerWrites, links the satellites to the table row as
 * their master, links the two origin lists to their parent lists, and installs field validators
 * plus pre-write checks that DesignerWrites runs before it writes. The table row drives everything
 * else: search, restrictTo and openTable change its filter, and save posts pending satellite rows
 * before DesignerWrites saves the table row. deleteTable, renumberFields and copyStructure each
 * run inside one Savepoint, so they commit whole or not at all.
 */
#include "designer/TableDesigner.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/log/DictionaryAudit.h"
#include "designer/DesignerWrites.h"
#include "designer/ObjectFinder.h"

#include <cmath>

namespace {

// Column names shared by filters, keys, statements and validators.
const QString kTabela = QStringLiteral("TABELA");
const QString kOrdem = QStringLiteral("ORDEM");
const QString kCampo = QStringLiteral("CAMPO");

// The longest table or field name the dictionary keeps.
constexpr int kNameLength = 50;

// True for NULL and for a string that holds only blanks; a numeric 0 counts as a value, so
// inherited zero sizes are still copied.
bool isEmptyValue(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Names joined into the DDL and the data tools' statements.
void requireName(const QString &name, const QString &what)
{
    // The size test applies the same 50-character limit as the dictionary's name columns, on top
    // of SqlName's portability rule.
    if (!SqlName::isPortable(name) || name.size() > kNameLength) {
        throw UserError(QStringLiteral("%1 \"%2\" Inválido: Use Somente Letras, Dígitos e _ (Até 50 Caracteres), "
                                       "Começando por uma Letra...")
                            .arg(what, name));
    }
}

// A blank optional name is accepted; any other value must pass requireName. The value is trimmed
// before both tests.
void requireOptionalName(Dataset &ds, const QString &column, const QString &what)
{
    const QString value = ds.fieldByName(column).asString().trimmed();
    if (!value.isEmpty())
        requireName(value, what);
}

} // namespace

TableDesigner::TableDesigner(Connection &dictionary, QString login)
    : mDictionary(dictionary), mLogin(std::move(login)), mWrites(std::make_unique<DesignerWrites>(dictionary, mLogin))
{
    // Each group starts with a blank because it is appended to a column list that does not end in
    // one.
    const QString sqlColumns = QStringLiteral(
        " SQL_TRIGGER:M SQL_INTEGRIDADE:M SQL_RESTRITIVA:M SQL_VALIDACAO_FINAL:M SQL_INCLUSAO:M SQL_ALTERACAO:M"
        " SQL_EXCLUSAO:M SQL_GRAVACAO:M SQL_GRAVACAO_FINAL:M");
    Dataset &tables = add(mTables, QStringLiteral("TABELAS"),
                          QStringLiteral("TABELA:S50 DESCRICAO:S255 TABELA_GUIA:S50 TOTALIZACAO:S50 "
                                         "VALIDACAO_FINAL:S50 INTEGRACOES:M")
                              + sqlColumns + QStringLiteral(" NUMID:N LOOKUP_VISIVEL:S1") + DesignerWrites::auditColumns(),
                          {kTabela});
    // The table list opens on this filter, and search(), restrictTo() and openTable() later
    // replace it.
    tables.setFilter(Filter::equals(kTabela, QStringLiteral("")));

    Dataset &fields = add(mFields, QStringLiteral("CAMPOS"),
                          QStringLiteral("TABELA:S50 ORDEM:N CAMPO:S50 TITULO:S50 TIPO:S1 TAMANHO:N DECIMAL:N "
                                         "LOOKUP:S50 TIPO_LOOKUP:N FORMATACAO:S50 MINIMO:S50 MAXIMO:S50 PADRAO:S50 "
                                         "REQUERIDO:S1 LARGURA:N EDITAVEL:S1 LINHAS:N DADOS_TABELA:S50 "
                                         "DADOS_CAMPO:S50 DADOS_CHAVE:S50 SQL_CALCULO:M SQL_VALIDACAO:M "
                                         "SQL_ROTINA:M MSG_ROTINA:S255 LOOKUP_ESPECIAL:M HELP:M"),
                          {kTabela, kOrdem},
                          // Defaults of the definition, so that a new row nobody
                          // typed in stays unmodified and is dropped, not written.
                          {{QStringLiteral("TAMANHO"), 0},
                           {QStringLiteral("DECIMAL"), 0},
                           {QStringLiteral("LINHAS"), 1},
                           {QStringLiteral("REQUERIDO"), QStringLiteral("S")},
                           {QStringLiteral("EDITAVEL"), QStringLiteral("S")}});
    DesignerWrites::describeCode(fields, QStringLiteral("TIPO_LOOKUP"), QStringLiteral("TIPOS_LOOKUP"), QStringLiteral("TIPO_LOOKUP"),
             QStringLiteral("Tipo do Lookup"));

    // Most satellites are keyed by their table plus their own ORDEM.
    const QStringList key{kTabela, kOrdem};
    add(mDetails, QStringLiteral("TABELAS_DETAIL"), QStringLiteral("TABELA:S50 ORDEM:N DETAIL:S50"), key);
    add(mDependents, QStringLiteral("TABELAS_DEPENDENTES"), QStringLiteral("TABELA:S50 ORDEM:N DEPENDENTE:S50"), key);
    add(mRoutines, QStringLiteral("TABELAS_ROTINAS"), QStringLiteral("TABELA:S50 ORDEM:N ROTINA:S50 RETORNO:S1"), key);
    add(mTotals, QStringLiteral("TOTALIZACAO"), QStringLiteral("TABELA:S50 ORDEM:N CAMPO:S50"), key);
    // An origin row's key adds its parent's order, so one table can hold the same ORDEM under two
    // different parents.
    add(mTotalOrigins, QStringLiteral("TOTALIZACAO_ORIGEM"),
        QStringLiteral("TABELA:S50 ORDEM_TOTALIZACAO:N ORDEM:N TABELA_ORIGEM:S50 CAMPO:S50"),
        {kTabela, QStringLiteral("ORDEM_TOTALIZACAO"), kOrdem});
    add(mApportionments, QStringLiteral("RATEIOS"), QStringLiteral("TABELA:S50 ORDEM:N CAMPO:S50"), key);
    add(mApportionmentOrigins, QStringLiteral("RATEIOS_ORIGEM"),
        QStringLiteral("TABELA:S50 ORDEM_RATEIO:N ORDEM:N TABELA_ORIGEM:S50 CAMPO:S50"),
        {kTabela, QStringLiteral("ORDEM_RATEIO"), kOrdem});
    add(mUpdates, QStringLiteral("ATUALIZACOES"),
        QStringLiteral("TABELA:S50 ORDEM:N ATUALIZACAO:S50 DESCRICAO:S255 ORIGEM_BASE:S50 CAMPO_CHAVE:S50"), key);
    add(mUpdateFields, QStringLiteral("ATUALIZACOES_CAMPOS"),
        QStringLiteral("TABELA:S50 ORDEM_ATUALIZACAO:N ORDEM:N CAMPO_DESTINO:S50 TABELA_ORIGEM:S50 "
                       "CAMPO_ORIGEM:S50 VALOR_PADRAO:S50"),
        {kTabela, QStringLiteral("ORDEM_ATUALIZACAO"), kOrdem});
    Dataset &integrations = add(mIntegrations, QStringLiteral("INTEGRACOES"),
                                QStringLiteral("TABELA:S50 ORDEM:N ORIGEM:S50 INTEGRACAO:N SQL:M COMPLEMENTO:S100"),
                                key);
    DesignerWrites::describeCode(integrations, QStringLiteral("INTEGRACAO"), QStringLiteral("TIPOS_INTEGRACOES"), QStringLiteral("TIPO"),
             QStringLiteral("Descrição"));

    Dataset &named = add(mNamedSql, QStringLiteral("INSTRUCOES_SQL"),
                         QStringLiteral("SQL:S255 DESCRICAO:S255 INSTRUCOES:M") + DesignerWrites::auditColumns(),
                         {QStringLiteral("SQL")});
    named.setFilter(Filter::equals(QStringLiteral("SQL"), QStringLiteral("")));

    // Everything follows the table row; an origin row follows its parent
    // row too, whose ORDEM repeats from table to table, so its TABELA is a
    // filter renewed whenever the parent list is read.
    for (Dataset *ds : satellites())
        ds->setMaster(mTables.get(), kTabela, kTabela);
    // Each origin follows the ORDEM of its parent row. The TABELA half of that link is applied by
    // the afterScroll filter below.
    mTotalOrigins->setMaster(mTotals.get(), kOrdem, QStringLiteral("ORDEM_TOTALIZACAO"));
    mApportionmentOrigins->setMaster(mApportionments.get(), kOrdem, QStringLiteral("ORDEM_RATEIO"));
    // Builds the afterScroll handler for one origin list: each time its parent list moves, the
    // origin's TABELA filter is reset to the table row's current name.
    auto followTable = [this](Dataset *origin) {
        return [this, origin](Dataset &) { origin->setFilter(Filter::equals(kTabela, mTables->fieldByName(kTabela).value())); };
    };
    mTotals->events().afterScroll = followTable(mTotalOrigins.get());
    mApportionments->events().afterScroll = followTable(mApportionmentOrigins.get());
    // Moving to another table row clears the pending-changes mark that save() and
    // hasUnsavedChanges() read.
    mTables->events().afterScroll = [this](Dataset &) { mWrites->setChanged(*mTables, false); };

    // Field rules.
    fields.fieldByName(QStringLiteral("TIPO")).setOnValidate([](Field &f) {
        // A code must be exactly one of these characters, in the same case, so "n" or "NA" is
        // refused.
        static const QString codes = QStringLiteral("NADLTFMHR+");
        const QString code = f.asString();
        if (code.size() != 1 || !codes.contains(code.at(0)))
            throw UserError(typeMessage());
    });
    fields.fieldByName(QStringLiteral("REQUERIDO")).setOnValidate([](Field &f) {
        if (f.asString() != QLatin1String("S") && f.asString() != QLatin1String("N"))
            throw UserError(requiredMessage());
    });
    fields.fieldByName(QStringLiteral("EDITAVEL")).setOnValidate([](Field &f) {
        if (f.asString() != QLatin1String("S") && f.asString() != QLatin1String("N"))
            throw UserError(editableMessage());
    });
    // LARGURA follows TAMANHO: a size of 10 gives 70, and 2.5 gives llround(17.5) = 18. A NULL
    // size clears the width.
    fields.fieldByName(QStringLiteral("TAMANHO")).setOnValidate([](Field &f) {
        Field &width = f.dataset().fieldByName(QStringLiteral("LARGURA"));
        if (f.isNull())
            width.clear();
        else
            width.setValue(static_cast<qint64>(std::llround(f.asFloat() * 7)));
    });
    // Typing a field name pulls attributes from another field of that name. This happens in the
    // validator, so it runs before the new name is stored.
    fields.fieldByName(kCampo).setOnValidate([this](Field &f) { inheritAttributes(f); });
    // Writing: what each table checks before the shared rules write it.
    DesignerWrites &writes = *mWrites;
    // The table row has no master. Its check covers only the table name and the optional guide
    // table name.
    writes.attach(*mTables, nullptr, [](Dataset &ds) {
        requireName(ds.fieldByName(kTabela).asString().trimmed(), QStringLiteral("Nome de Tabela"));
        requireOptionalName(ds, QStringLiteral("TABELA_GUIA"), QStringLiteral("Nome de Tabela Guia"));
    });
    writes.attach(*mFields, mTables.get(), [this](Dataset &ds) {
        const QString campo = ds.fieldByName(kCampo).asString().trimmed();
        if (campo.isEmpty())
            throw UserError(QStringLiteral("Informe o Nome do Campo (Coluna \"Campo\") Antes de Gravar..."));
        requireName(campo, QStringLiteral("Nome de Campo"));
        requireOptionalName(ds, QStringLiteral("LOOKUP"), QStringLiteral("Nome de Tabela do Lookup"));
        // A name the row already had was checked when it was written.
        const Field &name = ds.fieldByName(kCampo);
        if (ds.state() == DatasetState::Edit && Field::sameValue(name.value(), name.oldValue()))
            return;
        // Compares names without letter case within the same table, so "Total" collides with an
        // existing "TOTAL".
        QString sql = QStringLiteral("SELECT count(*) FROM CAMPOS WHERE TABELA = :T AND UPPER(CAMPO) = UPPER(:C)");
        SqlParams params{{QStringLiteral("T"), ds.fieldByName(kTabela).value()}, {QStringLiteral("C"), campo}};
        const QVariant oldOrder = ds.fieldByName(kOrdem).oldValue();
        // When editing, the row's own stored ORDEM is left out, so a renamed row does not match
        // itself. A new row has no old ORDEM to exclude.
        if (ds.state() == DatasetState::Edit && !oldOrder.isNull()) {
            sql += QStringLiteral(" AND ORDEM <> :O");
            params.set(QStringLiteral("O"), oldOrder);
        }
        if (mDictionary.selectValue(sql, params).toLongLong() > 0) {
            throw UserError(QStringLiteral("O Campo %1 Já Existe na Tabela %2...")
                                .arg(campo, ds.fieldByName(kTabela).asString()));
        }
    });
    writes.attach(*mDetails, mTables.get(), [](Dataset &ds) {
        requireOptionalName(ds, QStringLiteral("DETAIL"), QStringLiteral("Nome de Tabela Detail"));
    });
    for (Dataset *ds : {mDependents.get(), mRoutines.get(), mTotals.get(), mApportionments.get(), mUpdates.get(),
                        mIntegrations.get()})
        writes.attach(*ds, mTables.get());
    // All three origin-style lists share one check. It fills TABELA from the current table row and
    // the parent order from the current parent row before the write.
    for (const auto &[ds, parent, parentColumn] :
         {std::tuple{mTotalOrigins.get(), mTotals.get(), QStringLiteral("ORDEM_TOTALIZACAO")},
          std::tuple{mApportionmentOrigins.get(), mApportionments.get(), QStringLiteral("ORDEM_RATEIO")},
          std::tuple{mUpdateFields.get(), mUpdates.get(), QStringLiteral("ORDEM_ATUALIZACAO")}}) {
        writes.attach(*ds, mTables.get(), [this, column = parentColumn, parentSet = parent](Dataset &row) {
            if (row.fieldByName(kTabela).isNull())
                row.fieldByName(kTabela).setValue(mTables->fieldByName(kTabela).value());
            Field &parentOrder = row.fieldByName(column);
            // Only a saved parent row lends its ORDEM: a parent still being inserted or edited may
            // not keep that number, so the item is refused instead.
            if (parentOrder.isNull() && parentSet->isActive() && !parentSet->isEmpty() && !parentSet->isEditing())
                parentOrder.setValue(parentSet->fieldByName(kOrdem).value());
            if (parentOrder.isNull())
                throw UserError(QStringLiteral("Grave o Registro Principal Antes de Informar os Seus Itens..."));
        });
    }
    writes.attach(*mNamedSql);
}

TableDesigner::~TableDesigner() = default;

// Stores the dataset in its member slot and returns it, so the constructor can set rules on it
// straight away.
Dataset &TableDesigner::add(std::unique_ptr<Dataset> &slot, const QString &table, const QString &columns,
                            const QStringList &key, const QHash<QString, QVariant> &defaults)
{
    slot = DesignerWrites::dataset(mDictionary, table, columns, key, defaults);
    return *slot;
}

// The two origin lists and INSTRUCOES_SQL are left out: the origins follow their parent lists, and
// the named SQL texts stand on their own. Callers that must reach them, such as open() and save(),
// handle them separately.
QList<Dataset *> TableDesigner::satellites() const
{
    return {mFields.get(),  mDetails.get(),        mDependents.get(),           mRoutines.get(),
            mTotals.get(),  mApportionments.get(), mUpdates.get(),              mUpdateFields.get(),
            mIntegrations.get()};
}

// The table list opens first, so the satellites that follow it as their master find it active. The
// origin lists open after the parents they follow.
void TableDesigner::open()
{
    mTables->open();
    for (Dataset *ds : satellites())
        ds->open();
    mTotalOrigins->open();
    mApportionmentOrigins->open();
    mNamedSql->open();
}

QString TableDesigner::typeMessage()
{
    return QStringLiteral("Tipo de Campo Inválido, Utilize: (N)=Número, (A)=Alfanumérico, (D)=Data, (L)=Lógico, "
                          "(T)=Texto, (+)=Auto-Incrementável, (H)Data e Hora, (M)Memo, (R)Rowversion");
}

QString TableDesigner::requiredMessage()
{
    return QStringLiteral("Opção Inválida, Informe (S)=Para Requerido e (N)=Para Não Requerido");
}

QString TableDesigner::editableMessage()
{
    return QStringLiteral("Opção Inválida, Informe (S)=Para Editável e (N)=Para Não Editável");
}

// Looks up the first other field with the typed name, ordered by TABELA and then ORDEM. It copies
// each non-empty attribute of that field through the row's own setters, so TIPO, REQUERIDO and
// TAMANHO pass their validators and TAMANHO also resets LARGURA.
void TableDesigner::inheritAttributes(Field &campo)
{
    const QString name = campo.asString().trimmed();
    if (name.isEmpty())
        return;
    Dataset &ds = campo.dataset();
    static const QStringList copied = {QStringLiteral("TITULO"),     QStringLiteral("TIPO"),    QStringLiteral("TAMANHO"),
                                       QStringLiteral("DECIMAL"),    QStringLiteral("LOOKUP"),  QStringLiteral("FORMATACAO"),
                                       QStringLiteral("MINIMO"),     QStringLiteral("MAXIMO"),  QStringLiteral("PADRAO"),
                                       QStringLiteral("REQUERIDO")};
    // CAMPO itself is not in the copied list, so copying never sets the name again or runs this
    // lookup a second time.
    QString sql = QStringLiteral("SELECT %1 FROM CAMPOS WHERE CAMPO = :C").arg(copied.join(QStringLiteral(", ")));
    SqlParams params{{QStringLiteral("C"), name}};
    // The row being edited is no source of its own attributes.
    const QVariant oldOrder = ds.fieldByName(kOrdem).oldValue();
    if (ds.state() == DatasetState::Edit && !oldOrder.isNull()) {
        sql += QStringLiteral(" AND NOT (TABELA = :T AND ORDEM = :O)");
        // Uses the stored TABELA and ORDEM, because either may already be changed in the edit
        // buffer.
        params.set(QStringLiteral("T"), ds.fieldByName(kTabela).oldValue());
        params.set(QStringLiteral("O"), oldOrder);
    }
    // Only the first match by TABELA, ORDEM is read; the dialect supplies the row-limit syntax.
    sql += QStringLiteral(" ORDER BY TABELA, ORDEM") + mDictionary.dialect().limit(1);
    const RowSet rows = mDictionary.select(sql, params);
    if (rows.rowCount() == 0)
        return;
    // Columns are read by position, so the order of `copied` must match the SELECT list built from
    // it.
    for (int i = 0; i < copied.size(); ++i) {
        const QVariant value = rows.value(0, i);
        if (isEmptyValue(value))
            continue;
        // Each attribute is set on its own, so one refused value does not stop the rest from being
        // copied.
        try {
            ds.fieldByName(copied.at(i)).setValue(value);
        } catch (const UserError &) {
            // A stored value the rules refuse is left out; the typed name stays.
        }
    }
}

// --- the list ---------------------------------------------------------------

void TableDesigner::search(const QString &text)
{
    ObjectFinder::search(*mTables, kTabela, text);
}

void TableDesigner::searchNamedSql(const QString &text)
{
    ObjectFinder::search(*mNamedSql, QStringLiteral("SQL"), text);
}

// The names are bound as an IN list. checkBrowseMode first settles any pending edit of the table
// row before the filter reloads the list.
void TableDesigner::restrictTo(const QStringList &tables)
{
    QVariantList names;
    for (const QString &t : tables)
        names << t;
    mTables->checkBrowseMode();
    mTables->setFilter(Filter().where(kTabela, Filter::Op::In, names));
}

QStringList TableDesigner::listedTables()
{
    QStringList out;
    if (!mTables->isActive())
        return out;
    // Loads every page of the list in both directions, so the result covers all listed rows and
    // not only those already fetched.
    while (mTables->fetchEarlier() > 0) {
    }
    while (mTables->fetchMore() > 0) {
    }
    const int column = mTables->fieldByName(kTabela).index();
    for (int row = 0; row < mTables->rowCount(); ++row) {
        const QString name = mTables->valueAt(row, column).toString();
        // Skips blank names and the row still being inserted, so only tables that are stored are
        // listed.
        if (!name.isEmpty() && !(mTables->state() == DatasetState::Insert && row == mTables->currentRow()))
            out << name;
    }
    return out;
}

QString TableDesigner::currentTable() const
{
    // Returns empty when no row is current. A row being inserted into an empty list still counts,
    // so its typed name is returned.
    if (!mTables->isActive() || (mTables->isEmpty() && !mTables->isEditing()))
        return {};
    return mTables->fieldByName(kTabela).asString();
}

// The stored table is found without regard to letter case, and the list is then filtered on its
// stored spelling. Typing "clientes" therefore opens "CLIENTES".
bool TableDesigner::openTable(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return false;
    const QVariant stored = mDictionary.selectValue(
        QStringLiteral("SELECT TABELA FROM TABELAS WHERE UPPER(TABELA) = UPPER(:T)"), {{QStringLiteral("T"), name}});
    if (!stored.isNull()) {
        // A pending new row is dropped before the stored table is shown.
        if (mTables->state() == DatasetState::Insert)
            mTables->cancel();
        mTables->setFilter(Filter::equals(kTabela, stored));
        mTables->refresh();
        return true;
    }
    if (mTables->state() == DatasetState::Edit)
        mTables->checkBrowseMode();
    // If a new row is already open it is reused and only its name changes, so leaving the edit
    // twice does not append two rows.
    if (mTables->state() != DatasetState::Insert) {
        mTables->setFilter(Filter::equals(kTabela, name));
        mTables->append();
    }
    mTables->fieldByName(kTabela).setValue(name);
    return false;
}

void TableDesigner::newTable()
{
    mTables->checkBrowseMode();
    mTables->append();
}

void TableDesigner::save()
{
    Dataset &f = *mFields;
    if (f.isEditing()) {
        // A new field row that has no name and was never changed is dropped. Any other pending
        // field row is posted, and its write checks can throw and stop the save.
        if (f.fieldByName(kCampo).asString().trimmed().isEmpty() && f.state() == DatasetState::Insert
            && !f.isModified())
            f.cancel();
        else
            f.post();
    }
    // Pending satellite and origin rows are posted before the table row, so the table's stamp
    // covers them.
    for (Dataset *ds : satellites())
        ds->checkBrowseMode();
    mTotalOrigins->checkBrowseMode();
    mApportionmentOrigins->checkBrowseMode();

    mWrites->saveObject(*mTables);
}

void TableDesigner::dropPendingEdits()
{
    for (Dataset *ds : {mTotalOrigins.get(), mApportionmentOrigins.get()})
        ds->cancel();
    for (Dataset *ds : satellites())
        ds->cancel();
}

// Removes the current table's dictionary rows from every list in one Savepoint. It cancels pending
// edits first, so no edit buffer is written back afterwards.
void TableDesigner::deleteTable()
{
    const QString table = currentTable();
    if (table.isEmpty())
        return;
    dropPendingEdits();
    // Decided before cancel(), which ends the Insert state. A table that was never stored leaves
    // no list row to reload afterwards.
    const bool stored = mTables->state() != DatasetState::Insert;
    mTables->cancel();

    // Every satellite goes with the table: rows left behind would come back
    // with any later table of the same name, and the integration engine
    // would run orphan integrations.
    const QList<Dataset *> order = {mDetails.get(),       mTotalOrigins.get(), mTotals.get(),
                                    mRoutines.get(),      mFields.get(),       mDependents.get(),
                                    mApportionmentOrigins.get(), mApportionments.get(), mUpdateFields.get(),
                                    mUpdates.get(),       mIntegrations.get(), mTables.get()};
    // Origin rows go before their parent lists and the table row goes last. Each deletion is
    // logged through DesignerWrites.
    Savepoint together(mDictionary);
    const SqlParams params{{QStringLiteral("T"), table}};
    for (Dataset *ds : order)
        mWrites->deleteLogged(*ds, QStringLiteral("TABELA = :T"), params);
    together.commit();
    mWrites->setChanged(*mTables, false);
    if (stored)
        mTables->refresh();
}

// Does nothing for a table not yet stored. It saves first, so the numbers it reads are the ones
// the dictionary holds.
void TableDesigner::renumberFields()
{
    const QString table = currentTable();
    if (table.isEmpty() || mTables->state() == DatasetState::Insert)
        return;
    save();
    const RowSet rows = mDictionary.select(
        QStringLiteral("SELECT ORDEM, CAMPO FROM CAMPOS WHERE TABELA = :T ORDER BY ORDEM"), {{QStringLiteral("T"), table}});
    const QString update = QStringLiteral("UPDATE CAMPOS SET ORDEM = :NOVA WHERE TABELA = :T AND ORDEM = :ATUAL");
    const qsizetype n = rows.rowCount();
    Field &order = mFields->fieldByName(kOrdem);
    {
        Savepoint together(mDictionary);
        // First clear of every final number, from the last field back, so
        // that (TABELA, ORDEM) stays unique at every statement.
        for (qsizetype i = n - 1; i >= 0; --i) {
            // Each field is first parked at a high number, counting down from 99999. With fields
            // at 5 and 99998, the last moves to 99999 and then the first to 99998; the forward
            // order would move 5 onto the 99998 still in use.
            mDictionary.execute(update, {{QStringLiteral("NOVA"), 99999 - (n - 1 - i)},
                                         {QStringLiteral("T"), table},
                                         {QStringLiteral("ATUAL"), rows.value(i, 0)}});
        }
        for (qsizetype i = 0; i < n; ++i) {
            // The second pass sends each parked number to its final place: with n = 3, 99997
            // becomes 10, 99998 becomes 20 and 99999 becomes 30, keeping the original order.
            const qint64 final = (i + 1) * 10;
            mDictionary.execute(update, {{QStringLiteral("NOVA"), final},
                                         {QStringLiteral("T"), table},
                                         {QStringLiteral("ATUAL"), 99999 - (n - 1 - i)}});
            // Both values pass through the field's normalization, so the audit row records ORDEM
            // in the same form the dataset uses.
            const QVariant before = order.normalized(rows.value(i, 0));
            DictionaryChange change{QStringLiteral("CAMPOS"),
                                    table + QLatin1Char('.') + rows.value(i, 1).toString(),
                                    DictionaryChange::Operation::Edit,
                                    {{kOrdem, before, order.normalized(final)}}};
            DictionaryAudit::LogDictionaryChanges(mDictionary, mLogin, change);
        }
        together.commit();
    }
    // The renumbering counts as a change, so the next save stamps the table row.
    mWrites->setChanged(*mTables, true);
    mFields->refresh();
}

// Saves pending edits, then copies in one Savepoint. A blank origin or no current table does
// nothing.
void TableDesigner::copyStructure(const QString &origin)
{
    const QString target = currentTable();
    if (target.isEmpty() || origin.trimmed().isEmpty())
        return;
    save();
    const SqlParams params{{QStringLiteral("ORIGEM"), origin.trimmed()}, {QStringLiteral("DESTINO"), target}};
    Savepoint together(mDictionary);
    // Finds the first origin field whose ORDEM or name (ignoring case) the target already has. One
    // such clash refuses the whole copy before any row is inserted.
    const RowSet conflict = mDictionary.select(
        QStringLiteral("SELECT O.CAMPO, O.ORDEM FROM CAMPOS O WHERE O.TABELA = :ORIGEM AND EXISTS (SELECT 1 FROM "
                       "CAMPOS D WHERE D.TABELA = :DESTINO AND (D.ORDEM = O.ORDEM OR UPPER(D.CAMPO) = "
                       "UPPER(O.CAMPO))) ORDER BY O.ORDEM")
            + mDictionary.dialect().limit(1),
        params);
    if (conflict.rowCount() > 0) {
        throw UserError(QStringLiteral("A Tabela %1 Já Tem o Campo %2 ou a Sua Ordem: Nenhum Campo Foi Copiado...")
                            .arg(target, conflict.value(0, 0).toString()));
    }
    // Only these columns are copied into the new rows; the other CAMPOS columns are not copied
    // from the origin.
    static const QString copied = QStringLiteral(
        "ORDEM, CAMPO, TITULO, TIPO, TAMANHO, DECIMAL, LOOKUP, FORMATACAO, MINIMO, MAXIMO, PADRAO, REQUERIDO, "
        "LARGURA, EDITAVEL, SQL_CALCULO, SQL_VALIDACAO, DADOS_TABELA, DADOS_CAMPO, DADOS_CHAVE");
    mDictionary.execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, %1) SELECT :DESTINO, %1 FROM CAMPOS "
                                       "WHERE TABELA = :ORIGEM")
                            .arg(copied),
                        params);
    together.commit();
    mWrites->setChanged(*mTables, true);
    mFields->refresh();
}

// --- field conveniences -----------------------------------------------------

bool TableDesigner::editField()
{
    // False only when the list has no row and none is being edited; otherwise the current row is
    // put in edit.
    Dataset &f = *mFields;
    if (f.isEmpty() && !f.isEditing())
        return false;
    f.edit();
    return true;
}

void TableDesigner::clearFieldColumn(const QString &column)
{
    if (!editField())
        return;
    mFields->fieldByName(column).clear();
    mFields->post();
    mFields->refresh();
}

// Fills DADOS_CAMPO with the field's own name. It fills DADOS_TABELA with the table used last
// time, if there is one, and otherwise remembers the table this row already names.
void TableDesigner::autoReadData()
{
    if (!editField())
        return;
    Dataset &f = *mFields;
    if (!mLastReadDataTable.isEmpty())
        f.fieldByName(QStringLiteral("DADOS_TABELA")).setValue(mLastReadDataTable);
    f.fieldByName(QStringLiteral("DADOS_CAMPO")).setValue(f.fieldByName(kCampo).value());
    const QString table = f.fieldByName(QStringLiteral("DADOS_TABELA")).asString();
    if (!table.isEmpty())
        mLastReadDataTable = table;
}

void TableDesigner::clearReadData()
{
    if (!editField())
        return;
    mFields->fieldByName(QStringLiteral("DADOS_CAMPO")).clear();
    mFields->fieldByName(QStringLiteral("DADOS_TABELA")).clear();
}

void TableDesigner::clearLookupType()
{
    if (editField())
        mFields->fieldByName(QStringLiteral("TIPO_LOOKUP")).clear();
}

// --- choosers ---------------------------------------------------------------

QStringList TableDesigner::fieldNamesOf(const QString &table)
{
    QStringList out;
    if (table.trimmed().isEmpty())
        return out;
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT CAMPO FROM CAMPOS WHERE TABELA = :T ORDER BY CAMPO"),
                                           {{QStringLiteral("T"), table.trimmed()}});
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}

namespace {

// Returns the first two columns of each row as text. Missing values become empty strings.
QList<QStringList> textRows(Connection &c, const QString &sql)
{
    QList<QStringList> out;
    const RowSet rows = c.select(sql);
    for (const QVariantList &r : rows.rows())
        out << QStringList{r.value(0).toString(), r.value(1).toString()};
    return out;
}

// The code column is converted with toInt, so a value that is not a number becomes 0.
QList<std::pair<int, QString>> codeRows(Connection &c, const QString &sql)
{
    QList<std::pair<int, QString>> out;
    for (const QStringList &r : textRows(c, sql))
        out.append({r.at(0).toInt(), r.at(1)});
    return out;
}

} // namespace

QList<QStringList> TableDesigner::tableChoices()
{
    return textRows(mDictionary, QStringLiteral("SELECT TABELA, DESCRICAO FROM TABELAS ORDER BY TABELA"));
}

QList<std::pair<int, QString>> TableDesigner::lookupTypes()
{
    return codeRows(mDictionary, QStringLiteral("SELECT TIPO_LOOKUP, DESCRICAO FROM TIPOS_LOOKUP ORDER BY TIPO_LOOKUP"));
}

QList<std::pair<int, QString>> TableDesigner::integrationTypes()
{
    return codeRows(mDictionary,
                    QStringLiteral("SELECT TIPO, DESCRICAO FROM TIPOS_INTEGRACOES ORDER BY DESCRICAO, TIPO"));
}

QList<QStringList> TableDesigner::namedSqlChoices()
{
    return textRows(mDictionary, QStringLiteral("SELECT SQL, DESCRICAO FROM INSTRUCOES_SQL ORDER BY SQL"));
}

// Reads the pending-changes mark kept by DesignerWrites; scrolling the table list and
// deleteTable() clear it, while renumberFields() and copyStructure() set it.
bool TableDesigner::hasUnsavedChanges() const
{
    return mWrites->hasChanges(*mTables);
}
