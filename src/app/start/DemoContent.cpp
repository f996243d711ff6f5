/*
 * Loads the demonstration content described by a JSON document into the dictionary and data
 * databases. install first reads and checks the whole document: tables, totals, forms with their
 * grid looks, queries, reports, dictionary rows and data rows. Every name passes through
 * identifier on the way, so a bad document throws before anything is written. If any of the
 * document's forms already exists, install returns false without writing. Otherwise it writes the
 * definitions in one dictionary transaction, creates the tables, adds the three menus, and inserts
 * the data rows and the administrator's grants in one data transaction.
 */
#include "app/start/DemoContent.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlInsert.h"
#include "common/db/SqlName.h"
#include "common/session/CurrentUser.h"
#include "common/install/Installation.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/ApplyTableDdl.h"
#include "designer/MenuTree.h"
#include "engine/properties/ComponentStream.h"
#include "engine/properties/StoredProperties.h"

#include <QDateTime>

#include <algorithm>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

UserError badDocument(const QString &detail)
{
    // This returns the error rather than throwing it, so callers write "throw badDocument(...)"
    // and every refusal carries the same message prefix.
    return UserError(QStringLiteral("Conteúdo de Demonstração Inválido: %1...").arg(detail));
}

QString identifier(const QJsonValue &value, const QString &what)
{
    // Trims and upper-cases before the portability check, so " pedidos " becomes "PEDIDOS". Every
    // table, column, form and code name that reaches SQL text comes through here. The error
    // message quotes the raw value as written.
    const QString name = value.toString().trimmed().toUpper();
    if (!SqlName::isPortable(name))
        throw badDocument(QStringLiteral("%1 \"%2\"").arg(what, value.toString()));
    return name;
}

TableDef readTable(const QJsonObject &o)
{
    // The table starts with an empty field list; the fields are appended one by one below.
    TableDef t = DictionaryRows::table(identifier(o.value(QLatin1String("tabela")), QStringLiteral("tabela")),
                                       o.value(QLatin1String("descricao")).toString(),
                                       o.value(QLatin1String("numid")).toInteger(), {});
    for (const QJsonValue &v : o.value(QLatin1String("fields")).toArray()) {
        const QJsonObject f = v.toObject();
        // The value stays empty when the key is absent, so DictionaryRows::field can tell "no
        // decimals given" from an explicit 0.
        std::optional<int> decimal;
        if (f.contains(QLatin1String("decimal")))
            decimal = f.value(QLatin1String("decimal")).toInt();
        FieldDef field = DictionaryRows::field(identifier(f.value(QLatin1String("campo")), QStringLiteral("campo")),
                                               f.value(QLatin1String("titulo")).toString(),
                                               f.value(QLatin1String("tipo")).toString(),
                                               f.value(QLatin1String("tamanho")).toInt(), decimal);
        // A type text the dictionary does not recognise leaves type() empty. The whole document is
        // then refused, naming the field.
        if (!field.type())
            throw badDocument(QStringLiteral("tipo do campo %1").arg(field.campo));
        field.lookup = f.value(QLatin1String("lookup")).toString();
        field.tipoLookup = f.value(QLatin1String("tipo_lookup")).toInt();
        field.padrao = f.value(QLatin1String("padrao")).toString();
        // Defaults when a key is absent: requerido is "N", editavel keeps whatever
        // DictionaryRows::field set, and linhas (below) is 1.
        field.requerido = f.value(QLatin1String("requerido")).toString(QStringLiteral("N"));
        field.editavel = f.value(QLatin1String("editavel")).toString(field.editavel);
        field.sqlCalculo = f.value(QLatin1String("sql_calculo")).toString();
        // The three data-source names are read only when dados_tabela is present. A missing
        // dados_campo or dados_chave then reaches identifier as an empty value.
        if (f.contains(QLatin1String("dados_tabela"))) {
            field.dadosTabela = identifier(f.value(QLatin1String("dados_tabela")), QStringLiteral("dados_tabela"));
            field.dadosCampo = identifier(f.value(QLatin1String("dados_campo")), QStringLiteral("dados_campo"));
            field.dadosChave = identifier(f.value(QLatin1String("dados_chave")), QStringLiteral("dados_chave"));
        }
        field.help = f.value(QLatin1String("help")).toString();
        field.linhas = f.value(QLatin1String("linhas")).toInt(1);
        if (f.contains(QLatin1String("largura")))
            field.largura = f.value(QLatin1String("largura")).toInt();
        t.fields.append(field);
    }
    t.sqlGravacaoFinal = o.value(QLatin1String("sql_gravacao_final")).toString();
    // Details are numbered 10, 20, 30 in the order listed. For example, ["ITENS","PARCELAS"]
    // becomes {10, ITENS} and {20, PARCELAS}.
    int ordem = 0;
    for (const QJsonValue &d : o.value(QLatin1String("details")).toArray())
        t.details.append({ordem += 10, identifier(d, QStringLiteral("detail"))});
    return t;
}

