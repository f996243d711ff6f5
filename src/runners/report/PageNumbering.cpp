#include "runners/report/PageNumbering.h"

#include "common/Errors.h"

namespace {

int boxValue(const QString &text, const QString &box)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        throw UserError(QStringLiteral("\"%1\" não é um número inteiro válido em \"%2\".").arg(t, box));
    return value;
}

} // namespace

PageNumbering PageNumbering::fromTexts(const QString &start, const QString &restart)
{
    return {boxValue(start, QStringLiteral("Número Inicial de Contagem de Página")),
            boxValue(restart, QStringLiteral("Reiniciar a Contagem Quando Chegar na Página"))};
}

int PageNumbering::shownNumber(int page) const
{
    if (start == 0)
        return page;
    if (restart == 0)
        return page + start - 1;
    // The cycle is R - 1 pages long; a cycle of no page (R = 1) would divide
    // by zero, and a negative one would count backwards: both show S.
    const int cycle = restart - 1;
    if (cycle <= 0)
        return start;
    return start + (page - 1) % cycle;
}

int PageNumbering::shownTotal(int total) const
{
    return restart != 0 ? restart : total;
}
