/*
 * Reads and edits one menu tree of the designer (forms, queries, reports, cubes or dashboards)
 * through the MenuKindInfo entry that names the kind's menu table, its grant table and column, and
 * its type numbers. load() fetches rows: every row for an editor, otherwise the granted items and
 * their ancestor groups. arrange() turns those rows into depth-first nodes with depths. insert(),
 * setDescription(), setOrdering(), move() and remove() change single rows once requireEditor()
 * lets them through. New REGISTRO values are MAX+1 read inside the write's transaction, and
 * registerObject() repeats that read when a concurrent insert takes the same value. addFavourite()
 * writes FAVORITOS rows for the current user.
 */
#include "designer/MenuTree.h"

#include "common/Errors.h"
#include "common/db/SqlInsert.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

// The refusal requireEditor() throws for a MenuTree built without the editor right.
const QString kRestricted = QStringLiteral("Acesso Restrito...");

// One entry per kind, written positionally in the order MenuKindInfo declares its fields.
// MenuKindInfo::of() indexes this list by the enum's integer value, so the list order must follow
// MenuKind's order.
QList<MenuKindInfo> makeKinds()
{
    const QString favourites = QStringLiteral("Adicionar em Favoritos");
    const QString refresh = QStringLiteral("Atualizar Ordem");
    return {
        {MenuKind::Forms, QStringLiteral("TFFuncoes"), QStringLiteral("FFUNCOES"), QStringLiteral("Funções"),
         QStringLiteral("MENU"), QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("FORMULARIO"), 1,
         QStringLiteral("TFExecute"), QStringLiteral("FORM_"), 1, favourites, refresh, QStringLiteral("FORMULARIO"),
         true, false, true, true},
        {MenuKind::Queries, QStringLiteral("TFFuncoes_Cons"), QStringLiteral("FFUNCOES_CONS"), QStringLiteral("Consultas"),
         QStringLiteral("MENU_CONS"), QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA"), 2,
         QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), 2, favourites, refresh, QStringLiteral("CONSULTA"),
         false, true, false, true},
        // The report tree's entry is spelt as users have always seen it.
        {MenuKind::Reports, QStringLiteral("TFFuncoes_Relat"), QStringLiteral("FFUNCOES_RELAT"), QStringLiteral("Relatórios"),
         QStringLiteral("MENU_RELAT"), QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("RELATORIO"), 3,
         QStringLiteral("TFExecute_Relat"), QStringLiteral("RELAT_"), 3, QStringLiteral("Adicionar em Favirotos"), refresh,
         QStringLiteral("RELATORIO"), false, true, false, true},
        // Cube favourites carry the cube's menu type, 5, so the favourites
        // group can tell them from the three kinds it always knew.
        {MenuKind::Cubes, QStringLiteral("TFFuncoes_Cubos"), QStringLiteral("FFUNCOES_CUBOS"), QStringLiteral("Cubos"),
         QStringLiteral("MENU_CUBOS"), QStringLiteral("USUARIOS_CUBOS"), QStringLiteral("CUBO"), 5,
         QStringLiteral("TFExecute_Cube"), QStringLiteral("CUBO_"), 5, favourites, QStringLiteral("Atualizar Lista"),
         QStringLiteral("CUBO"), false, true, false, false},
        {MenuKind::Dashboards, QStringLiteral("TFFuncoes_Paineis"), QStringLiteral("FFUNCOES_PAINEIS"),
         QStringLiteral("Paineis"), QStringLiteral("MENU_PAINEIS"), QStringLiteral("USUARIOS_PAINEIS"),
         QStringLiteral("PAINEL"), 6, QStringLiteral("TFExecute_Painel"), QStringLiteral("PAINEL_"), 0, QString(), refresh,
         QStringLiteral("DASHBOARD"), false, true, false, true},
    };
}

// The ORDENACAO each tree delivers and the order its rows are read in,
// per kind and per right.
struct Reading
{
    // The SQL expression that load() selects AS ORDENACAO.
    QString ordering;
    // The ORDER BY list that load() uses.
    QString order;
};

