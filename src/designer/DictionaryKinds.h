// The one table of the kinds of dictionary object that travel between
// installations (the update download, the packages): for each kind its
// designer page, master table and key column, the detail tables the update
// download copies with it, the tables a package carries with the order of
// their rows, its line in the list of updated objects and its type in a
// package's object list. Nobody else repeats a list of these tables.
#pragma once

#include "designer/DesignerPage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class DictionaryKind { Form, Query, Cube, Report, EdiImport, EdiExport, Crm, Table, NamedSql };

// One table of an object's kind, with the columns its rows are read in
// order by (the object's key column first).
struct KindTable
{
    QString name;
    QStringList order;
};

struct DictionaryKindInfo
{
    DictionaryKind kind;
    // The object designer's page; none for the table designer's kinds.
    std::optional<DesignerPage> page;
    QString masterTable;
    QString keyColumn;
    // Copied with the master by the update download, in its order.
    QStringList downloadDetails;
    // Carried by a package, master first; empty when the kind is not
    // packaged.
    QList<KindTable> packageTables;
    // A package holds the kind's tables whole, not per object.
    bool packagedWhole = false;
    // Copied from a package into the local dictionary.
    bool downloadedFromPackage = false;
    // Its line in the list of updated objects: the prefix before the code.
    QString listLine;
    // Its type in a package's object list; empty when not listed.
    QString packageType;
};

class DictionaryKinds
{
public:
    // Every kind, in the update download's order (forms to CRM tabs), then
    // tables and named SQL texts.
    static const QList<DictionaryKindInfo> &all();
    static const DictionaryKindInfo &of(DictionaryKind kind);
    // The kind of an object designer page; none for dashboards and the
    // empty page.
    static const DictionaryKindInfo *ofPage(DesignerPage page);

    // The object designer's seven kinds, in the update download's order.
    static QList<DictionaryKind> objectDesignerKinds();
    // The six whose changed or uncustomised objects the update download
    // replaces (not the CRM tabs).
    static QList<DictionaryKind> replaceableKinds();
    // The tables a package download copies, in its order, with their rows'
    // order.
    static QList<KindTable> packageDownloadOrder();
    // Every packaged table: the download's and the CRM tables.
    static QStringList packagedTables();
    // The kind a packaged table belongs to; null for any other table.
    static const DictionaryKindInfo *ofPackagedTable(const QString &table);

    DictionaryKinds() = delete;
};
