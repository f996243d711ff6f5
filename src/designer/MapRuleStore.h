// Reads and writes the one text a definition map's rule button opens, and
// the lookup table of a field.
//
// Promises:
// - A write changes the mode's column of the one row the target names and
//   nothing else: no stamp, no change log (the map's editors write as the
//   dictionary's own plain datasets do).
// - A row deleted since the map was built is an error naming the table and
//   field (or integration), and nothing is written.
// - Every name and text is bound as a value.
#pragma once

#include "common/db/Cursor.h"
#include "designer/DefinitionMap.h"

#include <QList>
#include <QString>

class Connection;

class MapRuleStore
{
public:
    explicit MapRuleStore(Connection &dictionary) : mDictionary(dictionary) {}

    // The column a mode edits ("CV" is SQL_VALIDACAO); empty for none.
    static QString columnOf(const QString &mode);

    // The text of the rule `target` opens; throws UserError when its row is gone.
    QString read(const MapTarget &target) const;
    void write(const MapTarget &target, const QString &text);

    // An integration's type and complement, shown beside its SQL.
    struct Integration
    {
        int type = 0;
        QString complement;
    };
    Integration integration(const MapTarget &target) const;
    // Every integration type (TIPO, DESCRICAO), by DESCRICAO.
    QList<std::pair<int, QString>> integrationTypes() const;

    // The field's LOOKUP table, empty for none; throws when the field is gone.
    QString lookupOf(const QString &table, const QString &field) const;
    // LOOKUP := lookupTable, TIPO_LOOKUP := 1. A table the dictionary does
    // not hold is refused.
    void setLookup(const QString &table, const QString &field, const QString &lookupTable);
    // The dictionary tables whose name contains `text`, any letter case.
    QStringList tablesContaining(const QString &text) const;
    // The table's fields (CAMPO, TITULO), by CAMPO.
    QList<std::pair<QString, QString>> fieldsOf(const QString &table) const;

    // The table's DESCRICAO and TABELA_GUIA; throws when the table is gone.
    std::pair<QString, QString> tableHeader(const QString &table) const;
    // Every column of the table's CAMPOS rows, by ORDEM.
    RowSet fieldRows(const QString &table) const;

private:
    QString rowMissing(const MapTarget &target) const;

    Connection &mDictionary;
};
