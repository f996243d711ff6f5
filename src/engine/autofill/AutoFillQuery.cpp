/*
 * Loads a dictionary query by code, rewrites its text for the four user-rights codes, runs it
 * through a DictionarySql on the main data connection, and copies result rows into a dataset. The
 * constructor wires the form's central-session callbacks and the prompt into that DictionarySql.
 * load() or find() must come before sqlText(), ensureCentralServer() or run(), since they all read
 * the stored definition. gridColumns(), fillRow() and fillMaster() are static and work on the
 * RowSet that run() returned.
 */
#include "engine/autofill/AutoFillQuery.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/db/SqlText.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/session/SessionState.h"
#include "engine/events/DatasetRecord.h"
#include "engine/form/FormSession.h"
#include "engine/form/UserPrompts.h"

namespace {

// A statement that only proves the central session answers.
const QString kCentralProbe = QStringLiteral("--SERVIDOR_REMOTO\nSELECT 1");

} // namespace

// Each message is built once on the first call and returned by reference, so callers may keep the
// reference.
const QString &AutoFillQuery::notFoundMessage()
{
    static const QString text = QStringLiteral("Consulta de Auto-Preenchimento Não Encontrada: ");
    return text;
}

const QString &AutoFillQuery::centralUnreachable()
{
    static const QString text = QStringLiteral("Não Foi Possível Conectar ao Servidor Remoto...");
    return text;
}

const QString &AutoFillQuery::missingFieldMessage()
{
    static const QString text = QStringLiteral("Campo %1 Não Encontrado no Resultado da Consulta de Auto-Preenchimento...");
    return text;
}

// The lambdas capture `form` by reference and `prompts` by pointer, so this object must not
// outlive either; with null prompts every retry question is answered no.
AutoFillQuery::AutoFillQuery(SessionState &session, FormSession &form, UserPrompts *prompts)
    : mSession(session), mForm(form)
{
    // The window's own statement log and session variables, but the main
    // data connection: the list is read as the installation has it.
    DictionarySql::Context context = form.sql().context();
    context.connection = session.dados.get();
    context.centralConnection = [&form] { return form.centralConnection(); };
    context.dropCentralConnection = [&form] { form.dropCentralConnection(); };
    context.askRetry = [prompts](const QString &question) { return prompts && prompts->confirm(question); };
    mSql = std::make_unique<DictionarySql>(std::move(context));
}

AutoFillQuery::~AutoFillQuery() = default;

void AutoFillQuery::load(const QString &code)
{
    if (!find(code))
        throw UserError(notFoundMessage() + code);
}

bool AutoFillQuery::find(const QString &code)
{
    // An unknown code leaves any earlier definition in place and returns false.
    std::optional<QueryDef> def = AnalysisDictionary(*mSession.dicionario).query(code);
    if (!def)
        return false;
    mDef = std::move(*def);
    return true;
}

QString AutoFillQuery::sqlText() const
{
    // The code is upper-cased before the lookup, so a stored "usuarios_consultas" is rewritten
    // like "USUARIOS_CONSULTAS".
    return rightsRewrite(mDef.consulta.toUpper(), mDef.sql, mSession.dictionaryDatabase);
}

void AutoFillQuery::ensureCentralServer()
{
    // Texts not marked for the central server need no probe and return at once.
    if (!DictionarySql::runsOnCentralServer(mDef.sql))
        return;
    DictionarySql::Request probe;
    probe.text = kCentralProbe;
    probe.prelude = DictionarySql::Prelude::None;
    if (mSql->run(probe).cancelled)
        throw UserError(centralUnreachable());
}