// The totals of a table (a field holding the sum of fields of its details)
// as the dictionary rows that describe them.
QList<std::pair<QString, SqlParams>> readTotals(const QJsonObject &o)
{
    // Each total gets ordem 10, 20, and so on. Its origins restart at 10 and carry the total's
    // ordem in ORDEM_TOTALIZACAO. For example, a second total with two origins gives a TOTALIZACAO
    // row with ordem 20 and origin rows (20, 10) and (20, 20).
    QList<std::pair<QString, SqlParams>> rows;
    const QString table = identifier(o.value(QLatin1String("tabela")), QStringLiteral("tabela"));
    int ordem = 0;
    for (const QJsonValue &v : o.value(QLatin1String("totals")).toArray()) {
        const QJsonObject total = v.toObject();
        ordem += 10;
        rows.append({QStringLiteral("TOTALIZACAO"),
                     {{QStringLiteral("TABELA"), table},
                      {QStringLiteral("ORDEM"), ordem},
                      {QStringLiteral("CAMPO"), identifier(total.value(QLatin1String("campo")), QStringLiteral("campo"))}}});
        int originOrdem = 0;
        for (const QJsonValue &ov : total.value(QLatin1String("origins")).toArray()) {
            const QJsonObject origin = ov.toObject();
            rows.append({QStringLiteral("TOTALIZACAO_ORIGEM"),
                         {{QStringLiteral("TABELA"), table},
                          {QStringLiteral("ORDEM_TOTALIZACAO"), ordem},
                          {QStringLiteral("ORDEM"), originOrdem += 10},
                          {QStringLiteral("TABELA_ORIGEM"), identifier(origin.value(QLatin1String("tabela")), QStringLiteral("tabela"))},
                          {QStringLiteral("CAMPO"), identifier(origin.value(QLatin1String("campo")), QStringLiteral("campo"))}}});
        }
    }
    return rows;
}

// A control's stored look (titles of grid columns), as the form window
// reads it back by the control's generated name.
struct DemoObject
{
    QString form;
    QString object;
    // The control as ComponentStream::write serialises it. StoredProperties saves these bytes
    // unchanged under the form and the object name.
    QByteArray stream;
};

QList<DemoObject> readObjects(const QString &form, const QJsonObject &o)
{
    QList<DemoObject> objects;
    for (const QJsonValue &v : o.value(QLatin1String("objects")).toArray()) {
        const QJsonObject object = v.toObject();
        // Named as the window names it ("DBGrid20"), which is a plain name.
        const QString name = object.value(QLatin1String("objeto")).toString().trimmed();
        // The upper-cased result is discarded. The call only refuses a non-portable name, so the
        // stored name keeps its written case, such as "DBGrid20", which is the form the window
        // looks it up by.
        identifier(name, QStringLiteral("objeto"));
        StreamComponent component;
        component.name = name.toLatin1();
        component.className = QByteArrayLiteral("TDBGrid");
        StreamValue columns;
        columns.type = StreamValue::Type::Collection;
        for (const QJsonValue &cv : object.value(QLatin1String("columns")).toArray()) {
            const QJsonObject column = cv.toObject();
            // An index must lie in 0..100; a missing index reads as -1 and is refused. The
            // collection is padded with empty items up to the index. For example, a lone column
            // with index 2 leaves items 0 and 1 without properties and gives item 2 its title.
            const int index = column.value(QLatin1String("index")).toInt(-1);
            if (index < 0 || index > 100)
                throw badDocument(QStringLiteral("coluna de %1").arg(QString::fromLatin1(component.name)));
            while (columns.items.size() <= index)
                columns.items.append(StreamCollectionItem());
            columns.items[index].properties.append(
                {QByteArrayLiteral("Title.Caption"), StreamValue::fromText(column.value(QLatin1String("title")).toString())});
        }
        component.properties.append({QByteArrayLiteral("Columns"), columns});
        objects.append({form, QString::fromLatin1(component.name), ComponentStream::write(component)});
    }
    return objects;
}

