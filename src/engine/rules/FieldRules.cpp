/*
 * Runs a form window's dictionary rules on a field whose value is about to be stored, step by step
 * in the order validate calls them. Each step reads its rule list from the FormModel and runs that
 * rule's SQL through DictionarySql via run, which wraps the call in a savepoint when a transaction
 * is open. Results are written back into fields of the same dataset, and those writes can re-enter
 * validate for the written field. mStack and mCalculated are shared by these nested calls: the
 * first keeps a field from validating inside itself, the second keeps a calculation chain from
 * assigning a field twice. Questions, messages, dialogs and new windows all go through the
 * optional FieldRuleHost.
 */
#include "engine/rules/FieldRules.h"

#include "common/log/LikePattern.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/ProductEan.h"
#include "common/db/SqlText.h"
#include "engine/form/FormModel.h"
#include "engine/form/UserPrompts.h"
#include "engine/rules/BankSlipLine.h"
#include "engine/events/DatasetRecord.h"
#include "engine/rules/FederalTaxId.h"
#include "engine/rules/FieldRuleHost.h"
#include "engine/rules/PackagingList.h"
#include "engine/rules/ProductSearchText.h"
#include "engine/rules/SalePrices.h"

// These are the texts of the refusals and notices raised below; routines appends the trimmed,
// upper-cased field name to kRoutineFailed.
const QString FieldRules::kAwaitingApproval = QStringLiteral("Registro Aguardando Aprovação no Workflow");
const QString FieldRules::kRejected = QStringLiteral("Registro Reprovado no Workflow");
const QString FieldRules::kRoutineFailed = QStringLiteral("Erro Durante a Execução da SQL - Rotinas Definida no Campo ");
const QString FieldRules::kSlipNotFound = QStringLiteral("Título Não Encontrado...");
const QString FieldRules::kInvalidTaxId = QStringLiteral("Inscrição Federal Inválida...");
const QString FieldRules::kTaxIdRefused = QStringLiteral("Informe a Inscrição Federal Correta");
const QString FieldRules::kAccessDenied = QStringLiteral("Acesso Negado...");

