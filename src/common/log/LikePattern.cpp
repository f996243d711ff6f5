/*
 * Builds LIKE patterns from typed text: pattern() turns blanks into wildcards, QuoteLikePattern()
 * wraps that result in single quotes, and containsLiteral() escapes the LIKE signs instead.
 */
#include "common/log/LikePattern.h"

QString LikePattern::pattern(const QString &text)
{
    // The appended blank becomes the trailing '%': "NOTA FISCAL" gives "NOTA%FISCAL%".
    QString pattern = text + QLatin1Char(' ');
    pattern.replace(QLatin1Char(' '), QLatin1Char('%'));
    return pattern;
}

QString LikePattern::containsLiteral(const QString &typed)
{
    QString escaped = typed;
    // Backslash goes first; escaping it later would double the backslashes just put before '%' and
    // '_'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString LikePattern::QuoteLikePattern(const QString &text)
{
    QString quoted = pattern(text);
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
