/*
 * Copies dictionary objects from a central dictionary connection into the local one. A caller
 * picks a mode by its menu caption, and runObjects or runTables turns it into one KindRun per
 * dictionary kind. run lists the central and local objects of each kind and checks the schema
 * version and the copier before any write. Then it adds, replaces or drops object by object, each
 * inside a savepoint. Progress is reported as (done, total) over the central objects listed, and
 * the result holds a line per copied object plus notices.
 */
#include "designer/CentralDownload.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

#include <QDateTime>

namespace {

// One row of a kind's master table as listed: its key, its last change time and its customised
// flag.
struct ListedObject
{
    QVariant key;
    QDateTime changed;
    QVariant customised;
};

// An object's key as the lists compare it: codes trimmed, numbers as text.
QString downloadKeyText(const QVariant &key)
{
    // For example, the codes 'ABC  ' and 'ABC' meet, and so does a key read as a number on one
    // side and as text on the other.
    return key.toString().trimmed();
}

QList<ListedObject> listObjects(Connection &connection, const DictionaryKindInfo &info, const QString &where,
                                const SqlParams &params)
{
    // The where text follows the table name directly; an empty one lists every object.
    const auto rows = connection.query(QStringLiteral("SELECT %1, ULTIMA_ALTERACAO, CUSTOMIZADO FROM %2%3 ORDER BY %1")
                                           .arg(info.keyColumn, info.masterTable, where),
                                       params);
    QList<ListedObject> objects;
    while (rows->next())
        objects.append({rows->value(0), rows->value(1).toDateTime(), rows->value(2)});
    return objects;
}

// As COALESCE(CUSTOMIZADO, 'N') <> 'N' reads it.
bool isCustomised(const QVariant &flag)
{
    // For example, null and 'N' count as not customised, and 'X' or any other text counts as
    // customised.
    return !flag.isNull() && flag.toString() != QLatin1String("N");
}

} // namespace

// mCopier works between the same two connections.
CentralDownload::CentralDownload(Connection &central, Connection &local, std::function<void(int, int)> progress)
    : mCentral(central), mLocal(local), mProgress(std::move(progress)), mCopier(central, local)
{
}

// An exact match on the menu caption; any other text gives no mode.
std::optional<CentralDownload::Mode> CentralDownload::modeOfEntry(const QString &caption)
{
    static const QList<std::pair<QString, Mode>> kModes{
        {QStringLiteral("Objeto Selecionado"), Mode::Selected},
        {QStringLiteral("Novos Objetos"), Mode::New},
        {QStringLiteral("Novos Objetos e Objetos Alterados"), Mode::NewAndChanged},
        {QStringLiteral("Exceto Customizados"), Mode::AllExceptCustomised},
        {QStringLiteral("Sem Excessão"), Mode::AllWithoutException},
    };
    for (const auto &[entry, mode] : kModes) {
        if (entry == caption)
            return mode;
    }
    return std::nullopt;
}

void CentralDownload::requireCentralSchemaNotNewer()
{
    const QString sql = QStringLiteral("SELECT MAX(VERSAO) FROM VERSAO_ESQUEMA");
    // An empty version table yields a null value, which toInt reads as 0.
    const int central = mCentral.selectValue(sql).toInt();
    const int local = mLocal.selectValue(sql).toInt();
    if (central > local)
        throw UserError(QStringLiteral("O Dicionário Central Está numa Versão Mais Nova (%1) que a Deste Dicionário (%2): "
                                       "Atualize o TALVENOR Antes do Download...")
                            .arg(central)
                            .arg(local));
}

void CentralDownload::copyDictionaryRows(const QString &table, const QString &keyColumn, const QVariant &keyValue)
{
    // The local rows for the key are deleted first, so the copy does not meet the old rows.
    mLocal.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY").arg(table, keyColumn), {{QStringLiteral("KEY"), keyValue}});
    mCopier.copy({table, keyColumn, keyValue, {}, {}, {}});
}

// Selected and New change nothing here.
void CentralDownload::applyMode(Mode mode, KindRun &r)
{
    switch (mode) {
    case Mode::NewAndChanged: r.replace = Replace::IfChanged; break;
    case Mode::AllExceptCustomised:
        r.replace = Replace::IfNotCustomised;
        r.dropLocalOnly = true;
        break;
    case Mode::AllWithoutException:
        r.replace = Replace::Always;
        r.dropLocalOnly = true;
        break;
    case Mode::Selected:
    case Mode::New: break;
    }
}

CentralDownload::Result CentralDownload::runObjects(Mode mode, DesignerPage page, const QString &code)
{
    QList<KindRun> runs;
    // With Selected, an unknown page or a blank code returns an empty Result without touching
    // either database. Otherwise every object-designer kind still gets a run, but only the page's
    // kind lists its one object; the others use Scope::None.
    if (mode == Mode::Selected) {
        const DictionaryKindInfo *selected = DictionaryKinds::ofPage(page);
        if (!selected || code.trimmed().isEmpty())
            return {};
        for (const DictionaryKind kind : DictionaryKinds::objectDesignerKinds()) {
            KindRun r{kind, Scope::None};
            if (kind == selected->kind)
                r = {kind, Scope::One, code.trimmed(), Replace::Always};
            runs << r;
        }
        return run(runs, false);
    }
    const QList<DictionaryKind> replaceable = DictionaryKinds::replaceableKinds();
    for (const DictionaryKind kind : DictionaryKinds::objectDesignerKinds()) {
        // Kinds outside replaceableKinds keep their initial settings whatever the mode.
        KindRun r{kind};
        if (replaceable.contains(kind))
            applyMode(mode, r);
        runs << r;
    }
    return run(runs, true);
}