FormDef readForm(const QJsonObject &o)
{
    FormDef f;
    f.formulario = identifier(o.value(QLatin1String("formulario")), QStringLiteral("formulário"));
    f.descricao = o.value(QLatin1String("descricao")).toString();
    // toInteger gives 0 when numid is absent.
    f.numid = o.value(QLatin1String("numid")).toInteger();
    // The header's height above the detail tabs; absent leaves the default.
    f.formSplitter = o.value(QLatin1String("splitter")).toInt();
    // The form's first document ("BOLETO_COBREBEM" prints bank slips).
    if (const QString print = o.value(QLatin1String("impressao")).toString(); !print.isEmpty())
        f.impressoes << print;
    for (const QJsonValue &vv : o.value(QLatin1String("views")).toArray()) {
        const QJsonObject v = vv.toObject();
        ViewDef view;
        view.ordem = v.value(QLatin1String("ordem")).toInt();
        view.tipo = v.value(QLatin1String("tipo")).toInt();
        view.tabela = identifier(v.value(QLatin1String("tabela")), QStringLiteral("tabela"));
        view.descricao = v.value(QLatin1String("descricao")).toString();
        // The Ctrl+X keyword of the view's grid ("CONSULTA_CONCILIACAO").
        view.autoPreenchimento = v.value(QLatin1String("autoPreenchimento")).toString();
        // A field is its name, or an object that also says whether it shows
        // (a detail's link to its header is there but not shown).
        for (const QJsonValue &entry : v.value(QLatin1String("fields")).toArray()) {
            ViewFieldDef vf;
            const QJsonValue name = entry.isObject() ? entry.toObject().value(QLatin1String("campo")) : entry;
            vf.field.campo = identifier(name, QStringLiteral("campo"));
            // For a plain-string entry, toObject() is empty. Both a plain string and an object
            // without visivel therefore get "S".
            vf.visivel = entry.toObject().value(QLatin1String("visivel")).toString(QStringLiteral("S"));
            view.fields.append(vf);
        }
        f.views.append(view);
    }
    return f;
}

// A query with its column and parameter rows, as dictionary rows to write.
// A query or a report: its code and the dictionary rows that define it.
struct DemoQuery
{
    QString code;
    QList<std::pair<QString, SqlParams>> rows;
};

DemoQuery readQuery(const QJsonObject &o)
{
    DemoQuery q;
    q.code = identifier(o.value(QLatin1String("consulta")), QStringLiteral("consulta"));
    // The header row comes first, with CUSTOMIZADO set to "N". It is followed by the column rows
    // and then the parameter rows.
    q.rows.append({QStringLiteral("CONSULTAS"),
                   {{QStringLiteral("CONSULTA"), q.code},
                    {QStringLiteral("DESCRICAO"), o.value(QLatin1String("descricao")).toString()},
                    {QStringLiteral("SQL"), o.value(QLatin1String("sql")).toString()},
                    {QStringLiteral("DRILLDOWN"), o.value(QLatin1String("drilldown")).toString()},
                    {QStringLiteral("CUSTOMIZADO"), QStringLiteral("N")}}});
    int ordem = 0;
    for (const QJsonValue &v : o.value(QLatin1String("columns")).toArray()) {
        const QJsonObject c = v.toObject();
        q.rows.append({QStringLiteral("CONSULTAS_CAMPOS"),
                       {{QStringLiteral("CONSULTA"), q.code},
                        {QStringLiteral("ORDEM"), ordem += 10},
                        {QStringLiteral("CAMPO"), identifier(c.value(QLatin1String("campo")), QStringLiteral("campo"))},
                        {QStringLiteral("TITULO"), c.value(QLatin1String("titulo")).toString()},
                        {QStringLiteral("FORMATACAO"), c.value(QLatin1String("formatacao")).toString()},
                        {QStringLiteral("TAMANHO"), c.value(QLatin1String("tamanho")).toInt()},
                        {QStringLiteral("TOTALIZAR"), c.value(QLatin1String("totalizar")).toString()}}});
    }
    // The counter is reset, so parameter rows restart at ordem 10, independent of how many columns
    // there were.
    ordem = 0;
    for (const QJsonValue &v : o.value(QLatin1String("params")).toArray()) {
        const QJsonObject p = v.toObject();
        q.rows.append({QStringLiteral("CONSULTAS_PARAMS"),
                       {{QStringLiteral("CONSULTA"), q.code},
                        {QStringLiteral("ORDEM"), ordem += 10},
                        {QStringLiteral("PARAMETRO"), identifier(p.value(QLatin1String("parametro")), QStringLiteral("parâmetro"))},
                        {QStringLiteral("TITULO"), p.value(QLatin1String("titulo")).toString()},
                        {QStringLiteral("TAMANHO"), p.value(QLatin1String("tamanho")).toInt()},
                        {QStringLiteral("LOOKUP"), p.value(QLatin1String("lookup")).toString()}}});
    }
    return q;
}

