#include "common/log/LikePattern.h"

QString LikePattern::QuoteLikePattern(const QString &text)
{
    QString pattern = text + QLatin1Char(' ');
    pattern.replace(QLatin1Char(' '), QLatin1Char('%'));
    pattern.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + pattern + QLatin1Char('\'');
}
