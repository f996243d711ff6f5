/*
 * Derives an account's level, its group's upper bound and its parent by splitting the code on "."
 * and reading each segment as a decimal integer. level() and upperBound() throw through
 * segmentValue() on a bad segment, while parent() only edits text.
 */
#include "engine/records/AccountCode.h"

#include "common/Errors.h"

#include <QStringList>

namespace AccountCode {

namespace {

qint64 segmentValue(const QString &segment)
{
    bool ok = false;
    // Trimmed, so " 02" parses. An empty segment fails, so "1..2" throws.
    const qint64 value = segment.trimmed().toLongLong(&ok);
    if (!ok)
        throw UserError(QStringLiteral("\"%1\" Não é um Valor Inteiro Válido...").arg(segment));
    return value;
}

} // namespace

int level(const QString &code)
{
    int n = 0;
    for (const QString &segment : code.split(QLatin1Char('.'))) {
        if (segmentValue(segment) > 0)
            ++n;
    }
    return n;
}

QString upperBound(const QString &code)
{
    QStringList segments = code.split(QLatin1Char('.'));
    for (QString &segment : segments) {
        if (segmentValue(segment) == 0)
            segment = QString(segment.size(), QLatin1Char('9'));
    }
    return segments.join(QLatin1Char('.'));
}

QString parent(const QString &code)
{
    const qsizetype dot = code.lastIndexOf(QLatin1Char('.'));
    const qsizetype from = dot + 1;
    // Zeros replace the last segment at its own width; with no ".", dot is -1 and from is 0.
    return code.left(from) + QString(code.size() - from, QLatin1Char('0'));
}

} // namespace AccountCode
