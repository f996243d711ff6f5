/*
 * Defines the six log pages as fixed data and turns a page, a period and the typed filters into a
 * statement with bound values. pages() builds the table once and page() picks from it by the
 * enum's position, so the list order must follow LogPage. build() joins only the page's fixed
 * table, columns and filter conditions into the text. It binds the bounds as PERIODO_INICIO and
 * PERIODO_FIM and each used filter as FILTRO_n. rowCount() and recordHistory() serve the record
 * log, whose grid columns come from recordHistoryColumns().
 */
#include "app/diagnostics/LogQueryBuilder.h"

#include "common/Errors.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlDialect.h"

namespace {

// Builds a filter comparing the row alias L to a bound value and keeps %1 for the value's name:
// equals("Usuário", "USUARIO") gives "L.USUARIO = :%1".
LogFilter equals(const QString &label, const QString &column, bool whole = false)
{
    return {label, QStringLiteral("L.") + column + QStringLiteral(" = :%1"), whole};
}

// Converts the literal pairs to grid columns in the given order, reading them as UTF-8 since
// titles such as "Usuário" carry accents.
QList<LogColumn> columns(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<LogColumn> out;
    for (const auto &[title, column] : list)
        out.append({QString::fromUtf8(title), QString::fromUtf8(column)});
    return out;
}

// Pages come in LogPage order, which page() relies on. The SQL page's user filter has no USUARIO
// column of its own, so it looks in EXECUCOES_FUNCOES. There .arg(logData, "%1") fills %1 with the
// log database and %2 with the literal "%1" in a single pass, so the condition still holds %1 for
// build() to replace with the bound name.
QList<LogPageDef> makePages()
{
    const QString logData = NamedDatabases::kLogData;
    const QString registro = QStringLiteral("REGISTRO");
    const QString data = QStringLiteral("DATA");
    return {
        {LogPage::Dados, QStringLiteral("Aplicação"), QStringLiteral("Log de Dados"), logData,
         QStringLiteral("LOG_DADOS"), data, registro,
         {equals(QStringLiteral("Usuário"), QStringLiteral("USUARIO")),
          equals(QStringLiteral("Formulário"), QStringLiteral("FORMULARIO")),
          equals(QStringLiteral("Tabela"), QStringLiteral("TABELA")),
          equals(QStringLiteral("Campo"), QStringLiteral("CAMPO"))},
         columns({{"Registro", "REGISTRO"}, {"Data", "DATA"}, {"Usuário", "USUARIO"},
                  {"Banco de Dados", "BANCO_DE_DADOS"}, {"Formulário", "FORMULARIO"}, {"Tabela", "TABELA"},
                  {"Campo", "CAMPO"}, {"Conteúdo Anterior", "ANTERIOR"}, {"Conteúdo Atual", "ATUAL"}})},
        {LogPage::Dicionario, QStringLiteral("Desenvolvimento"), QStringLiteral("Log de Dicionários"),
         NamedDatabases::kLogDictionary, QStringLiteral("LOG_DICIONARIO"), data, registro,
         {equals(QStringLiteral("Usuário"), QStringLiteral("USUARIO")),
          equals(QStringLiteral("Objeto"), QStringLiteral("OBJETO")),
          equals(QStringLiteral("Tabela"), QStringLiteral("TABELA")),
          equals(QStringLiteral("Campo"), QStringLiteral("CAMPO"))},
         columns({{"Registro", "REGISTRO"}, {"Data", "DATA"}, {"Usuário", "USUARIO"},
                  {"Banco de Dados", "BANCO_DE_DADOS"}, {"Objeto", "OBJETO"}, {"Tabela", "TABELA"},
                  {"Campo", "CAMPO"}, {"Conteúdo Anterior", "ANTERIOR"}, {"Conteúdo Atual", "ATUAL"}})},
        {LogPage::Execucoes, QStringLiteral("Execuções"), QStringLiteral("Execuções do Aplicativo"), logData,
         QStringLiteral("EXECUCOES"), data, QStringLiteral("CHAVE"),
         {equals(QStringLiteral("Estação de Trabalho"), QStringLiteral("NMET")),
          equals(QStringLiteral("Usuário do Windows"), QStringLiteral("NMOS")),
          equals(QStringLiteral("Usuário do Sistema"), QStringLiteral("NUSR"))},
         columns({{"Chave", "CHAVE"}, {"Data", "DATA"}, {"Serie do HD", "NSHD"}, {"Estação de Trabalho", "NMET"},
                  {"Sessão", "NMSS"}, {"Client de TS", "NMCR"}, {"Usuário do Sistema Operacional", "NMOS"},
                  {"Usuário do Sistema", "NUSR"}})},
        {LogPage::Funcoes, QStringLiteral("Funções"), QStringLiteral("Acionamento das Funções"), logData,
         QStringLiteral("EXECUCOES_FUNCOES"), QStringLiteral("INICIO"), registro,
         {equals(QStringLiteral("Usuário"), QStringLiteral("USUARIO")),
          equals(QStringLiteral("Função"), QStringLiteral("FUNCAO"))},
         columns({{"Registro", "REGISTRO"}, {"Início", "INICIO"}, {"Termino", "FIM"}, {"Usuário", "USUARIO"},
                  {"Tipo", "TIPO"}, {"Função", "FUNCAO"}, {"SPID", "SPID"}})},
        {LogPage::Mensagens, QStringLiteral("Mensagens"), QStringLiteral("Mensagens de Erros"), logData,
         QStringLiteral("EXECUCOES_MENSAGENS"), data, registro,
         {equals(QStringLiteral("Chave"), QStringLiteral("CHAVE"), true),
          equals(QStringLiteral("Usuário"), QStringLiteral("USUARIO"))},
         columns({{"Registro", "REGISTRO"}, {"Chave", "CHAVE"}, {"Data", "DATA"}, {"Usuário", "USUARIO"},
                  {"Mensagem", "MENSAGEM"}})},
        // A statement has no user of its own: it is the user of the
        // window's execution row, whose key the statement carries.
        {LogPage::Sql, QStringLiteral("SQL"), QStringLiteral("Execuções de Instruções SQL"), logData,
         QStringLiteral("EXECUCOES_SQL"), data, registro,
         {equals(QStringLiteral("Chave"), QStringLiteral("CHAVE"), true),
          equals(QStringLiteral("Função"), QStringLiteral("FUNCAO")),
          {QStringLiteral("Usuário"),
           QStringLiteral("L.CHAVE IN (SELECT F.REGISTRO FROM %1.EXECUCOES_FUNCOES F WHERE F.USUARIO = :%2)")
               .arg(logData, QStringLiteral("%1")),
           false}},
         columns({{"Registro", "REGISTRO"}, {"Chave", "CHAVE"}, {"Data", "DATA"}, {"SPID", "SPID"},
                  {"Tipo", "TIPO"}, {"Função", "FUNCAO"}, {"Local", "LOCAL"}, {"Início", "INICIO"},
                  {"Termino", "FIM"}, {"Tempo", "TEMPO"}, {"Mensagem", "MENSAGEM"}})},
    };
}

// Whole numbers the way a key is typed: digits, an optional sign.
bool parseWhole(const QString &text, qlonglong *value)
{
    // The text is trimmed and read in base 10 with an optional sign: " -7 " gives -7, while "7.5",
    // "" or a value beyond the 64-bit range return false.
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// Built on the first call. A function-local static is initialised once even when first calls run
// concurrently, and the reference stays valid for the program's life.
const QList<LogPageDef> &LogQueryBuilder::pages()
{
    static const QList<LogPageDef> list = makePages();
    return list;
}

const LogPageDef &LogQueryBuilder::page(LogPage page)
{
    // Each LogPage value has the entry at its own position in the list.
    return pages().at(static_cast<int>(page));
}

std::pair<QDateTime, QDateTime> LogQueryBuilder::defaultPeriod(const QDateTime &now)
{
    // addDays keeps the time of day: for a now of 10:00, the period starts at 10:00 of the day
    // before.
    return {now.addDays(-1), now};
}

// Example: the data page with filters {"", "CAD01"} skips the blank user and gives "... WHERE
// L.DATA >= :PERIODO_INICIO AND L.DATA <= :PERIODO_FIM AND L.FORMULARIO = :FILTRO_2", with
// FILTRO_2 bound to "CAD01".
LogQuery LogQueryBuilder::build(const SqlDialect &dialect, LogPage which, const QDateTime &from, const QDateTime &to,
                                const QStringList &filters)
{
    const LogPageDef &p = page(which);
    LogQuery q;
    QString select = QStringLiteral("SELECT L.*");
    // Only the SQL page gets TEMPO. The dialect writes the seconds expression for its backend, and
    // it follows L.* as one extra column of the row.
    if (which == LogPage::Sql)
        select += QStringLiteral(", ") + dialect.wholeSecondsBetween(QStringLiteral("L.INICIO"), QStringLiteral("L.FIM"))
                  + QStringLiteral(" AS TEMPO");
    // Both %1 take the same period column, so the bounds apply to DATA, or to INICIO on the
    // functions page.
    QString where = QStringLiteral(" WHERE L.%1 >= :PERIODO_INICIO AND L.%1 <= :PERIODO_FIM").arg(p.periodColumn);
    q.params.set(QStringLiteral("PERIODO_INICIO"), from);
    q.params.set(QStringLiteral("PERIODO_FIM"), to);
    // Stops at the shorter list: missing texts count as blank, and texts beyond the page's filters
    // are ignored.
    for (qsizetype i = 0; i < p.filters.size() && i < filters.size(); ++i) {
        const LogFilter &f = p.filters.at(i);
        const QString &text = filters.at(i);
        if (text.trimmed().isEmpty())
            continue;
        // The name follows the filter's position, not the count of used filters. Skipped blanks
        // therefore leave gaps, and a name always maps to the same filter.
        const QString name = QStringLiteral("FILTRO_%1").arg(i + 1);
        QVariant value = text;
        // A whole-number filter binds a qlonglong, so the comparison is numeric. Any other filter
        // binds the text untrimmed, as typed.
        if (f.whole) {
            qlonglong number = 0;
            if (!parseWhole(text, &number))
                throw UserError(QStringLiteral("O Filtro %1 Aceita Somente Números Inteiros...").arg(f.label));
            value = number;
        }
        where += QStringLiteral(" AND ") + f.condition.arg(name);
        q.params.set(name, value);
    }
    // L is the alias every condition uses. The period column comes first and the key second, so
    // rows of one instant still keep an order.
    q.sql = select + QStringLiteral(" FROM ") + dialect.qualified(p.database, p.table) + QStringLiteral(" L") + where
            + dialect.orderBy({QStringLiteral("L.") + p.periodColumn, QStringLiteral("L.") + p.keyColumn}, true);
    return q;
}

QString LogQueryBuilder::rowCountMessage()
{
    return QStringLiteral("Informe em Linhas um Número Inteiro Maior que Zero...");
}

// Example: " 0042 " gives 42. "+5", "-1", "1 000" and digits of other scripts fail the character
// check, which QChar::isDigit alone would pass for non-ASCII digits. "0" and values beyond int
// fail afterwards.
int LogQueryBuilder::rowCount(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return kDefaultRows;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127)
            throw UserError(rowCountMessage());
    }
    bool ok = false;
    const int rows = text.toInt(&ok);
    if (!ok || rows <= 0)
        throw UserError(rowCountMessage());
    return rows;
}

