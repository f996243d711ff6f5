/*
 * Keeps the table of bank file layouts and finds one by its name, upper-cased with the spaces
 * removed, so "cnab 240" finds "CNAB240".
 */
#include "engine/slips/BankFileLayouts.h"

#include "common/Errors.h"
#include "engine/slips/Cnab240.h"

#include <vector>

namespace {

const std::vector<BankFileLayout> &bankFileLayoutList()
{
    // Built once on first use. Lookups compare against normalised names, so each entry's name must
    // be written in upper case without spaces.
    static const std::vector<BankFileLayout> layouts = {
        {QStringLiteral("CNAB240"), &Cnab240::writeRemittance, &Cnab240::readReturn},
    };
    return layouts;
}

QString bankFileLayoutKey(const QString &name)
{
    QString key = name.toUpper();
    key.remove(QLatin1Char(' '));
    return key;
}

} // namespace

namespace BankFileLayouts {

const BankFileLayout &byName(const QString &name)
{
    const QString key = bankFileLayoutKey(name);
    for (const BankFileLayout &layout : bankFileLayoutList()) {
        if (layout.name == key)
            return layout;
    }
    // The message lists every registered name, so a misspelt layout can be corrected from it.
    throw UserError(QStringLiteral("Layout de arquivo bancário desconhecido: \"%1\" (conhecidos: %2).")
                        .arg(name, names().join(QStringLiteral(", "))));
}

QStringList names()
{
    QStringList list;
    for (const BankFileLayout &layout : bankFileLayoutList())
        list << layout.name;
    return list;
}

} // namespace BankFileLayouts
