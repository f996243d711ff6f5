/*
 * Replaces each SQL line that holds the marker with the stored text it names. The string overload
 * splits the text into lines and passes them to the list overload with a lookup that reads the
 * dictionary and turns a UserError into no result, then joins the output with '\n'. The list
 * overload caches each name's lookup result, so a name repeated on several lines is read only
 * once.
 */
#include "common/log/IncludedRoutines.h"

#include "common/db/StoredSql.h"

#include <QHash>
#include <QRegularExpression>

namespace {

constexpr int kNameLength = 255;

QStringList linesOf(const QString &text)
{
    // \r\n is tried before its parts, so a Windows line end counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineBreak);
}

} // namespace

const QString &IncludedRoutines::marker()
{
    static const QString text = QStringLiteral("#INCLUIR_ROTINA=");
    return text;
}

QStringList IncludedRoutines::ExpandIncludedRoutines(const QStringList &lines, const Lookup &lookup)
{
    QStringList out;
    out.reserve(lines.size());
    QHash<QString, std::optional<QString>> known;
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(marker());
        if (at < 0) {
            out << line;
            continue;
        }
        // At most kNameLength characters after the marker are taken; any text before the marker on
        // the same line is dropped when the routine is found.
        QString name = line.mid(at + marker().size(), kNameLength);
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
        // Absent results are cached too, so an unknown name is never looked up twice.
        auto it = known.find(name);
        if (it == known.end())
            it = known.insert(name, lookup(name));
        if (*it)
            out << linesOf(**it);
        else
            out << line;
    }
    return out;
}

QString IncludedRoutines::ExpandIncludedRoutines(const QString &sql, Connection &dictionary)
{
    // Without any marker the text comes back untouched with its own line breaks; an expanded text
    // has every break turned into '\n'.
    if (!sql.contains(marker()))
        return sql;
    const QStringList lines = ExpandIncludedRoutines(linesOf(sql), [&dictionary](const QString &name) {
        try {
            return StoredSql::text(dictionary, name);
        } catch (const UserError &) {
            return std::optional<QString>();
        }
    });
    return lines.join(QLatin1Char('\n'));
}
