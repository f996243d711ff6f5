// The table designer without widgets: the datasets over the dictionary of
// tables and fields (TABELAS, CAMPOS and every satellite, and the named SQL
// texts INSTRUCOES_SQL), on the dictionary connection, with the rules the
// designer applies to them.
//
// Promises:
// - Each post or delete of any of its datasets, the stamps it takes and
//   its audit rows (LogDictionaryChanges) are one transaction: a write the
//   server refuses leaves neither audit rows nor stamps, and the record
//   stays in Insert/Edit with what was typed. Inside a transaction the
//   caller opened, they join it. Logging never stops a write: an audit the
//   server refuses leaves the write to go ahead unlogged.
// - A new field or satellite row gets ORDEM = MAX + 10 of its table (and
//   parent), read inside the transaction of its insert, so two new rows
//   never get the same number. A number typed by the user is kept.
// - Field rules: the type is one of "N A D L T F M H R +" in exact case,
//   REQUERIDO and EDITAVEL are "S" or "N"; a refused value leaves the old one
//   and the row in edit. LARGURA follows TAMANHO x 7. Typing CAMPO copies the
//   non-empty attributes of the first field of that name in any table
//   (ordered by TABELA, ORDEM), each passing the same rules or left out.
// - A table, field, guide, lookup or detail name that is not a plain
//   identifier of at most 50 characters, and a field name the table already
//   has (in any letter case), are refused before anything is written.
// - deleteTable(), renumberFields() and copyStructure() are one transaction
//   each: all or nothing. Deleting removes every satellite row of the
//   table, each logged with "D"; the physical table stays.
// - save() writes nothing when nothing changed since the last save; when
//   the table row, one of its fields or satellites changed, it stamps the
//   table row (NUMID when empty, the date and login of the change) with the
//   server's time.
// - Search texts are bound as values, never joined into a statement.
#pragma once

#include "common/dataset/Dataset.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class DesignerWrites;

class TableDesigner
{
public:
    // `login` is written into the stamps and the audit.
    TableDesigner(Connection &dictionary, QString login);
    ~TableDesigner();
    TableDesigner(const TableDesigner &) = delete;
    TableDesigner &operator=(const TableDesigner &) = delete;

    Connection &dictionary() const { return mDictionary; }
    const QString &login() const { return mLogin; }

    // Opens every dataset; the table list starts empty (until a search).
    void open();

    Dataset &tables() const { return *mTables; }
    Dataset &fields() const { return *mFields; }
    Dataset &details() const { return *mDetails; }
    Dataset &dependents() const { return *mDependents; }
    Dataset &routines() const { return *mRoutines; }
    Dataset &totals() const { return *mTotals; }
    Dataset &totalOrigins() const { return *mTotalOrigins; }
    Dataset &apportionments() const { return *mApportionments; }
    Dataset &apportionmentOrigins() const { return *mApportionmentOrigins; }
    Dataset &updates() const { return *mUpdates; }
    Dataset &updateFields() const { return *mUpdateFields; }
    Dataset &integrations() const { return *mIntegrations; }
    Dataset &namedSql() const { return *mNamedSql; }
    // Every dataset that follows the table row.
    QList<Dataset *> satellites() const;

    // The table list: TABELA LIKE the typed pattern (blanks match anything,
    // any letter case); an empty text lists nothing.
    void search(const QString &text);
    // The same on INSTRUCOES_SQL by SQL.
    void searchNamedSql(const QString &text);
    // The list restricted to these tables (an opener's developer tools).
    void restrictTo(const QStringList &tables);
    // The TABELA of every listed row, in list order.
    QStringList listedTables();
    QString currentTable() const;

    // "Leaving the Tabela edit": opens the table of that name, or starts a
    // new one with it. Returns true when the table existed.
    bool openTable(const QString &name);
    // A new, empty table row.
    void newTable();
    // The save button: the pending field row posted (or the untouched new
    // one dropped), every satellite's pending row posted, then the table row
    // stamped and posted when anything changed.
    void save();
    // Deletes the current table's dictionary rows.
    void deleteTable();
    // 10, 20, 30 ... in the present order, in two passes.
    void renumberFields();
    // Copies the fields of `origin` into the current table; refuses the whole
    // copy when an ORDEM or a CAMPO would collide.
    void copyStructure(const QString &origin);

    // Field conveniences.
    // Backspace in a column: puts the row in edit, clears `column`, posts and
    // reads the field list again.
    void clearFieldColumn(const QString &column);
    void autoReadData();
    void clearReadData();
    void clearLookupType();
    const QString &lastReadDataTable() const { return mLastReadDataTable; }
    // Something changed since the last save, which will stamp the table.
    bool hasUnsavedChanges() const;

    // Choosers and pick lists.
    QStringList fieldNamesOf(const QString &table);
    // TABELA, DESCRICAO of every table, by TABELA.
    QList<QStringList> tableChoices();
    // TIPO_LOOKUP -> DESCRICAO.
    QList<std::pair<int, QString>> lookupTypes();
    // TIPO -> DESCRICAO, by DESCRICAO.
    QList<std::pair<int, QString>> integrationTypes();
    // SQL, DESCRICAO of every named text, by SQL.
    QList<QStringList> namedSqlChoices();

    // Messages, as the user reads them.
    static QString typeMessage();
    static QString requiredMessage();
    static QString editableMessage();

private:
    Dataset &add(std::unique_ptr<Dataset> &slot, const QString &table, const QString &columns,
                 const QStringList &key, const QHash<QString, QVariant> &defaults = {});
    void inheritAttributes(Field &campo);
    void dropPendingEdits();
    // The field row in edit; false when there is none.
    bool editField();

    Connection &mDictionary;
    QString mLogin;
    // Before the datasets, whose events it fills.
    std::unique_ptr<DesignerWrites> mWrites;
    std::unique_ptr<Dataset> mTables, mFields, mDetails, mDependents, mRoutines, mTotals, mTotalOrigins,
        mApportionments, mApportionmentOrigins, mUpdates, mUpdateFields, mIntegrations, mNamedSql;
    QString mLastReadDataTable;
};
