/*
 * Defines the administration tables and forms in code and writes to the dictionary only those it
 * lacks. tableDefs() builds ten table definitions in a fixed order: users, seven grant tables,
 * parameters and company. tables() lists the same names in the same order, and formDefs() picks
 * tables by those indexes. seed() writes each missing table, then each missing form, then lets
 * seedMenu() add a menu group for forms no menu item runs yet. grantToUserManagers() works apart
 * from these on the data schema, inserting full-rights grant rows.
 */
#include "common/schema/AdministrationForms.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/schema/SchemaCatalogue.h"
#include "common/session/CurrentUser.h"

namespace AdministrationForms {

namespace {

// Numbers of their own, far from those a designer stamps.
constexpr qint64 kFirstTableNumId = 900001;
// Forms get 900101 to 900103, and tables 900001 to 900010.
constexpr qint64 kFirstFormNumId = 900101;

// A numeric ("N") field whose requerido is "S" when it is required and "N" otherwise.
FieldDef number(const QString &campo, const QString &titulo, int tamanho, bool required = false)
{
    FieldDef f = DictionaryRows::field(campo, titulo, QStringLiteral("N"), tamanho, 0);
    f.requerido = required ? QStringLiteral("S") : QStringLiteral("N");
    return f;
}

// A text ("A") field; required works as it does for number().
FieldDef alpha(const QString &campo, const QString &titulo, int tamanho, bool required = false)
{
    FieldDef f = DictionaryRows::field(campo, titulo, QStringLiteral("A"), tamanho);
    f.requerido = required ? QStringLiteral("S") : QStringLiteral("N");
    // Wide enough to read, never a whole line for a long column.
    f.largura = qMin(f.largura, 300);
    return f;
}

// A one-character "L" field. byDefault is stored as the SQL literal itself, quotes included, and
// unchecked flags default to 'N'.
FieldDef flag(const QString &campo, const QString &titulo, const QString &byDefault = QStringLiteral("'N'"))
{
    FieldDef f = DictionaryRows::field(campo, titulo, QStringLiteral("L"), 1);
    f.padrao = byDefault;
    f.largura = 90;
    return f;
}

// What the user's right columns are called on the form.
const QList<std::pair<QString, QString>> &userRightTitles()
{
    // The order here is the order of the right flags in USUARIOS, right after ATIVO.
    static const QList<std::pair<QString, QString>> titles = {
        {QStringLiteral("ERP"), QStringLiteral("Formulários (ERP)")},
        {QStringLiteral("CRM"), QStringLiteral("CRM")},
        {QStringLiteral("WORKFLOW"), QStringLiteral("Workflow")},
        {QStringLiteral("CONSULTAS"), QStringLiteral("Consultas")},
        {QStringLiteral("RELATORIOS"), QStringLiteral("Relatórios")},
        {QStringLiteral("CUBOS"), QStringLiteral("Cubos")},
        {QStringLiteral("BANCO_DADOS"), QStringLiteral("Banco de Dados")},
        {QStringLiteral("FERRAMENTAS"), QStringLiteral("Ferramentas")},
        {QStringLiteral("USUARIOS"), QStringLiteral("Usuários")},
        {QStringLiteral("MENU"), QStringLiteral("Menu Completo")},
        {QStringLiteral("INTEGRACAO_CONSULTA"), QStringLiteral("Consulta de Integrações")},
        {QStringLiteral("INTEGRACAO_MANUTENCAO"), QStringLiteral("Manutenção de Integrações")},
        {QStringLiteral("REGISTRO_USUARIO"), QStringLiteral("Somente os Próprios Registros")},
        {QStringLiteral("BALCAO_DESCONTO"), QStringLiteral("Autoriza Desconto no Balcão")},
        {QStringLiteral("GRAFICOS"), QStringLiteral("Gráficos")},
        {QStringLiteral("INDICADORES"), QStringLiteral("Indicadores")},
        {QStringLiteral("GANTT"), QStringLiteral("Gantt")},
    };
    return titles;
}

const QList<std::pair<QString, QString>> &formRightTitles()
{
    static const QList<std::pair<QString, QString>> titles = {
        {QStringLiteral("INCLUSAO"), QStringLiteral("Inclusão")},
        {QStringLiteral("ALTERACAO"), QStringLiteral("Alteração")},
        {QStringLiteral("EXCLUSAO"), QStringLiteral("Exclusão")},
        {QStringLiteral("CANCELAMENTO"), QStringLiteral("Cancelamento")},
        {QStringLiteral("CONSULTA"), QStringLiteral("Consulta")},
        {QStringLiteral("NAVEGACAO"), QStringLiteral("Navegação")},
        {QStringLiteral("VISUALIZACAO"), QStringLiteral("Visualização")},
        {QStringLiteral("IMPRESSAO"), QStringLiteral("Impressão")},
        {QStringLiteral("ENVIO_EMAIL"), QStringLiteral("Envio de E-mail")},
        {QStringLiteral("GED"), QStringLiteral("Documentos (GED)")},
        {QStringLiteral("EDI_IMPORT"), QStringLiteral("Importação EDI")},
        {QStringLiteral("EDI_EXPORT"), QStringLiteral("Exportação EDI")},
    };
    return titles;
}

// Fields are USUARIO, LOGIN, NOME and ATIVO (default 'S'), then the 17 right flags, then the mail,
// CRM and dashboard columns.
TableDef usersTable()
{
    QList<FieldDef> fields = {number(QStringLiteral("USUARIO"), QStringLiteral("Usuário"), 10, true),
                              alpha(QStringLiteral("LOGIN"), QStringLiteral("Login"), 50, true),
                              alpha(QStringLiteral("NOME"), QStringLiteral("Nome"), 100),
                              flag(QStringLiteral("ATIVO"), QStringLiteral("Ativo"), QStringLiteral("'S'"))};
    for (const auto &[column, title] : userRightTitles())
        fields << flag(column, title);
    FieldDef mailPassword = alpha(QStringLiteral("SENHA_EMAIL"), QStringLiteral("Senha do E-mail"), 100);
    // The mail password field gets the "SENHA" format.
    mailPassword.formatacao = QStringLiteral("SENHA");
    fields << alpha(QStringLiteral("EMAIL"), QStringLiteral("E-mail"), 100)
           << alpha(QStringLiteral("POP"), QStringLiteral("Servidor POP"), 100)
           << alpha(QStringLiteral("SMTP"), QStringLiteral("Servidor SMTP"), 100) << mailPassword
           << alpha(QStringLiteral("CRM_ATIVOS"), QStringLiteral("Abas do CRM"), 255)
           << alpha(QStringLiteral("DASHBOARD"), QStringLiteral("Painel Inicial"), 50);
    TableDef t = DictionaryRows::table(QStringLiteral("USUARIOS"), QStringLiteral("Usuários"), kFirstTableNumId, fields);
    int ordem = 0;
    // The seven grant tables from tables() become details of USUARIOS. Because ordem += 10 yields
    // the new value, they get order 10, 20 and so on up to 70.
    for (const QString &detail : tables().mid(1, 7))
        t.details.append({ordem += 10, detail});
    return t;
}

// A grant table: the user, then the granted code, which together key a row.
TableDef grantTable(const QString &tabela, const QString &descricao, qint64 numid, const QString &codeColumn,
                    const QString &codeTitle, bool formRights = false)
{
    // The user and the granted code come first and are both required; form grants then add one
    // flag per form right.
    QList<FieldDef> fields = {number(QStringLiteral("USUARIO"), QStringLiteral("Usuário"), 10, true),
                              alpha(codeColumn, codeTitle, 50, true)};
    if (formRights) {
        for (const auto &[column, title] : formRightTitles())
            fields << flag(column, title);
    }
    return DictionaryRows::table(tabela, descricao, numid, fields);
}

QList<TableDef> tableDefs()
{
    const QString tabela = QStringLiteral("TABELA");
    // Starts at the users table's number and is pre-incremented, so the first grant table gets
    // 900002 and EMPRESA_LOCAL ends on 900010.
    qint64 numid = kFirstTableNumId;
    QList<TableDef> defs = {usersTable()};
    defs << grantTable(QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("Formulários dos Usuários"), ++numid,
                       QStringLiteral("FORMULARIO"), QStringLiteral("Formulário"), true)
         << grantTable(QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("Consultas dos Usuários"), ++numid,
                       QStringLiteral("CONSULTA"), QStringLiteral("Consulta"))
         << grantTable(QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("Relatórios dos Usuários"), ++numid,
                       QStringLiteral("RELATORIO"), QStringLiteral("Relatório"))
         << grantTable(QStringLiteral("USUARIOS_CUBOS"), QStringLiteral("Cubos dos Usuários"), ++numid,
                       QStringLiteral("CUBO"), QStringLiteral("Cubo"))
         << grantTable(QStringLiteral("USUARIOS_PAINEIS"), QStringLiteral("Painéis dos Usuários"), ++numid,
                       QStringLiteral("PAINEL"), QStringLiteral("Painel"))
         << grantTable(QStringLiteral("USUARIOS_MASTER"), QStringLiteral("Tabelas com Autorização"), ++numid, tabela,
                       QStringLiteral("Tabela"))
         << grantTable(QStringLiteral("USUARIOS_DETAIL"), QStringLiteral("Detalhes com Autorização"), ++numid, tabela,
                       QStringLiteral("Tabela"));
    defs << DictionaryRows::table(QStringLiteral("PARAMETROS"), QStringLiteral("Parâmetros do Sistema"), ++numid,
                                  {number(QStringLiteral("REGISTRO"), QStringLiteral("Registro"), 10, true),
                                   alpha(QStringLiteral("NFE_IP"), QStringLiteral("Endereço do Robô Fiscal"), 100),
                                   number(QStringLiteral("NFE_PORTA"), QStringLiteral("Porta do Robô Fiscal"), 10),
                                   number(QStringLiteral("CCONTABIL_NIVEL_VALIDO"), QStringLiteral("Nível Contábil Válido"), 10),
                                   alpha(QStringLiteral("CCONTABIL_FORMATO"), QStringLiteral("Formato da Conta Contábil"), 50)});
    // last() is PARAMETROS at this point, so its REGISTRO field defaults to 1.
    defs.last().fields.first().padrao = QStringLiteral("1");
    defs << DictionaryRows::table(QStringLiteral("EMPRESA_LOCAL"), QStringLiteral("Empresa Local"), ++numid,
                                  {number(QStringLiteral("EMPRESA"), QStringLiteral("Empresa"), 15, true)});
    return defs;
}

// Every remaining field of the table is shown, in table order; skipFields drops the leading ones.
ViewDef view(int ordem, int tipo, const TableDef &table, const QString &descricao, int skipFields = 0)
{
    ViewDef v;
    v.ordem = ordem;
    v.tipo = tipo;
    v.tabela = table.tabela;
    v.descricao = descricao;
    // A grid leaves out the link to the user, which the form fills.
    for (const FieldDef &f : table.fields.mid(skipFields)) {
        ViewFieldDef vf;
        vf.field = f;
        vf.visivel = QStringLiteral("S");
        v.fields << vf;
    }
    return v;
}

QList<FormDef> formDefs(const QList<TableDef> &tables)
{
    // View type codes: 2 for a single-record view, 1 for a grid.
    constexpr int kRecordView = 2;
    constexpr int kGrid = 1;
    FormDef users;
    users.formulario = QStringLiteral("USUARIOS");
    users.descricao = QStringLiteral("Usuários");
    users.numid = kFirstFormNumId;
    // The user's columns above, the grants in the tabs below.
    users.formSplitter = 330;
    users.views << view(10, kRecordView, tables.at(0), QStringLiteral("Usuário"));
    const QStringList tabs = {QStringLiteral("Formulários"), QStringLiteral("Consultas"),
                              QStringLiteral("Relatórios"), QStringLiteral("Cubos"),
                              QStringLiteral("Painéis"), QStringLiteral("Tabelas com Autorização"),
                              QStringLiteral("Detalhes com Autorização")};
    // Tab i shows tables.at(1 + i) with order 20, 30 and on up to 80, so this list must follow the
    // grant tables' order in tableDefs().
    for (int i = 0; i < tabs.size(); ++i)
        users.views << view(20 + 10 * i, kGrid, tables.at(1 + i), tabs.at(i), 1);

    FormDef parameters;
    parameters.formulario = QStringLiteral("PARAMETROS");
    parameters.descricao = QStringLiteral("Parâmetros do Sistema");
    parameters.numid = kFirstFormNumId + 1;
    // Index 8 is PARAMETROS and index 9 is EMPRESA_LOCAL, in tableDefs() order.
    parameters.views << view(10, kRecordView, tables.at(8), QStringLiteral("Parâmetros"));

    FormDef company;
    company.formulario = QStringLiteral("EMPRESA_LOCAL");
    company.descricao = QStringLiteral("Empresa Local");
    company.numid = kFirstFormNumId + 2;
    company.views << view(10, kRecordView, tables.at(9), QStringLiteral("Empresa Local"));
    return {users, parameters, company};
}

// Binds code as :K and takes a count above 0 to mean a row exists.
bool exists(Connection &c, const QString &sql, const QString &code)
{
    return c.selectValue(sql, {{QStringLiteral("K"), code}}).toLongLong() > 0;
}

// Collects the forms no MENU row runs (EXECUCAO) and does nothing when there are none. Otherwise
// it adds a new group row and one item per missing form, with REGISTRO numbers after the current
// maximum. With a maximum of 40 and two missing forms, the group gets 41 and the items get 42 and
// 43.
void seedMenu(SchemaWriter &w, const QList<FormDef> &forms)
{
    Connection &c = w.connection();
    const QString menu = w.schema() + QStringLiteral(".MENU");
    QList<const FormDef *> missing;
    for (const FormDef &f : forms) {
        if (!exists(c, QStringLiteral("SELECT count(*) FROM %1 WHERE EXECUCAO = :K").arg(menu), f.formulario))
            missing << &f;
    }
    if (missing.isEmpty())
        return;
    // COALESCE yields 0 on an empty menu, so the group then gets REGISTRO 1.
    qint64 registro = c.selectValue(QStringLiteral("SELECT COALESCE(MAX(REGISTRO), 0) FROM %1").arg(menu)).toLongLong();
    const qint64 group = ++registro;
    const QString insert = QStringLiteral("INSERT INTO %1 (REGISTRO, REGISTRO_PAI, DESCRICAO, EXECUCAO, TIPO) "
                                          "VALUES (:R, :P, :D, :E, 1)")
                               .arg(menu);
    // The group row has neither parent nor EXECUCAO; the items below point to it through
    // REGISTRO_PAI.
    c.execute(insert, {{QStringLiteral("R"), group},
                       {QStringLiteral("P"), QVariant()},
                       {QStringLiteral("D"), QStringLiteral("Administração")},
                       {QStringLiteral("E"), QVariant()}});
    for (const FormDef *f : std::as_const(missing))
        c.execute(insert, {{QStringLiteral("R"), ++registro},
                           {QStringLiteral("P"), group},
                           {QStringLiteral("D"), f->descricao},
                           {QStringLiteral("E"), f->formulario}});
}

} // namespace

const QStringList &formCodes()
{
    static const QStringList codes = {QStringLiteral("USUARIOS"), QStringLiteral("PARAMETROS"),
                                      QStringLiteral("EMPRESA_LOCAL")};
    return codes;
}

// Same names in the same order as tableDefs() builds them.
const QStringList &tables()
{
    static const QStringList names = {
        QStringLiteral("USUARIOS"),         QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("USUARIOS_CONSULTAS"),
        QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("USUARIOS_CUBOS"),    QStringLiteral("USUARIOS_PAINEIS"),
        QStringLiteral("USUARIOS_MASTER"),  QStringLiteral("USUARIOS_DETAIL"),      QStringLiteral("PARAMETROS"),
        QStringLiteral("EMPRESA_LOCAL"),
    };
    return names;
}

// Tables go in before forms, and the menu last. Each is checked by name against TABELAS or
// FORMULARIOS in w's schema, and anything already there is left unchanged.
void seed(SchemaWriter &w)
{
    Connection &c = w.connection();
    const QList<TableDef> defs = tableDefs();
    for (const TableDef &t : defs) {
        if (!exists(c, QStringLiteral("SELECT count(*) FROM %1.TABELAS WHERE TABELA = :K").arg(w.schema()), t.tabela))
            DictionaryRows::writeTable(c, t, w.schema());
    }
    const QList<FormDef> forms = formDefs(defs);
    for (const FormDef &f : forms) {
        if (!exists(c, QStringLiteral("SELECT count(*) FROM %1.FORMULARIOS WHERE FORMULARIO = :K").arg(w.schema()),
                    f.formulario))
            DictionaryRows::writeForm(c, f, w.schema());
    }
    seedMenu(w, forms);
}

// Builds the column and value lists from CurrentUser::formRightColumns(), with 'S' for each right.
// If it gave INCLUSAO and ALTERACAO, the lists would be "USUARIO, FORMULARIO, INCLUSAO, ALTERACAO"
// and "U.USUARIO, :F, 'S', 'S'". For each form it then inserts a row for every user whose USUARIOS
// column is 'S' and who has no grant row for that form yet, binding the form code as both :F and
// :G.
void grantToUserManagers(Connection &data, const QString &schema)
{
    QString columns = QStringLiteral("USUARIO, FORMULARIO");
    QString values = QStringLiteral("U.USUARIO, :F");
    for (const QString &right : CurrentUser::formRightColumns()) {
        columns += QStringLiteral(", ") + right;
        values += QStringLiteral(", 'S'");
    }
    for (const QString &form : formCodes()) {
        data.execute(QStringLiteral("INSERT INTO %1.USUARIOS_FORMULARIOS (%2) SELECT %3 FROM %1.USUARIOS U "
                                    "WHERE U.USUARIOS = 'S' AND NOT EXISTS (SELECT 1 FROM %1.USUARIOS_FORMULARIOS G "
                                    "WHERE G.USUARIO = U.USUARIO AND G.FORMULARIO = :G)")
                         .arg(schema, columns, values),
                     {{QStringLiteral("F"), form}, {QStringLiteral("G"), form}});
    }
}

} // namespace AdministrationForms