CentralDownload::Result CentralDownload::runTables(Mode mode, TablePage page, const QString &name)
{
    KindRun tables{DictionaryKind::Table};
    KindRun texts{DictionaryKind::NamedSql};
    if (mode == Mode::Selected) {
        // The free SQL page has nothing to download.
        if (page == TablePage::FreeSql || name.trimmed().isEmpty())
            return {};
        KindRun &selected = page == TablePage::Tables ? tables : texts;
        selected.scope = Scope::One;
        selected.code = name.trimmed();
        selected.replace = Replace::Always;
        return run({tables, texts}, false);
    }
    // The "Todos" modes replace tables only; named texts are replaced when
    // changed, else only added.
    applyMode(mode, tables);
    if (mode == Mode::NewAndChanged)
        applyMode(mode, texts);
    return run({tables, texts}, true);
}

CentralDownload::Result CentralDownload::run(const QList<KindRun> &runs, bool showList)
{
    Result result;
    result.showList = showList;

    // Everything read and checked before the first write.
    requireCentralSchemaNotNewer();
    QList<QList<ListedObject>> central;
    QList<QList<ListedObject>> local;
    int total = 0;
    for (const KindRun &r : runs) {
        const DictionaryKindInfo &info = DictionaryKinds::of(r.kind);
        QString where;
        SqlParams params;
        // WHERE 1 = 0 lists no central object for a kind with Scope::None; its local objects are
        // still listed.
        if (r.scope == Scope::None) {
            where = QStringLiteral(" WHERE 1 = 0");
        } else if (r.scope == Scope::One) {
            where = QStringLiteral(" WHERE %1 = :CODE").arg(info.keyColumn);
            // The CRM tabs are numbered: a number is compared as one.
            bool numeric = false;
            const qlonglong number = r.code.toLongLong(&numeric);
            // For example, code '12' for Crm binds the number 12; for any other kind, or a
            // non-numeric code, the trimmed text is bound.
            params.set(QStringLiteral("CODE"), numeric && r.kind == DictionaryKind::Crm ? QVariant(number) : QVariant(r.code));
        }
        central << listObjects(mCentral, info, where, params);
        // The local list is never filtered, because dropping local-only objects needs every local
        // key.
        local << listObjects(mLocal, info, QString(), {});
        total += int(central.last().size());
        if (r.scope != Scope::None) {
            mCopier.check(info.masterTable);
            for (const QString &detail : info.downloadDetails)
                mCopier.check(detail);
        }
    }
    // total counts central objects only; dropping local-only objects does not advance the
    // progress.
    int position = 0;
    if (mProgress)
        mProgress(position, total);

    for (qsizetype k = 0; k < runs.size(); ++k) {
        const KindRun &r = runs[k];
        const DictionaryKindInfo &info = DictionaryKinds::of(r.kind);
        QHash<QString, const ListedObject *> localByKey;
        // The pointers stay valid because local is not changed while this kind is processed.
        for (const ListedObject &o : std::as_const(local[k]))
            localByKey.insert(downloadKeyText(o.key), &o);
        QSet<QString> centralKeys;

        // Deletes details before the master and copies the master before its details, inside one
        // savepoint whose commit is reached only when every step succeeded.
        const auto replaceObject = [&](const QVariant &key, bool deleteFirst, bool copy) {
            Savepoint whole(mLocal);
            if (deleteFirst) {
                for (const QString &detail : info.downloadDetails)
                    mLocal.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY").arg(detail, info.keyColumn),
                                   {{QStringLiteral("KEY"), key}});
                mLocal.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY").arg(info.masterTable, info.keyColumn),
                               {{QStringLiteral("KEY"), key}});
            }
            if (copy) {
                mCopier.copy({info.masterTable, info.keyColumn, key, {}, {}, {}});
                for (const QString &detail : info.downloadDetails)
                    copyDictionaryRows(detail, info.keyColumn, key);
            }
            whole.commit();
        };

        for (const ListedObject &c : std::as_const(central[k])) {
            const QString keyText = downloadKeyText(c.key);
            centralKeys.insert(keyText);
            const ListedObject *l = localByKey.value(keyText);
            bool replace = false;
            if (l) {
                switch (r.replace) {
                case Replace::Never: break;
                case Replace::Always: replace = true; break;
                case Replace::IfNotCustomised: replace = !isCustomised(l->customised); break;
                case Replace::IfChanged:
                    // IfChanged needs a valid central time that is later than the local one (or a
                    // missing local time) and a local flag whose text is exactly 'N'; a null flag
                    // gives empty text here.
                    replace = c.changed.isValid() && (!l->changed.isValid() || l->changed < c.changed)
                              && l->customised.toString() == QLatin1String("N");
                    break;
                }
            }
            // An object missing locally is always copied; deleteFirst is true only when a local
            // object is replaced.
            if (!l || replace) {
                replaceObject(c.key, replace, true);
                result.lines << info.listLine + c.key.toString().trimmed();
            }
            if (mProgress)
                mProgress(++position, total);
        }

        // A single requested object absent from the central list leaves the local one untouched
        // and adds a notice.
        if (r.scope == Scope::One && central[k].isEmpty()) {
            result.notices << QStringLiteral("O Objeto %1 Não Existe no Dicionário Central: o Objeto Local Foi Mantido...")
                                  .arg(r.code);
        }
        // Local objects whose key the central list lacks are deleted without a copy; under
        // Replace::Always even customised ones are deleted.
        if (r.dropLocalOnly) {
            for (const ListedObject &l : std::as_const(local[k])) {
                if (centralKeys.contains(downloadKeyText(l.key)))
                    continue;
                if (r.replace == Replace::Always || !isCustomised(l.customised))
                    replaceObject(l.key, true, false);
            }
        }
    }
    return result;
}