std::optional<RowSet> AutoFillQuery::run(const Dataset &master)
{
    const QString text = sqlText();
    DictionarySql::Request request;
    request.text = text;
    request.binding = DictionarySql::Binding::Hook;
    // A parameter the master has no field for is bound as NULL.
    for (const QString &name : SqlText::parameterNames(text)) {
        // Parameter names beginning with '@' get no preset.
        if (!name.startsWith(QLatin1Char('@')))
            request.preset.set(name, QVariant());
    }
    // The record lives on this stack frame and the request holds only its address, which stays
    // valid through the run() call below.
    const DatasetRecord record(master);
    request.master = &record;
    DictionarySql::Result result = mSql->run(request);
    if (result.cancelled)
        return std::nullopt;
    return std::move(result.rows);
}

QString AutoFillQuery::rightsRewrite(const QString &code, const QString &sql, const QString &dictionaryDatabase)
{
    static const QHash<QString, QString> tables = {
        {QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("FORMULARIOS")},
        {QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTAS")},
        {QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("RELATORIOS")},
        {QStringLiteral("USUARIOS_CUBOS"), QStringLiteral("CUBOS")},
    };
    // Any code outside the four keys gives an empty table name, and the text comes back unchanged.
    const QString table = tables.value(code);
    if (table.isEmpty())
        return sql;
    // The database name is spliced into the SQL text, so it must pass the portable-name check
    // first.
    if (!SqlName::isPortable(dictionaryDatabase))
        throw UserError(QStringLiteral("Nome de Banco de Dados Inválido: %1").arg(dictionaryDatabase));
    QStringList lines = sql.split(QLatin1Char('\n'));
    const QString from = QStringLiteral("FROM %1.%2 %2").arg(dictionaryDatabase, table);
    // Example: database DIC, code USUARIOS_CUBOS and text "SELECT A\r\nFROM X\r\nWHERE B" give
    // "SELECT A\r\nFROM DIC.CUBOS CUBOS\r\nWHERE B". The carriage return is kept so CRLF text
    // stays CRLF, and a one-line text gets the FROM line appended.
    if (lines.size() < 2)
        lines << from;
    else
        lines[1] = lines[1].endsWith(QLatin1Char('\r')) ? from + QLatin1Char('\r') : from;
    return lines.join(QLatin1Char('\n'));
}

QList<QueryColumnDef> AutoFillQuery::gridColumns(const QList<QueryColumnDef> &rows, const RowSet &result)
{
    QList<QueryColumnDef> columns;
    for (QueryColumnDef row : rows) {
        if (result.columnIndex(row.campo) < 0)
            throw UserError(missingFieldMessage().arg(row.campo));
        // A format such as "#,0.00" sets the flag to "S"; any other format clears it, even one
        // that was already flagged.
        row.totalizar = row.formatacao.contains(QLatin1String(",0.00")) ? QStringLiteral("S") : QString();
        columns << row;
    }
    return columns;
}

void AutoFillQuery::fillRow(Dataset &target, const RowSet &result, int row, bool unlock)
{
    target.append();
    try {
        const QStringList &names = result.columns();
        for (int c = 0; c < names.size(); ++c) {
            Field *field = target.findField(names[c]);
            // Missing, calculated and identity fields are skipped and keep whatever the append
            // gave them.
            if (!field || field->isCalculated() || field->kind() == FieldKind::Identity)
                continue;
            const bool locked = field->isReadOnly();
            if (locked && !unlock)
                continue;
            if (locked)
                field->setReadOnly(false);
            // The read-only flag is restored on both the failing and the normal path, so a locked
            // field never stays unlocked.
            try {
                field->setValue(result.value(row, c));
            } catch (...) {
                if (locked)
                    field->setReadOnly(true);
                throw;
            }
            if (locked)
                field->setReadOnly(true);
        }
        target.post();
    } catch (...) {
        // The appended row is cancelled only while still in edit, and the error then goes on; rows
        // posted by earlier calls are not touched.
        if (target.isEditing())
            target.cancel();
        throw;
    }
}

void AutoFillQuery::fillMaster(Dataset &master, const RowSet &result, int row)
{
    if (result.columns().isEmpty())
        return;
    Field *field = master.findField(result.columns().first());
    if (field)
        field->setValue(result.value(row, 0));
}