// A report: its master and sub-report queries, its parameters and its
// layout, stored in the report engine's own form.
DemoQuery readReport(const QJsonObject &o)
{
    DemoQuery r;
    r.code = identifier(o.value(QLatin1String("relatorio")), QStringLiteral("relatório"));
    // The layout object is stored as compact JSON text in the PARAMETROS column. An absent layout
    // stores "{}".
    SqlParams report{{QStringLiteral("RELATORIO"), r.code},
                     {QStringLiteral("DESCRICAO"), o.value(QLatin1String("descricao")).toString()},
                     {QStringLiteral("SQL"), o.value(QLatin1String("sql")).toString()},
                     {QStringLiteral("PARAMETROS"),
                      QJsonDocument(o.value(QLatin1String("layout")).toObject()).toJson(QJsonDocument::Compact)},
                     {QStringLiteral("CUSTOMIZADO"), QStringLiteral("N")}};
    const QJsonArray subs = o.value(QLatin1String("subs")).toArray();
    // At most ten sub-report queries are accepted. They become columns SQL_SUB01 to SQL_SUB10: i =
    // 0 gives "SQL_SUB01" and i = 9 gives "SQL_SUB10", because of the two-digit, zero-padded
    // argument.
    if (subs.size() > 10)
        throw badDocument(QStringLiteral("sub-relatórios demais em %1").arg(r.code));
    for (qsizetype i = 0; i < subs.size(); ++i)
        report.set(QStringLiteral("SQL_SUB%1").arg(i + 1, 2, 10, QLatin1Char('0')), subs.at(i).toString());
    r.rows.append({QStringLiteral("RELATORIOS"), report});
    int ordem = 0;
    for (const QJsonValue &v : o.value(QLatin1String("params")).toArray()) {
        const QJsonObject p = v.toObject();
        // A report parameter's titulo goes to DESCRICAO, whereas a query parameter's titulo goes
        // to TITULO.
        r.rows.append({QStringLiteral("RELATORIOS_PARAMS"),
                       {{QStringLiteral("RELATORIO"), r.code},
                        {QStringLiteral("ORDEM"), ordem += 10},
                        {QStringLiteral("PARAMETRO"), identifier(p.value(QLatin1String("parametro")), QStringLiteral("parâmetro"))},
                        {QStringLiteral("DESCRICAO"), p.value(QLatin1String("titulo")).toString()},
                        {QStringLiteral("TAMANHO"), p.value(QLatin1String("tamanho")).toInt()},
                        {QStringLiteral("LOOKUP"), p.value(QLatin1String("lookup")).toString()}}});
    }
    return r;
}

// A menu of groups and items ("menu", "queryMenu", "reportMenu") into its tree.
void addMenu(MenuTree &tree, const QJsonArray &groups, const QString &what)
{
    for (const QJsonValue &g : groups) {
        const QJsonObject group = g.toObject();
        // Each group becomes a node first, and its items are added under the id that node returns.
        // `what` names the kind of execution in any refusal message.
        const qint64 parent = tree.addGroup(group.value(QLatin1String("descricao")).toString());
        for (const QJsonValue &i : group.value(QLatin1String("items")).toArray()) {
            const QJsonObject item = i.toObject();
            tree.addItem(parent, item.value(QLatin1String("descricao")).toString(),
                         identifier(item.value(QLatin1String("execucao")), what));
        }
    }
}