// Example: a report row with an empty ORDENACAO and REGISTRO 42 reads as '42' for an editor,
// because NULLIF turns '' into NULL and COALESCE falls back to the REGISTRO text. Anyone else also
// reads '42', since their reading ignores ORDENACAO. Forms fall back to DESCRICAO instead, and an
// editor's cube tree selects the raw REGISTRO.
Reading readingOf(MenuKind kind, bool editor)
{
    const QString asText = QStringLiteral("CAST(REGISTRO AS VARCHAR(20))");
    const QString orAsText = QStringLiteral("COALESCE(NULLIF(ORDENACAO, ''), CAST(REGISTRO AS VARCHAR(20)))");
    switch (kind) {
    case MenuKind::Forms:
        return {QStringLiteral("COALESCE(NULLIF(ORDENACAO, ''), DESCRICAO)"), QStringLiteral("REGISTRO_PAI, DESCRICAO")};
    case MenuKind::Queries:
        return {editor ? orAsText : asText, QStringLiteral("DESCRICAO")};
    case MenuKind::Reports:
        return {editor ? orAsText : asText, QStringLiteral("REGISTRO_PAI, DESCRICAO")};
    case MenuKind::Cubes:
        return editor ? Reading{QStringLiteral("REGISTRO"), QStringLiteral("REGISTRO")}
                      : Reading{asText, QStringLiteral("DESCRICAO")};
    case MenuKind::Dashboards:
        return {editor ? orAsText : asText, QStringLiteral("ORDENACAO")};
    }
    // Reached only for a value outside the five kinds handled above.
    return {};
}

// The column positions follow the SELECT list load() builds: REGISTRO, REGISTRO_PAI, DESCRICAO,
// EXECUCAO, TIPO, ORDENACAO.
MenuItem readItem(const RowSet &rows, qsizetype i)
{
    MenuItem item;
    item.registro = rows.value(i, 0).toLongLong();
    // A NULL REGISTRO_PAI leaves parent empty, which makes the item a top in arrange().
    if (!rows.value(i, 1).isNull())
        item.parent = rows.value(i, 1).toLongLong();
    item.descricao = rows.value(i, 2).toString();
    item.execucao = rows.value(i, 3).toString();
    item.tipo = rows.value(i, 4).toInt();
    item.ordenacao = rows.value(i, 5).toString();
    return item;
}

QVariant parentValue(std::optional<qint64> parent)
{
    // An absent parent binds as NULL, so the row is stored at the top level.
    return parent ? QVariant(*parent) : QVariant();
}

} // namespace

const MenuKindInfo &MenuKindInfo::of(MenuKind kind)
{
    static const QList<MenuKindInfo> kinds = makeKinds();
    return kinds[static_cast<int>(kind)];
}

const QList<MenuKind> &MenuKindInfo::all()
{
    // The same order as makeKinds().
    static const QList<MenuKind> kinds = {MenuKind::Forms, MenuKind::Queries, MenuKind::Reports, MenuKind::Cubes,
                                          MenuKind::Dashboards};
    return kinds;
}

MenuTree::MenuTree(Connection &data, QString dictionarySchema, MenuKind kind, qint64 user, bool editor)
    : mData(data), mSchema(std::move(dictionarySchema)), mInfo(MenuKindInfo::of(kind)), mUser(user), mEditor(editor)
{
}

QString MenuTree::menuTable() const
{
    // The kind's menu table, qualified with the dictionary schema in the connection's SQL dialect;
    // every statement below goes through it.
    return mData.dialect().qualified(mSchema, mInfo.table);
}

QString MenuTree::cycleMessage()
{
    return QStringLiteral("Um Item Não Pode Ser Movido Para Dentro de Si Mesmo ou de Um de Seus Sub-Grupos...");
}

