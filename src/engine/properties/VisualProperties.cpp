/*
 * Filters a stored component's properties down to fixed allow-lists. Names are upper-cased and
 * matched whole, and anything whose last dotted part starts with "ON" is dropped first. Items of a
 * "Columns" collection are checked against the shorter column list, and the paths they produce
 * keep the stream's own spelling.
 */
#include "engine/properties/VisualProperties.h"

#include <QSet>

namespace {

const QSet<QString> &controlProperties()
{
    static const QSet<QString> names = {
        QStringLiteral("LEFT"),      QStringLiteral("TOP"),       QStringLiteral("WIDTH"),
        QStringLiteral("HEIGHT"),    QStringLiteral("VISIBLE"),   QStringLiteral("ENABLED"),
        QStringLiteral("CAPTION"),   QStringLiteral("HINT"),      QStringLiteral("COLOR"),
        QStringLiteral("FONT.NAME"), QStringLiteral("FONT.SIZE"), QStringLiteral("FONT.HEIGHT"),
        QStringLiteral("FONT.COLOR"), QStringLiteral("FONT.STYLE"), QStringLiteral("READONLY"),
        QStringLiteral("TABSTOP"),   QStringLiteral("TABORDER"),
    };
    return names;
}

const QSet<QString> &columnProperties()
{
    static const QSet<QString> names = {
        QStringLiteral("TITLE.CAPTION"), QStringLiteral("WIDTH"), QStringLiteral("VISIBLE"),
    };
    return names;
}

bool isEvent(const QString &upperName)
{
    // Only the last part is tested, so "Font.OnChange" counts as an event but "OnFoo.Name" does
    // not.
    const QString last = upperName.section(QLatin1Char('.'), -1);
    return last.startsWith(QLatin1String("ON"));
}

}  // namespace

bool VisualProperties::isVisual(const QString &dottedName)
{
    const QString upper = dottedName.toUpper();
    return !isEvent(upper) && controlProperties().contains(upper);
}

QList<VisualProperties::Entry> VisualProperties::applicable(const StreamComponent &component)
{
    QList<Entry> out;
    for (const StreamProperty &p : component.properties) {
        const QString name = QString::fromLatin1(p.name);
        if (isVisual(name)) {
            out.append({name, p.value});
            continue;
        }
        // Only a property named Columns (in any case) that holds a Collection is opened;
        // everything else not on the list is dropped.
        if (name.compare(QLatin1String("Columns"), Qt::CaseInsensitive) != 0
            || p.value.type != StreamValue::Type::Collection)
            continue;
        // Items are numbered by their position, not by any stored index: the third item gives
        // "Columns[2].Width".
        for (qsizetype i = 0; i < p.value.items.size(); ++i) {
            for (const StreamProperty &ip : p.value.items[i].properties) {
                const QString itemName = QString::fromLatin1(ip.name);
                const QString upper = itemName.toUpper();
                // The upper-cased name is only for matching; the path keeps the stored spelling.
                if (!isEvent(upper) && columnProperties().contains(upper))
                    out.append({QStringLiteral("Columns[%1].%2").arg(i).arg(itemName), ip.value});
            }
        }
    }
    return out;
}
