// The totals a form window keeps: fields of a view table (the target) that
// hold the sums of fields of other tables (the origins) over the rows of
// the master's current record, as TOTALIZACAO and TOTALIZACAO_ORIGEM
// describe them.
//
// Promises:
// - Every name joined into a sum statement is a plain identifier; a total
//   that names anything else refuses the window when it is built.
// - The sums read the rows the database holds (those already posted), bound
//   on the master key's value, in exact decimals; each target field is
//   zeroed first, so a target with no origin rows left is 0.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Connection;
class FormModel;

struct TotalsEntry
{
    // Index of the target view's dataset in the form model.
    int target = 0;
    // TOTALIZACAO.CAMPO of the target table, in ORDEM order.
    QStringList targets;
    // Distinct TABELA_ORIGEM values, upper-cased, and per origin its sum
    // statement: "SELECT COALESCE(SUM(COALESCE(c, 0)), 0) AS target, ...
    // FROM origin WHERE masterKey = :REGISTRO".
    QStringList origins;
    QStringList sums;
    // Per target field, the most decimals of the fields summed into it:
    // sums are rounded to it, since SQLite adds stored numbers in binary.
    QHash<QString, int> scales;
};

namespace FormTotals {

// Reads the totals of every view table of `model` from the dictionary.
QList<TotalsEntry> read(const FormModel &model, Connection &dictionary);

} // namespace FormTotals