QList<MenuItem> MenuTree::load() const
{
    const Reading reading = readingOf(mInfo.kind, mEditor);
    const QString columns = QStringLiteral("REGISTRO, REGISTRO_PAI, DESCRICAO, EXECUCAO, TIPO, ") + reading.ordering +
                            QStringLiteral(" AS ORDENACAO");
    QString sql;
    SqlParams params;
    // An editor reads every row of the table, granted or not.
    if (mEditor) {
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, menuTable(), reading.order);
    } else {
        // The granted items, then their groups upwards: UNION (not UNION
        // ALL) takes a row once, so a parent link that loops ends the
        // recursion instead of running forever.
        sql = QStringLiteral("WITH RECURSIVE GRANTED(REGISTRO, REGISTRO_PAI) AS ("
                             "SELECT M.REGISTRO, M.REGISTRO_PAI FROM %1 M WHERE M.EXECUCAO IN "
                             "(SELECT G.%2 FROM %3 G WHERE G.USUARIO = :USUARIO) "
                             "UNION SELECT P.REGISTRO, P.REGISTRO_PAI FROM %1 P "
                             "JOIN GRANTED C ON P.REGISTRO = C.REGISTRO_PAI) "
                             "SELECT %4 FROM %1 WHERE REGISTRO IN (SELECT REGISTRO FROM GRANTED) ORDER BY %5")
                  .arg(menuTable(), mInfo.grantColumn, mInfo.grantTable, columns, reading.order);
        // Only the user is bound; the table and column names come from MenuKindInfo.
        params.set(QStringLiteral("USUARIO"), mUser);
    }
    const RowSet rows = mData.select(sql, params);
    QList<MenuItem> items;
    items.reserve(rows.rowCount());
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        items.append(readItem(rows, i));
    return items;
}

QList<MenuNode> MenuTree::arrange(const QList<MenuItem> &items, bool sortByDescription)
{
    // Maps each REGISTRO to its position. A duplicated REGISTRO keeps the last position, because
    // QHash::insert replaces the earlier one.
    QHash<qint64, qsizetype> byKey;
    for (qsizetype i = 0; i < items.size(); ++i)
        byKey.insert(items[i].registro, i);

    // An item is at the top when it has no parent, its parent is not among
    // the rows, or its chain of parents loops.
    auto isTop = [&](const MenuItem &item) {
        // Trace: for A(1, parent 2) and B(2, parent 1), the walk from A visits 2 and then 1, which
        // is already seen, so A is a top; B is a top the same way. An item below such a loop also
        // ends on a repeated key and becomes a top.
        QSet<qint64> seen{item.registro};
        std::optional<qint64> parent = item.parent;
        while (parent && byKey.contains(*parent)) {
            if (seen.contains(*parent))
                return true;
            seen.insert(*parent);
            parent = items[byKey.value(*parent)].parent;
        }
        // The walk left the rows without looping, so the item is a top only when its direct parent
        // is absent or is not among the rows.
        return !item.parent || !byKey.contains(*item.parent);
    };

    QHash<qint64, QList<qsizetype>> children;
    QList<qsizetype> tops;
    // Every item becomes either a top or a child listed once under its direct parent's REGISTRO.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (isTop(items[i]))
            tops.append(i);
        else
            children[*items[i].parent].append(i);
    }
    // Captions sort as Portuguese readers expect, whatever the machine's
    // locale: accents and case do not move an item.
    QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Copies a level and, when asked, orders it by caption. stable_sort keeps load()'s SQL order
    // among equal captions, and without sorting that order stands as it is.
    auto sorted = [&](QList<qsizetype> level) {
        if (sortByDescription) {
            std::stable_sort(level.begin(), level.end(), [&](qsizetype a, qsizetype b) {
                return collator.compare(items[a].descricao, items[b].descricao) < 0;
            });
        }
        return level;
    };

    QList<MenuNode> out;
    out.reserve(items.size());
    QSet<qsizetype> placed;
    // Depth-first placement: an item, then its sorted children one level deeper. The placed set
    // keeps an index from being emitted twice, for instance when duplicate REGISTRO values share
    // the same children.
    std::function<void(qsizetype, int)> place = [&](qsizetype index, int depth) {
        if (placed.contains(index))
            return;
        placed.insert(index);
        out.append({items[index], depth});
        for (qsizetype child : sorted(children.value(items[index].registro)))
            place(child, depth + 1);
    };
    // Example: tops "b" and "A" sorted give A at depth 0, then A's children at depth 1, then b at
    // depth 0.
    for (qsizetype top : sorted(tops))
        place(top, 0);
    // Items inside a loop that no top item reaches.
    for (qsizetype i = 0; i < items.size(); ++i)
        place(i, 0);
    // Each index of items appears in out exactly once.
    return out;
}

// Guards insert(), setDescription(), setOrdering(), move() and remove(); registerObject() and
// addFavourite() do not call it.
void MenuTree::requireEditor() const
{
    if (!mEditor)
        throw UserError(kRestricted);
}