// The key is bound as the text given, not parsed as a number. LINHAS is bound too, and the dialect
// decides how the limit is written.
LogQuery LogQueryBuilder::recordHistory(const SqlDialect &dialect, const QString &form, const QString &key, int rows)
{
    LogQuery q;
    q.sql = QStringLiteral("SELECT L.* FROM ") + dialect.qualified(NamedDatabases::kLogData, QStringLiteral("LOG_DADOS"))
            + QStringLiteral(" L WHERE L.FORMULARIO = :FORMULARIO AND L.CHAVE = :CHAVE")
            + dialect.orderBy({QStringLiteral("L.DATA"), QStringLiteral("L.REGISTRO")}, true)
            + dialect.boundLimit(QStringLiteral("LINHAS"));
    q.params.set(QStringLiteral("FORMULARIO"), form);
    q.params.set(QStringLiteral("CHAVE"), key);
    q.params.set(QStringLiteral("LINHAS"), rows);
    return q;
}

// The data page's columns plus CHAVE, so the record log shows the key of the changed record.
const QList<LogColumn> &LogQueryBuilder::recordHistoryColumns()
{
    static const QList<LogColumn> list =
        columns({{"Registro", "REGISTRO"}, {"Data", "DATA"}, {"Usuário", "USUARIO"}, {"Banco de Dados", "BANCO_DE_DADOS"},
                 {"Formulário", "FORMULARIO"}, {"Chave", "CHAVE"}, {"Tabela", "TABELA"}, {"Campo", "CAMPO"},
                 {"Conteúdo Anterior", "ANTERIOR"}, {"Conteúdo Atual", "ATUAL"}});
    return list;
}
