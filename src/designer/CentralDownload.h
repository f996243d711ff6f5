// The update download: dictionary objects copied from a central dictionary
// into the installation's own, for the object designer's kinds and for the
// table designer's tables and named SQL texts.
//
// Promises:
// - Nothing is written before the central lists are read, the central
//   schema is known not to be newer than the local one and every table the
//   run copies is known to have on the local side every column it has on
//   the central side (RowCopier); a failure there writes nothing.
// - Each object is replaced in one transaction of the local dictionary:
//   its deletion, the copy of its master and of its downloaded details,
//   all or nothing. A failure stops the run with the server's message;
//   objects done before stay done.
// - An object that exists locally and is not to be replaced is never
//   touched. A replaced object comes back with the central details only.
//   Tables not downloaded with a kind (a form's functions, auxiliary
//   queries and workflow steps) are never touched.
// - Dates are compared as date-times; an empty central date is never
//   newer, an empty local date is older than any other.
// - Rows are copied by column name, neither stamped nor logged.
#pragma once

#include "designer/DesignerPage.h"
#include "designer/DictionaryKinds.h"
#include "designer/RowCopier.h"

#include <functional>
#include <optional>

class Connection;

class CentralDownload
{
public:
    enum class Mode {
        Selected,            // "Objeto Selecionado"
        New,                 // "Novos Objetos"
        NewAndChanged,       // "Novos Objetos e Objetos Alterados"
        AllExceptCustomised, // "Todos" > "Exceto Customizados"
        AllWithoutException, // "Todos" > "Sem Excessão"
    };
    // The table designer's pages a download tells apart.
    enum class TablePage { Tables, Routines, FreeSql };

    struct Result
    {
        // One line per object copied ("Formulário:" + code).
        QStringList lines;
        // What the developer should be told (an object the central
        // dictionary lacks, kept).
        QStringList notices;
        // The list of updated objects is shown (every mode but the
        // selected object's).
        bool showList = false;
    };

    // The mode of a "Download de Atualização" entry, by its caption.
    static std::optional<Mode> modeOfEntry(const QString &caption);

    // `progress` gets (position, maximum) as the run advances.
    CentralDownload(Connection &central, Connection &local, std::function<void(int, int)> progress = {});

    // The object designer's entries; `page` and `code` are the current
    // page and object (the selected object's mode).
    Result runObjects(Mode mode, DesignerPage page, const QString &code);
    // The table designer's entries; `name` is the current table or text.
    Result runTables(Mode mode, TablePage page, const QString &name);

    // The local rows of `table` whose `keyColumn` is `keyValue` replaced by
    // the central ones, in the caller's transaction.
    void copyDictionaryRows(const QString &table, const QString &keyColumn, const QVariant &keyValue);

private:
    enum class Scope { None, All, One };
    enum class Replace { Never, IfChanged, IfNotCustomised, Always };
    struct KindRun
    {
        DictionaryKind kind;
        Scope scope = Scope::All;
        QString code;
        Replace replace = Replace::Never;
        // Local objects the central dictionary lacks are deleted whole
        // (when not customised, unless the rule is Always).
        bool dropLocalOnly = false;
    };
    // What a mode does to a kind it may replace.
    static void applyMode(Mode mode, KindRun &run);
    Result run(const QList<KindRun> &runs, bool showList);
    void requireCentralSchemaNotNewer();

    Connection &mCentral;
    Connection &mLocal;
    std::function<void(int, int)> mProgress;
    RowCopier mCopier;
};