qint64 MenuTree::insert(std::optional<qint64> parent, const QString &descricao, const QString &execucao)
{
    requireEditor();
    // MAX+1 is read inside the same transaction as the insert: the first row of an empty table
    // gets 1, and a table whose highest REGISTRO is 41 gets 42.
    Transaction transaction(mData);
    const qint64 registro =
        mData.selectValue(QStringLiteral("SELECT COALESCE(MAX(REGISTRO), 0) + 1 FROM %1").arg(menuTable())).toLongLong();
    // DESCRICAO and EXECUCAO are cut to 100 characters. An empty EXECUCAO is stored as NULL, which
    // is how addGroup() and addSubGroup() rows are written.
    SqlParams params{{QStringLiteral("REGISTRO"), registro},
                     {QStringLiteral("REGISTRO_PAI"), parentValue(parent)},
                     {QStringLiteral("DESCRICAO"), descricao.left(100)},
                     {QStringLiteral("EXECUCAO"), execucao.isEmpty() ? QVariant() : QVariant(execucao.left(100))},
                     {QStringLiteral("TIPO"), mInfo.menuType}};
    mData.execute(SqlInsert::named(menuTable(), params), params);
    transaction.commit();
    return registro;
}

qint64 MenuTree::registerObject(const QString &descricao, const QString &execucao)
{
    // Another developer may take the same REGISTRO between the read and the
    // insert: the loser reads it again.
    for (int attempt = 1;; ++attempt) {
        // There are at most five attempts. Any error other than a unique violation, or a fifth
        // violation, is rethrown to the caller.
        try {
            return writeObjectEntry(descricao, execucao);
        } catch (const DatabaseError &e) {
            if (e.kind() != DbErrorKind::UniqueViolation || attempt == 5)
                throw;
        }
    }
}

// Unlike insert(), this needs no editor right, and it binds no REGISTRO_PAI.
qint64 MenuTree::writeObjectEntry(const QString &descricao, const QString &execucao)
{
    // Forms and queries get a new row on every call, with ORDENACAO set to the REGISTRO's text.
    // The other kinds reuse a row with the same EXECUCAO (first 100 characters) and TIPO.
    const bool alwaysNew = mInfo.kind == MenuKind::Forms || mInfo.kind == MenuKind::Queries;
    Transaction transaction(mData);
    if (!alwaysNew) {
        const QVariant existing = mData.selectValue(
            QStringLiteral("SELECT MIN(REGISTRO) FROM %1 WHERE EXECUCAO = :EXECUCAO AND TIPO = :TIPO").arg(menuTable()),
            {{QStringLiteral("EXECUCAO"), execucao.left(100)}, {QStringLiteral("TIPO"), mInfo.menuType}});
        // When matches exist, every such row takes the new DESCRICAO and the lowest REGISTRO is
        // returned; nothing is inserted.
        if (!existing.isNull()) {
            mData.execute(QStringLiteral("UPDATE %1 SET DESCRICAO = :DESCRICAO WHERE EXECUCAO = :EXECUCAO AND TIPO = :TIPO")
                              .arg(menuTable()),
                          {{QStringLiteral("DESCRICAO"), descricao.left(100)},
                           {QStringLiteral("EXECUCAO"), execucao.left(100)},
                           {QStringLiteral("TIPO"), mInfo.menuType}});
            transaction.commit();
            return existing.toLongLong();
        }
    }
    const qint64 registro =
        mData.selectValue(QStringLiteral("SELECT COALESCE(MAX(REGISTRO), 0) + 1 FROM %1").arg(menuTable())).toLongLong();
    SqlParams params{{QStringLiteral("REGISTRO"), registro},
                     {QStringLiteral("DESCRICAO"), descricao.left(100)},
                     {QStringLiteral("EXECUCAO"), execucao.left(100)},
                     {QStringLiteral("TIPO"), mInfo.menuType}};
    if (alwaysNew)
        params.set(QStringLiteral("ORDENACAO"), QString::number(registro));
    mData.execute(SqlInsert::named(menuTable(), params), params);
    transaction.commit();
    return registro;
}

qint64 MenuTree::addGroup(const QString &descricao)
{
    // A group is a row with neither a parent nor an EXECUCAO.
    return insert(std::nullopt, descricao, QString());
}

qint64 MenuTree::addSubGroup(qint64 parent, const QString &descricao)
{
    return insert(parent, descricao, QString());
}

qint64 MenuTree::addItem(std::optional<qint64> parent, const QString &descricao, const QString &execucao)
{
    return insert(parent, descricao, execucao);
}