// A row's value as its column's dictionary type wants it bound.
QVariant valueFor(const FieldDef *field, const QJsonValue &value)
{
    // A null or absent value binds as a null QVariant. A column the table does not describe gets
    // no type, so its value falls through to the plain JSON conversion at the end.
    if (value.isNull() || value.isUndefined())
        return {};
    const std::optional<FieldType> type = field ? field->type() : std::nullopt;
    if (type && FieldTypes::isNumeric(*type)) {
        // JSON numbers go through toInteger, so decimal amounts are read from strings such as
        // "12.50". Either way the text must parse as a plain Decimal, or the document is refused.
        const QString text = value.isString() ? value.toString() : QString::number(value.toInteger());
        const std::optional<Decimal> d = Decimal::parsePlain(text);
        if (!d)
            throw badDocument(QStringLiteral("valor \"%1\" do campo %2").arg(text, field->campo));
        return QVariant::fromValue(*d);
    }
    // Comparing an empty optional with a type is false, so untyped columns skip this branch. Date
    // and time fields need ISO 8601 text; anything else refuses the document.
    if (type == FieldType::Date || type == FieldType::DateTime) {
        const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (!when.isValid())
            throw badDocument(QStringLiteral("data \"%1\" do campo %2").arg(value.toString(), field->campo));
        return when;
    }
    return value.toVariant();
}

// One row as columns and bound values, read and checked before anything is
// written.
struct PreparedRow
{
    QStringList columns;
    SqlParams values;
};

PreparedRow prepareRow(const TableDef &table, const QJsonObject &row)
{
    PreparedRow out;
    // Keys come in QJsonObject's key order, and the column list and the values are filled in that
    // same order. Any key that passes identifier is accepted, even one the table does not
    // describe.
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString column = identifier(it.key(), QStringLiteral("coluna"));
        const auto field = std::find_if(table.fields.cbegin(), table.fields.cend(),
                                        [&](const FieldDef &f) { return f.campo == column; });
        out.columns << column;
        out.values.set(column, valueFor(field == table.fields.cend() ? nullptr : &*field, it.value()));
    }
    return out;
}

void insertRow(Connection &data, const QString &table, const PreparedRow &row)
{
    // SqlInsert::named builds the insert from the column names, and the values are bound by those
    // same names.
    data.execute(SqlInsert::named(table, row.columns), row.values);
}

// The installation's administrator works in the demonstration's windows at
// once: without grants its forms would refuse every insert and its queries
// every drill-down. Other users are granted as usual.
void grantAdministrator(Connection &data, const QList<FormDef> &forms, const QList<DemoQuery> &queries,
                        const QList<DemoQuery> &reports)
{
    // Without an ADMIN login no grant is written, and install still goes on.
    const QVariant admin = data.selectValue(QStringLiteral("SELECT USUARIO FROM USUARIOS WHERE LOGIN = 'ADMIN'"));
    if (admin.isNull())
        return;
    for (const FormDef &f : forms) {
        SqlParams grant = {{QStringLiteral("USUARIO"), admin}, {QStringLiteral("FORMULARIO"), f.formulario}};
        // The administrator receives every form right column as "S", so each demonstration form
        // allows every action for that user.
        for (const QString &right : CurrentUser::formRightColumns())
            grant.set(right, QStringLiteral("S"));
        // The grant's own names serve both as the insert's column list and as its bound values.
        data.execute(SqlInsert::named(QStringLiteral("USUARIOS_FORMULARIOS"), grant), grant);
    }
    const auto grantEach = [&](const QList<DemoQuery> &objects, const QString &table, const QString &column) {
        for (const DemoQuery &o : objects) {
            const SqlParams grant = {{QStringLiteral("USUARIO"), admin}, {column, o.code}};
            data.execute(SqlInsert::named(table, grant), grant);
        }
    };
    grantEach(queries, QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA"));
    grantEach(reports, QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("RELATORIO"));
}

// Rows of the dictionary's own tables that the demonstration's windows
// read (the CRM's special filters, task tabs and their columns, named SQL
// texts), checked against the tables the document may fill.
QList<std::pair<QString, SqlParams>> readDictionaryRows(const QJsonArray &groups)
{
    // Only these four dictionary tables may be filled. Naming any other table refuses the whole
    // document.
    static const QStringList allowed = {QStringLiteral("FILTROS_ESPECIAIS"), QStringLiteral("CRM_PARAMS"),
                                        QStringLiteral("CRM_CAMPOS"), QStringLiteral("INSTRUCOES_SQL")};
    QList<std::pair<QString, SqlParams>> rows;
    for (const QJsonValue &g : groups) {
        const QString table = identifier(g.toObject().value(QLatin1String("tabela")), QStringLiteral("tabela"));
        if (!allowed.contains(table))
            throw badDocument(QStringLiteral("linhas da tabela %1 do dicionário").arg(table));
        for (const QJsonValue &v : g.toObject().value(QLatin1String("values")).toArray()) {
            const QJsonObject row = v.toObject();
            SqlParams values;
            for (auto it = row.begin(); it != row.end(); ++it)
                values.set(identifier(it.key(), QStringLiteral("coluna")), it.value().toVariant());
            rows.append({table, values});
        }
    }
    return rows;
}

} // namespace