namespace {

QString upper(const QString &name)
{
    // Dictionary and dataset names are compared trimmed and upper-cased, so ' cliente' and
    // 'CLIENTE' name the same field.
    return name.trimmed().toUpper();
}

// A rule of `table`.`field` is the field's when both names match the
// field's updating table and its name.
bool isRuleOf(const QString &table, const QString &fieldName, const Field &field)
{
    return upper(table) == upper(field.dataset().table()) && upper(fieldName) == upper(field.name());
}

bool sameFieldName(const QString &a, const QString &b)
{
    // This is the same match as comparing upper() results, done case-insensitively without
    // building copies.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The field a rule may write: it exists, is stored and can be changed.
Field *writable(Dataset &ds, const QString &name)
{
    Field *f = ds.findField(name);
    // Calculated and read-only fields count as absent, so a rule result that names them is dropped
    // rather than written.
    return f && !f->isCalculated() && !f->isReadOnly() ? f : nullptr;
}

void setIfPresent(Dataset &ds, const QString &name, const QVariant &value)
{
    // Used for optional targets: a form without the field, or with it read-only or calculated,
    // simply does not get the value.
    if (Field *f = writable(ds, name))
        f->setValue(value);
}

QVariant decimalValue(const Decimal &d)
{
    // The Decimal type is kept inside the QVariant instead of being converted, so
    // Decimal::fromVariant and literalText can read it back.
    return QVariant::fromValue(d);
}

// Pops the field and, when the outermost validation returns, forgets the chain.
class StackEntry
{
public:
    StackEntry(QList<const Field *> &stack, QSet<const Field *> &calculated, const Field *field)
        : mStack(stack), mCalculated(calculated)
    {
        // The pop in the destructor also runs when a rule throws, so a refused value never leaves
        // its field on the stack.
        mStack.append(field);
    }
    ~StackEntry()
    {
        mStack.removeLast();
        // Only the outermost validation empties mCalculated, so one calculation chain spans every
        // nested validate that a single change sets off.
        if (mStack.isEmpty())
            mCalculated.clear();
    }
    StackEntry(const StackEntry &) = delete;
    StackEntry &operator=(const StackEntry &) = delete;

private:
    QList<const Field *> &mStack;
    QSet<const Field *> &mCalculated;
};

} // namespace

FieldRules::FieldRules(FormModel &model, DictionarySql::Context sql, Options options, FieldRuleHost *host)
    : mModel(model), mSql(withRetryQuestion(std::move(sql), this)), mOptions(std::move(options)), mHost(host)
{
}

DictionarySql::Context FieldRules::withRetryQuestion(DictionarySql::Context sql, FieldRules *rules)
{
    // While the central server cannot be reached the window's user decides
    // whether to try again.
    if (!sql.askRetry)
        sql.askRetry = [rules](const QString &question) { return rules->mHost && rules->mHost->prompts().confirm(question); };
    return sql;
}

FieldRules::~FieldRules() = default;

DictionarySql::Result FieldRules::run(const DictionarySql::Request &request)
{
    // A rule that fails must not cost the window's open transaction what it
    // holds: the failure is the rule's alone.
    Connection &c = *mSql.context().connection;
    if (!c.inTransaction())
        return mSql.run(request);
    // commit is reached only when mSql.run returns, so a throwing rule leaves the savepoint
    // uncommitted. Outside a transaction the statement runs with no savepoint.
    Savepoint savepoint(c);
    DictionarySql::Result result = mSql.run(request);
    savepoint.commit();
    return result;
}

void FieldRules::giveUpOnCentralServer(bool closeWindow)
{
    if (mHost)
        mHost->giveUpOnCentralServer(closeWindow);
}

void FieldRules::inform(const QString &text)
{
    if (mHost)
        mHost->prompts().inform(text);
}

void FieldRules::validate(Field &field)
{
    // A window whose RulesActive switch is off skips every step, the tax id check included.
    if (mOptions.switches && !mOptions.switches->rules)
        return;
    // This returns at once when the field is already being validated, e.g. a routine copying into
    // the field it runs for. It also returns, with no error, once 32 fields are nested.
    if (mStack.contains(&field) || mStack.size() >= kMaxDepth)
        return;
    StackEntry entry(mStack, mCalculated, &field);
    workflowLock(field);
    productSearch(field);
    // The tax id check is chosen by field name alone: any of these six names, on any table.
    static const QStringList kTaxIdFields = {QStringLiteral("INSCRICAO_FEDERAL"), QStringLiteral("CGC_CPF"),
                                             QStringLiteral("CGC"), QStringLiteral("CPF"), QStringLiteral("CNPJ"),
                                             QStringLiteral("CIC")};
    if (kTaxIdFields.contains(upper(field.name())))
        validateFederalTaxId(field.asString(), mHost);
    readData(field);
    validations(field);
    calculations(field);
    routines(field);
    bankSlip(field);
    ean(field);
}

void FieldRules::validateFederalTaxId(const QString &text, FieldRuleHost *host)
{
    // A valid number returns silently. With no host the question cannot be asked, so an invalid
    // number is then always refused.
    if (FederalTaxId::isValid(text))
        return;
    if (host && host->prompts().ask(kInvalidTaxId) == UserPrompts::Answer::Yes)
        return;
    throw UserError(kTaxIdRefused);
}

// --- 1. workflow lock -------------------------------------------------------

bool FieldRules::workflowTableExists()
{
    // An installation without workflow events has nothing to lock.
    if (!mHasWorkflow) {
        // mHasWorkflow caches the answer for the life of this object, so the catalog is asked at
        // most once. Both WORKFLOW and WORKFLOW_TABELAS must exist.
        Connection &c = *mSql.context().connection;
        mHasWorkflow = c.tableExists(c.params().database, QStringLiteral("WORKFLOW")) &&
                       c.tableExists(c.params().database, QStringLiteral("WORKFLOW_TABELAS"));
    }
    return *mHasWorkflow;
}

void FieldRules::workflowLock(Field &field)
{
    const TLookup *lookup = mModel.lookupOfField(field);
    // Only lookup fields holding a non-null, non-text value are checked; text lookups and cleared
    // values pass.
    if (!lookup || field.isText() || field.isNull() || !workflowTableExists())
        return;
    // The lookup table and key are joined into the text as %1 and %2. The field's value and the
    // upper-cased table name are bound.
    const QString &table = lookup->lookupTable;
    const QString &key = lookup->keyField;
    // The newest approval event of each origin whose integration posts the
    // lookup table, kept when the chosen row of that table was made by it.
    const QString sql =
        QStringLiteral(
            "SELECT W.STATUS FROM WORKFLOW W "
            "WHERE W.STATUS IN ('P', 'R') AND W.TIPO = 'A' AND W.REG_MASTER_ORIGEM = :VALOR "
            "AND EXISTS (SELECT 1 FROM WORKFLOW_TABELAS T WHERE T.WORKFLOW = W.WORKFLOW AND UPPER(T.TABELA) = :TABELA) "
            "AND W.WORKFLOW = (SELECT MAX(M.WORKFLOW) FROM WORKFLOW M "
            "WHERE M.STATUS IN ('P', 'R') AND M.TIPO = 'A' AND M.REG_MASTER_ORIGEM = W.REG_MASTER_ORIGEM "
            "AND M.TAB_MASTER_ORIGEM = W.TAB_MASTER_ORIGEM AND M.FORMULARIO_ORIGEM = W.FORMULARIO_ORIGEM "
            "AND EXISTS (SELECT 1 FROM WORKFLOW_TABELAS T2 WHERE T2.WORKFLOW = M.WORKFLOW AND UPPER(T2.TABELA) = :TABELA)) "
            "AND EXISTS (SELECT 1 FROM %1 L WHERE L.%2 = :VALOR "
            "AND COALESCE(L.REG_MASTER_ORIGEM, L.%2) = W.REG_MASTER_ORIGEM "
            "AND L.TAB_MASTER_ORIGEM = W.TAB_MASTER_ORIGEM AND L.FORMULARIO_ORIGEM = W.FORMULARIO_ORIGEM) "
            "ORDER BY W.WORKFLOW DESC")
            .arg(table, key);
    const RowSet rows = mSql.context().connection->selectGuarded(
        sql, {{QStringLiteral("VALOR"), field.value()}, {QStringLiteral("TABELA"), table.toUpper()}});
    if (rows.isEmpty())
        return;
    // Only the first row counts, which the ORDER BY makes the highest WORKFLOW number. The query
    // admits only 'P' and 'R', so any row found ends in one of the two refusals.
    const QString status = rows.firstValue().toString();
    if (status == QLatin1String("P"))
        throw UserError(kAwaitingApproval);
    if (status == QLatin1String("R"))
        throw UserError(kRejected);
}

// --- 2. product search ------------------------------------------------------

void FieldRules::productSearch(Field &field)
{
    Dataset &ds = field.dataset();
    // This step runs only on a BUSCA_PRODUTO field, in a dataset that also has PRODUTO and
    // QUANTIDADE, and not when the field was cleared.
    if (upper(field.name()) != QLatin1String("BUSCA_PRODUTO") || !ds.findField(QStringLiteral("PRODUTO")) ||
        !ds.findField(QStringLiteral("QUANTIDADE")) || field.isNull())
        return;
    Connection &c = *mSql.context().connection;
    // ProductSearchText splits what was typed into a search text and a quantity. When the search
    // text differs from the input, the field is rewritten to it; this does not re-run the field's
    // rules, because the field is on mStack.
    const ProductSearchText typed = ProductSearchText::parse(field.asString().trimmed());
    if (typed.text != field.asString().trimmed())
        field.setValue(typed.text);
    const SqlParams byText{{QStringLiteral("TEXTO"), typed.text}};

    QVariant product;
    bool byCode = false;
    // The lookups run in order: exact product code compared as text, then EAN, then description.
    // The first one with rows wins, and only a match by code sets QUANTIDADE before the package
    // question.
    RowSet rows = c.selectGuarded(QStringLiteral("SELECT PRODUTO FROM PRODUTOS WHERE CAST(PRODUTO AS VARCHAR(60)) = :TEXTO"),
                           byText);
    if (!rows.isEmpty()) {
        product = rows.firstValue();
        byCode = true;
    } else if (rows = c.selectGuarded(QStringLiteral("SELECT P.PRODUTO FROM PRODUTOS P JOIN PRODUTOS_EAN E "
                                              "ON E.PRODUTO = P.PRODUTO WHERE E.EAN = :TEXTO"),
                               byText);
               !rows.isEmpty()) {
        product = rows.firstValue();
    } else {
        // LIMIT 2 is enough to tell one match from several. A single description match is taken;
        // none or two opens the search dialog. The pattern uses '\' as its escape, matching the
        // ESCAPE clause.
        rows = c.selectGuarded(QStringLiteral("SELECT PRODUTO FROM PRODUTOS WHERE UPPER(DESCRICAO) LIKE UPPER(:PADRAO) "
                                       "ESCAPE '\\' ORDER BY PRODUTO LIMIT 2"),
                        {{QStringLiteral("PADRAO"), LikePattern::containsLiteral(typed.text)}});
        if (rows.rowCount() == 1) {
            product = rows.firstValue();
        } else if (mHost) {
            // The dialog's own failures leave the line without a product.
            try {
                product = mHost->searchProduct(typed.text);
            } catch (const std::exception &) {
            }
        }
    }
    // With no product from any lookup, or NULL from the dialog, the line keeps everything but the
    // rewritten search text.
    if (product.isNull())
        return;
    // Asked before anything changes, so that a package not chosen refuses
    // the whole value.
    const std::optional<PackagingChoice> package = packagingChoice(product);
    // PRODUTO is assigned like any other field, so its own rules run before the price fields below
    // are set.
    ds.fieldByName(QStringLiteral("PRODUTO")).setValue(product);
    if (byCode)
        ds.fieldByName(QStringLiteral("QUANTIDADE")).setValue(decimalValue(typed.quantity));

    // A chosen package supplies quantity, unit and unit price, so SalePrices is not read and
    // QUANTIDADE keeps only what a match by code set.
    if (package) {
        copyPackaging(ds, *package);
        return;
    }
    // Without a package, the discount is computed for typed.quantity, the same quantity written
    // into QUANTIDADE.
    const SalePrices prices = SalePrices::read(c, product);
    ds.fieldByName(QStringLiteral("QUANTIDADE")).setValue(decimalValue(typed.quantity));
    setIfPresent(ds, QStringLiteral("VALOR_UNITARIO"), decimalValue(prices.unitPrice()));
    setIfPresent(ds, QStringLiteral("TOTAL_DESCONTO"), decimalValue(prices.totalDiscount(typed.quantity)));
}

// --- 4. read data -----------------------------------------------------------

void FieldRules::readData(Field &field)
{
    Dataset &ds = field.dataset();
    const QString table = upper(ds.table());
    const QString name = upper(field.name());
    // Every read-data entry keyed on this table and field runs its select bound to the current
    // record only, with no prelude added.
    for (const TLer_Dados &entry : mModel.readData()) {
        if (!isRuleOf(entry.tabela, entry.chave, field))
            continue;
        const DatasetRecord current(ds);
        DictionarySql::Request request;
        request.text = entry.select;
        request.prelude = DictionarySql::Prelude::None;
        request.binding = DictionarySql::Binding::Record;
        request.current = &current;
        request.trace = DictionarySql::Trace{table, name, QStringLiteral("LER_DADOS")};
        const RowSet rows = run(request).rows;
        // Columns are matched to fields by name, and only the first row is read. A column with no
        // writable field of that name is skipped.
        for (int i = 0; i < rows.columns().size(); ++i) {
            if (Field *target = writable(ds, rows.columns().at(i)))
                target->setValue(rows.value(0, i));
        }
    }
}

// --- 5. validations ---------------------------------------------------------

void FieldRules::validations(Field &field)
{
    Dataset &ds = field.dataset();
    const QString table = upper(ds.table());
    const QString name = upper(field.name());
    const DatasetRecord master(mModel.masterDataSet());
    const DatasetRecord current(ds);
    // Each matching validation gets both the master and the current record bound. A message in its
    // rows is only shown. The value is refused only by a cancelled central-server call or by an
    // exception out of run.
    for (const TValidacao &entry : mModel.validations()) {
        if (!isRuleOf(entry.tabela, entry.campo, field))
            continue;
        DictionarySql::Request request;
        request.text = entry.sql;
        request.master = &master;
        request.current = &current;
        request.trace = DictionarySql::Trace{table, name, QStringLiteral("VALIDACAO")};
        const DictionarySql::Result result = run(request);
        if (result.cancelled) {
            giveUpOnCentralServer(false);
            throw UserError(DictionarySql::kTryLater);
        }
        if (const std::optional<QString> warning = DictionarySql::readMessage(result.rows))
            inform(*warning);
    }
}

// --- 6. calculations --------------------------------------------------------

void FieldRules::calculations(Field &field)
{
    Dataset &ds = field.dataset();
    const QString table = upper(ds.table());
    const QString name = upper(field.name());
    bool applying = false;
    for (const TCalculos &entry : mModel.calculations()) {
        // A calculation is matched by table and by this field's name appearing among its
        // parameters, not by its target: a change to PRECO runs every calculation of the table
        // whose SQL uses :PRECO.
        if (upper(entry.tabela) != table || !SqlText::parameterNames(entry.sql).contains(name))
            continue;
        Field *target = writable(ds, entry.campo);
        // A target is skipped when it cannot be written, when it is the field itself, or when its
        // own calculations already ran in this chain.
        if (!target || target == &field || mCalculated.contains(target))
            continue;
        // The field joins mCalculated before its first assignment, so the target's nested validate
        // cannot calculate it back.
        if (!applying) {
            mCalculated.insert(&field);
            applying = true;
        }
        try {
            const DatasetRecord master(mModel.masterDataSet());
            const DatasetRecord current(ds);
            DictionarySql::Request request;
            request.text = DictionarySql::expressionForm(entry.sql);
            request.master = &master;
            request.current = &current;
            request.trace = DictionarySql::Trace{table, name, QStringLiteral("CALC")};
            const Decimal result = DictionarySql::readNumber(run(request).rows);
            const QVariant old = target->value();
            const std::optional<Decimal> oldNumber = Decimal::fromVariant(old);
            // Values are compared at two decimals: an old 10.004 and a result of 10.00 count as
            // the same and are skipped. When the old value has no Decimal reading, only a zero
            // result counts as the same.
            const bool same = oldNumber ? oldNumber->rounded(2) == result.rounded(2) : result.isZero();
            if (same && !(result.isZero() && old.isNull()))
                continue;
            // An exception from run, from reading the number or from setValue, including a refusal
            // by the target's own rules, is swallowed below, and the loop goes on with the next
            // calculation.
            target->setValue(decimalValue(result));
        } catch (const std::exception &) {
            // A failing calculation changes nothing and tells nothing.
        }
    }
}

// --- 7. routines ------------------------------------------------------------

void FieldRules::openForm(const QString &formCode)
{
    // The grant is checked only when Options.grants is set. A missing row, or any INCLUSAO other
    // than 'S', denies. Without a grants connection the form is opened with no check.
    if (mOptions.grants) {
        const QVariant granted = mOptions.grants->selectValue(
            QStringLiteral("SELECT INCLUSAO FROM USUARIOS_FORMULARIOS WHERE FORMULARIO = :FORMULARIO AND USUARIO = :USUARIO"),
            {{QStringLiteral("FORMULARIO"), formCode.trimmed()}, {QStringLiteral("USUARIO"), mOptions.userId}});
        if (granted.toString() != QLatin1String("S"))
            throw UserError(kAccessDenied);
    }
    if (mHost)
        mHost->openFormForInsert(formCode.trimmed());
}

void FieldRules::routines(Field &field)
{
    Dataset &ds = field.dataset();
    const QString table = upper(ds.table());
    const QString name = upper(field.name());
    for (const TRotinas &entry : mModel.routines()) {
        if (!isRuleOf(entry.tabela, entry.campo, field))
            continue;
        const DatasetRecord master(mModel.masterDataSet());
        const DatasetRecord current(ds);
        DictionarySql::Request request;
        request.text = entry.sql;
        request.prelude = DictionarySql::Prelude::IsolationLine;
        request.master = &master;
        request.current = &current;
        request.trace = DictionarySql::Trace{table, name, QStringLiteral("ROTINA")};
        // Only local routines get the telephony number. They also get the CRM action and entity,
        // when these are positive and the SQL names them as parameters; central-server routines
        // get none of these.
        if (!DictionarySql::runsOnCentralServer(entry.sql)) {
            request.preset.set(QStringLiteral("CTI_TELEFONE"), mHost ? mHost->crmPhone() : QString());
            const QStringList names = SqlText::parameterNames(entry.sql);
            if (mOptions.crmAction > 0 && names.contains(QStringLiteral("ACAO")))
                request.overrides.set(QStringLiteral("ACAO"), mOptions.crmAction);
            if (mOptions.crmEntity > 0 && names.contains(QStringLiteral("ENTIDADE")))
                request.overrides.set(QStringLiteral("ENTIDADE"), mOptions.crmEntity);
        }
        RowSet rows;
        // A DatabaseError is reported with kRoutineFailed and leaves rows empty, so it falls into
        // the empty-result case below. The SilentAbort of a cancelled call, and any other
        // exception, propagates.
        try {
            const DictionarySql::Result result = run(request);
            if (result.cancelled) {
                giveUpOnCentralServer(true);
                throw SilentAbort();
            }
            rows = result.rows;
        } catch (const DatabaseError &) {
            inform(kRoutineFailed + name);
        }
        // With no rows, the routine refuses with its own message when it has one; otherwise it
        // passes.
        if (rows.isEmpty()) {
            if (!entry.mensagem.trimmed().isEmpty())
                throw UserError(entry.mensagem);
            continue;
        }
        // A result naming a form opens that form only for a local routine. Either way, no columns
        // are copied.
        if (const std::optional<QString> form = DictionarySql::formToOpen(rows)) {
            if (!DictionarySql::runsOnCentralServer(entry.sql))
                openForm(*form);
            continue;
        }
        // Otherwise the first row's columns go into the writable fields of the same name. A value
        // one field refuses is skipped, and the other columns still go in.
        for (int i = 0; i < rows.columns().size(); ++i) {
            Field *target = writable(ds, rows.columns().at(i));
            if (!target)
                continue;
            try {
                target->setValue(rows.value(0, i));
            } catch (const UserError &) {
                // A column the field cannot take is left out.
            }
        }
    }
}

// --- 8. bank slip -----------------------------------------------------------

void FieldRules::bankSlip(Field &field)
{
    Dataset &ds = field.dataset();
    // This step runs only on a CODIGO_BARRAS_BOLETO field of a record being inserted.
    if (upper(field.name()) != QLatin1String("CODIGO_BARRAS_BOLETO") || ds.state() != DatasetState::Insert)
        return;
    Dataset &master = mModel.masterDataSet();
    const Field *feeField = master.findField(QStringLiteral("TARIFA_BANCARIA_PADRAO"));
    // The master's TARIFA_BANCARIA_PADRAO gives the fee. A missing, non-numeric, zero or negative
    // value counts as no fee.
    const Decimal defaultFee = feeField ? Decimal::fromVariant(feeField->value()).value_or(Decimal()) : Decimal();
    const Decimal fee = defaultFee.signum() > 0 ? defaultFee : Decimal();
    // Options.today lets a caller fix the date that BankSlipLine::parse is given.
    const QDate today = mOptions.today ? mOptions.today() : QDate::currentDate();
    const std::optional<BankSlipLine> line = BankSlipLine::parse(field.asString(), today);
    // A line that parses but has no due date is refused like one that does not parse.
    if (!line || !line->dueDate)
        throw UserError(kSlipNotFound);
    // Example: a slip of 150.00 with a fee of 2.50 searches for a title of 147.50, sent as 14750
    // to compare with ROUND(T.VALOR * 100), due at any time from the slip's due day's midnight to
    // the next midnight.
    const Decimal amount = line->amount - fee;
    const RowSet rows = mSql.context().connection->selectGuarded(
        QStringLiteral("SELECT T.TITULO_PAGAR, T.VALOR, E.NOME, :BANCO AS BANCO, :NOSSO_NUMERO AS NOSSO_NUMERO "
                       "FROM TITULOS_PAGAR T LEFT JOIN ENTIDADES E ON E.ENTIDADE = T.ENTIDADE "
                       "WHERE T.VENCIMENTO >= :DIA AND T.VENCIMENTO < :DIA_SEGUINTE "
                       "AND ROUND(T.VALOR * 100) = :CENTAVOS"),
        {{QStringLiteral("BANCO"), line->bank},
         {QStringLiteral("NOSSO_NUMERO"), line->ourNumber},
         {QStringLiteral("DIA"), QDateTime(*line->dueDate, QTime(0, 0))},
         {QStringLiteral("DIA_SEGUINTE"), QDateTime(line->dueDate->addDays(1), QTime(0, 0))},
         {QStringLiteral("CENTAVOS"), static_cast<qint64>(amount.rounded(2).mantissa())}});
    if (rows.isEmpty())
        throw UserError(kSlipNotFound);
    // Several titles with the same amount and day leave the record untouched, with no error; only
    // a single match is filled in.
    if (rows.rowCount() > 1)
        return;
    setIfPresent(ds, QStringLiteral("TITULO_PAGAR"), rows.value(0, QStringLiteral("TITULO_PAGAR")));
    setIfPresent(ds, QStringLiteral("LOCAL_COBRANCA"), line->bank);
    setIfPresent(ds, QStringLiteral("NOSSO_NUMERO"), line->ourNumber);
    // TARIFA_BANCARIA takes the master's default as stored, even when it was not positive and so
    // was not deducted.
    if (feeField)
        setIfPresent(ds, QStringLiteral("TARIFA_BANCARIA"), feeField->value());
}

// --- 9. EAN -----------------------------------------------------------------

std::optional<PackagingChoice> FieldRules::packagingChoice(const QVariant &barcode)
{
    // With no host, or fewer than two packages, no question is asked. Otherwise the host's answer,
    // including no choice, is returned as given.
    if (!mHost || PackagingList::count(*mSql.context().connection, barcode) < 2)
        return std::nullopt;
    return mHost->choosePackaging(barcode);
}

void FieldRules::copyPackaging(Dataset &ds, const PackagingChoice &package)
{
    setIfPresent(ds, QStringLiteral("QUANTIDADE_EMBALAGEM"), package.quantity);
    setIfPresent(ds, QStringLiteral("UNIDADE_MEDIDA"), package.unit);
    setIfPresent(ds, QStringLiteral("VALOR_UNITARIO"), package.unitPrice);
}

void FieldRules::ean(Field &field)
{
    Dataset &ds = field.dataset();
    // This step is skipped on the PRODUTOS_EAN table itself and outside an insert.
    if (upper(field.name()) != QLatin1String("EAN") || sameFieldName(ds.table(), QStringLiteral("PRODUTOS_EAN")) ||
        ds.state() != DatasetState::Insert)
        return;
    // The edit text is the bar code looked up; an unknown bar code changes nothing.
    const QString barcode = field.editText();
    const QVariant product = ProductEan::product(*mSql.context().connection, barcode);
    if (product.isNull())
        return;
    // The package is asked before PRODUTO is set, as in productSearch, so a chooser that raises
    // leaves the record unchanged.
    const std::optional<PackagingChoice> package = packagingChoice(barcode);
    setIfPresent(ds, QStringLiteral("PRODUTO"), product);
    if (package)
        copyPackaging(ds, *package);
}