void MenuTree::setDescription(qint64 registro, const QString &descricao)
{
    requireEditor();
    // A REGISTRO with no row updates nothing, and no error follows.
    mData.execute(QStringLiteral("UPDATE %1 SET DESCRICAO = :DESCRICAO WHERE REGISTRO = :REGISTRO").arg(menuTable()),
                  {{QStringLiteral("DESCRICAO"), descricao.left(100)}, {QStringLiteral("REGISTRO"), registro}});
}

void MenuTree::setOrdering(qint64 registro, const QString &ordenacao)
{
    requireEditor();
    // Kinds whose MenuKindInfo does not write ORDENACAO return with no change and no error;
    // otherwise the value is cut to 20 characters.
    if (!mInfo.writesOrdering)
        return;
    mData.execute(QStringLiteral("UPDATE %1 SET ORDENACAO = :ORDENACAO WHERE REGISTRO = :REGISTRO").arg(menuTable()),
                  {{QStringLiteral("ORDENACAO"), ordenacao.left(20)}, {QStringLiteral("REGISTRO"), registro}});
}

void MenuTree::move(qint64 registro, std::optional<qint64> newParent)
{
    requireEditor();
    Transaction transaction(mData);
    // Walk up from the new parent: meeting the item itself means the item
    // would end up inside its own branch.
    QSet<qint64> seen;
    // Example: moving 5 under 9 when 9's parent is 5 reaches 5 on the second step and is refused.
    // A nullopt newParent skips the walk and moves the item to the top.
    for (std::optional<qint64> at = newParent; at;) {
        if (*at == registro)
            throw UserError(cycleMessage());
        // A loop above the new parent that does not contain the item ends the walk instead of
        // repeating it.
        if (seen.contains(*at))
            break;
        seen.insert(*at);
        const QVariant up = mData.selectValue(
            QStringLiteral("SELECT REGISTRO_PAI FROM %1 WHERE REGISTRO = :REGISTRO").arg(menuTable()),
            {{QStringLiteral("REGISTRO"), *at}});
        at = up.isNull() ? std::nullopt : std::optional<qint64>(up.toLongLong());
    }
    // The walk's reads and this update share one transaction, so the check and the move commit
    // together.
    mData.execute(QStringLiteral("UPDATE %1 SET REGISTRO_PAI = :REGISTRO_PAI WHERE REGISTRO = :REGISTRO").arg(menuTable()),
                  {{QStringLiteral("REGISTRO_PAI"), parentValue(newParent)}, {QStringLiteral("REGISTRO"), registro}});
    transaction.commit();
}

void MenuTree::remove(qint64 registro)
{
    requireEditor();
    // Only the row itself is deleted. Its children keep a REGISTRO_PAI that no longer matches any
    // row, so arrange() then shows them at the top.
    mData.execute(QStringLiteral("DELETE FROM %1 WHERE REGISTRO = :REGISTRO").arg(menuTable()),
                  {{QStringLiteral("REGISTRO"), registro}});
}

bool MenuTree::addFavourite(const MenuItem &item) const
{
    // Returns false, without writing, for a kind whose favouriteType is 0 and for groups; no
    // editor right is needed.
    if (mInfo.favouriteType == 0 || item.isGroup())
        return false;
    Transaction transaction(mData);
    // A favourite is keyed by user, type and the item's EXECUCAO cut to 50 characters. An existing
    // favourite is left as it is, and false is returned.
    const SqlParams key{{QStringLiteral("USUARIO"), mUser},
                        {QStringLiteral("TIPO"), mInfo.favouriteType},
                        {QStringLiteral("NOME"), item.execucao.left(50)}};
    const QVariant existing = mData.selectValue(
        QStringLiteral("SELECT COUNT(*) FROM FAVORITOS WHERE USUARIO = :USUARIO AND TIPO = :TIPO AND NOME = :NOME"), key);
    if (existing.toLongLong() > 0)
        return false;
    SqlParams row = key;
    row.set(QStringLiteral("TITULO"), item.descricao.left(255));
    mData.execute(QStringLiteral("INSERT INTO FAVORITOS (USUARIO, TIPO, NOME, TITULO) VALUES (:USUARIO, :TIPO, :NOME, :TITULO)"),
                  row);
    transaction.commit();
    // Returns true only when a row was inserted; TITULO is the caption cut to 255 characters.
    return true;
}