QByteArray DemoContent::document()
{
    // The document is embedded as a Qt resource. When it cannot be opened, an empty array is
    // returned.
    QFile file(QStringLiteral(":/talvenor/demo.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool DemoContent::install(Connection &dictionary, Connection &data, const QByteArray &json)
{
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(json, &error).object();
    // Any JSON syntax error refuses the document before anything is read from it.
    if (error.error != QJsonParseError::NoError)
        throw badDocument(error.errorString());

    // Everything is read and checked before anything is written.
    QList<TableDef> tables;
    QList<std::pair<QString, SqlParams>> totals;
    for (const QJsonValue &t : doc.value(QLatin1String("tables")).toArray()) {
        tables << readTable(t.toObject());
        totals << readTotals(t.toObject());
    }
    QList<FormDef> forms;
    QList<DemoObject> objects;
    for (const QJsonValue &f : doc.value(QLatin1String("forms")).toArray()) {
        forms << readForm(f.toObject());
        // forms.last() is the form just appended, so each form's grid looks are tied to its own
        // validated form name.
        objects << readObjects(forms.last().formulario, f.toObject());
    }
    QList<DemoQuery> queries;
    for (const QJsonValue &q : doc.value(QLatin1String("queries")).toArray())
        queries << readQuery(q.toObject());
    QList<DemoQuery> reports;
    for (const QJsonValue &r : doc.value(QLatin1String("reports")).toArray())
        reports << readReport(r.toObject());
    const QList<std::pair<QString, SqlParams>> dictionaryRows =
        readDictionaryRows(doc.value(QLatin1String("dictionaryRows")).toArray());
    const QString crmTabs = doc.value(QLatin1String("crmTabs")).toString();
    // Rows go in the order listed, masters before their details, since the
    // tables' foreign keys check every row as it arrives.
    QList<std::pair<QString, QList<PreparedRow>>> rows;
    for (const QJsonValue &r : doc.value(QLatin1String("rows")).toArray()) {
        const QString table = identifier(r.toObject().value(QLatin1String("tabela")), QStringLiteral("tabela"));
        // Rows may only target tables the document describes. The matching TableDef supplies the
        // column types that valueFor uses.
        const auto t = std::find_if(tables.cbegin(), tables.cend(), [&](const TableDef &d) { return d.tabela == table; });
        if (t == tables.cend())
            throw badDocument(QStringLiteral("linhas da tabela %1, que o documento não descreve").arg(table));
        QList<PreparedRow> prepared;
        for (const QJsonValue &row : r.toObject().value(QLatin1String("values")).toArray())
            prepared << prepareRow(*t, row.toObject());
        rows.append({table, prepared});
    }

    // If any of the document's forms is already in the dictionary, the content counts as installed
    // and nothing is written. A second install after a completed one therefore returns false.
    for (const FormDef &f : forms) {
        if (!dictionary.select(QStringLiteral("SELECT FORMULARIO FROM FORMULARIOS WHERE FORMULARIO = :F"),
                               {{QStringLiteral("F"), f.formulario}})
                 .isEmpty())
            return false;
    }

    {
        // All dictionary definitions share this one transaction and are committed together only
        // after the last definition row is written.
        Transaction transaction(dictionary);
        for (const TableDef &t : tables)
            DictionaryRows::writeTable(dictionary, t);
        for (const FormDef &f : forms) {
            DictionaryRows::writeForm(dictionary, f);
            // Only the first print document is stored in the form's IMPRESSAO column.
            if (!f.impressoes.isEmpty())
                dictionary.execute(QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = :I WHERE FORMULARIO = :F"),
                                   {{QStringLiteral("I"), f.impressoes.first()}, {QStringLiteral("F"), f.formulario}});
        }
        for (const DemoObject &o : objects)
            StoredProperties::save(dictionary, o.form, o.object, o.stream);
        // Definition rows go in this order: totals, query rows, report rows, then the dictionary's
        // own rows.
        QList<std::pair<QString, SqlParams>> definitions = totals;
        for (const DemoQuery &q : queries + reports)
            definitions << q.rows;
        definitions << dictionaryRows;
        for (const auto &[table, values] : std::as_const(definitions))
            dictionary.execute(SqlInsert::named(table, values), values);
        transaction.commit();
    }

    // Tables are built from the definitions committed above, one per TableDef, in document order.
    ApplyTableDdl ddl(dictionary, data);
    for (const TableDef &t : tables)
        ddl.run(t.tabela);

    // The menu lives in the dictionary database, reached from the data
    // connection as the menu windows reach it.
    const QString dictionarySchema = data.schemaOf(dictionary.params().database);
    MenuTree menu(data, dictionarySchema, MenuKind::Forms, 0, true);
    addMenu(menu, doc.value(QLatin1String("menu")).toArray(), QStringLiteral("formulário"));
    MenuTree queryMenu(data, dictionarySchema, MenuKind::Queries, 0, true);
    addMenu(queryMenu, doc.value(QLatin1String("queryMenu")).toArray(), QStringLiteral("consulta"));
    MenuTree reportMenu(data, dictionarySchema, MenuKind::Reports, 0, true);
    addMenu(reportMenu, doc.value(QLatin1String("reportMenu")).toArray(), QStringLiteral("relatório"));

    // The data rows, the administrator's grants and the CRM tabs share one transaction. Grants
    // come after the rows, in the same commit.
    Transaction transaction(data);
    for (const auto &[table, prepared] : rows) {
        for (const PreparedRow &row : prepared)
            insertRow(data, table, row);
    }
    grantAdministrator(data, forms, queries, reports);
    // The CRM's task tabs the administrator sees.
    if (!crmTabs.isEmpty())
        data.execute(QStringLiteral("UPDATE USUARIOS SET CRM_ATIVOS = :T WHERE LOGIN = 'ADMIN'"),
                     {{QStringLiteral("T"), crmTabs}});
    transaction.commit();
    return true;
}

bool DemoContent::installInto(const QString &root, const QString &server)
{
    // The installation settings supply the SQL login for both connections, and each connection is
    // marked with the client login ADMIN. The default EnvironmentSpec supplies the names of the
    // data and dictionary databases.
    const InstallationSettings settings = InstallationSettings::load(root);
    const EnvironmentSpec environment;
    const ServerAddress address = ServerAddress::parse(server);
    ConnectionParams dictionaryParams =
        NamedDatabases::dictionaryConnection(address, environment.dataDatabase, environment.dictionaryDatabase);
    ConnectionParams dataParams =
        NamedDatabases::dataConnection(address, environment.dataDatabase, environment.dictionaryDatabase);
    for (ConnectionParams *p : {&dictionaryParams, &dataParams}) {
        p->user = settings.sqlLogin;
        p->clientLogin = QStringLiteral("ADMIN");
    }
    auto dictionary = Connection::open(dictionaryParams);
    auto data = Connection::open(dataParams);
    // Returns false when the document's forms already exist in the dictionary; a refused document
    // throws UserError instead.
    return install(*dictionary, *data, document());
}
