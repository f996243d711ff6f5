// The bank file layouts the program writes and reads, by the name an
// account's LAYOUT_UTILIZADO and a result's ARQUIVO_REMESSA give them. One
// registry: a new layout is a new entry here, nothing else changes.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class BankSlipComponent;
struct BankSlipOccurrence;

struct BankFileLayout
{
    QString name;
    // The remittance's lines (without line ends) for the component's
    // documents, handed to `each` in order as they are made; throws
    // UserError naming the document that cannot go.
    std::function<void(const BankSlipComponent &component, const QDateTime &now, int sequence,
                       const std::function<void(const QString &line)> &each)>
        remittance;
    // The occurrences of a return file's lines (line ends removed); throws
    // UserError naming the first line that is not the layout.
    std::function<QList<BankSlipOccurrence>(const QStringList &lines)> readReturn;
};

namespace BankFileLayouts {

// The layout of that name (case and blanks ignored); throws UserError
// naming an unknown one.
const BankFileLayout &byName(const QString &name);
QStringList names();

} // namespace BankFileLayouts
