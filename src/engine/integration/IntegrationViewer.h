// What the integration viewer reads and changes for one record: the
// integrations of its master table, the target table's field titles, the
// rows posted there for the record, and the maintenance of those rows.
//
// Promises:
// - A target table is read only when the dictionary knows it (TABELAS) and
//   its name is a plain identifier; otherwise nothing is read and the
//   reason is raised.
// - Only the rows whose three origin columns are the record's are read.
// - A target's check and key field are read from the dictionary once per
//   viewer (one opening of the window), as a window reads its other
//   dictionary rows once; titles and posted rows at every call.
// - A change needs the current user's INTEGRACAO_MANUTENCAO 'S', checked at
//   each change ("Acesso Restrito...", nothing changed). It runs on the
//   data connection in one transaction with its LOG_DADOS rows (password
//   fields masked), keyed by the target's key field, values bound.
// - The outbox (FILA_ENVIOS), when an integration names it, shows the
//   record's rows as they stand (a command is marked sent as its robot
//   answers, before the next goes; one claimed by a pass is still pending)
//   and takes no change: its rows are the drainer's, and an edit or a
//   delete there would send a command again or lose one (kOutboxKept,
//   nothing changed).
#pragma once

#include "common/db/Connection.h"

#include <QHash>

class SessionState;

class IntegrationViewer
{
public:
    static const QString kRestricted; // "Acesso Restrito..."
    static const QString kOutboxKept;

    struct Origin
    {
        QString table;
        qint64 formNumId = 0;
        qint64 tableNumId = 0;
        QString key;
    };

    IntegrationViewer(SessionState &session, Origin origin);

    // ORDEM, INTEGRACAO, DESCRICAO, TABELA of the master table's
    // integrations, in ORDEM order.
    RowSet integrations();
    // CAMPO and TITULO of the target's fields, in ORDEM order (the lines
    // follow the dictionary on every backend).
    QList<QPair<QString, QString>> titles(const QString &target);
    // The rows posted into `target` for the record; no rows and no columns
    // for an empty target name.
    RowSet postedRows(const QString &target);

    // Maintenance, each in one transaction with its change log.
    // `values` by column; the row is found by the target's key field.
    void updateRow(const QString &target, const QVariant &key, const QVariantMap &values);
    void deleteRow(const QString &target, const QVariant &key);
    // A new row of the record: its origin columns are the record's; its
    // change log names the key the target generated for it.
    void insertRow(const QString &target, const QVariantMap &values);

    // The target's key field, checked.
    QString keyField(const QString &target);

private:
    void requireRight() const;
    // A checked target that takes changes.
    static void requireChangeable(const QString &table);
    QString checkedTarget(const QString &target);
    void writeLog(Connection &c, const QString &target, const QString &key, const QVariantMap &before,
                  const QVariantMap &after, const QString &operation);

    SessionState &mSession;
    Origin mOrigin;
    // By target as given: its checked name, and its key field.
    QHash<QString, QString> mChecked;
    QHash<QString, QString> mKeyFields;
};
