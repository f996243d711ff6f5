// What a double click on a query window's row opens, decided without
// widgets: the document store for a result with a "GED" column, the row's
// origin form (read-only or to edit) found by its NUMID, or another query.
//
// Promises:
// - "GED" wins over DRILLDOWN; an empty DRILLDOWN opens nothing.
// - A target that cannot be opened is refused with a message and nothing
//   is opened: a NUMID no form has, a NUMID two forms share, a query not
//   in the dictionary, or a target the user has no grant for (a
//   USUARIOS_FORMULARIOS or USUARIOS_CONSULTAS row, or the MENU right).
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class Connection;
class CurrentUser;

struct DrillDownAction
{
    enum class Kind { None, Documents, OpenForm, Query };
    Kind kind = Kind::None;
    // Documents: the row's origin.
    QString formularioOrigem;
    QString tabMasterOrigem;
    QVariant regMasterOrigem;
    // OpenForm.
    QString formCode;
    qint64 recordKey = 0;
    bool edit = false;
    // Query.
    QString query;
};

class QueryDrillDown
{
public:
    static const QString &deniedMessage(); // "Acesso Negado..."

    // `rowValue` gives the current row's value of a result column (NULL
    // when the result has none).
    static DrillDownAction decide(const QString &drillDown, bool hasGedColumn,
                                  const std::function<QVariant(const QString &)> &rowValue, Connection &dictionary,
                                  Connection &data, const CurrentUser &user);
};
