/*
 * Filters the names an FTP listing gives. isSafe rejects names that could escape the return
 * folder, and matching turns the settings' mask into a case-insensitive wildcard regular
 * expression anchored at both ends, returning the matches sorted.
 */
#include "engine/edi/EdiRemoteNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace EdiRemoteNames {

bool isSafe(const QString &name)
{
    // The whole-name check also rejects names such as "a..b".
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

QStringList matching(const QStringList &names, const QString &mask)
{
    QString pattern = mask.trimmed();
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored so that "*.TXT" does not also match "A.TXT.BAK".
    const QRegularExpression whole(QRegularExpression::anchoredPattern(re.pattern()), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &name : names) {
        if (whole.match(name).hasMatch())
            out.append(name);
    }
    // QString ordering compares UTF-16 units, so the sort is case-sensitive: "B.TXT" comes before
    // "a.txt".
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace EdiRemoteNames
