/*
 * Turns a lookup's special SQL into a condition text plus parameters, binding each :NAME that is a
 * field of the master record. fromSpecialSql walks the text once. A quoted literal that is exactly
 * ':NAME' becomes a bound :NAME with its quotes dropped. Any other literal has master values
 * written into its text through fillLiteral, with quotes doubled. Double-quoted names, -- comments
 * and :: are copied unchanged, and names the master lacks stay as typed.
 */
#include "engine/rules/LookupCondition.h"

#include "common/Decimal.h"
#include "engine/form/DictionarySql.h"

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The identifier that starts at `from`; empty when none does.
QString nameAt(const QString &text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && isNameChar(text.at(end)))
        ++end;
    // A run that starts with a digit is not a name, so ':1' stays as typed.
    if (end == from || text.at(from).isDigit())
        return {};
    return text.mid(from, end - from);
}

// The literal's inside (quotes still doubled) with master fields written in.
QString fillLiteral(const QString &inside, const RecordValues &master)
{
    QString out;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside.at(i);
        // A first colon followed by another yields no name, and the second is skipped by the
        // predecessor test, so '::' inside a literal is kept.
        if (c == QLatin1Char(':') && (i == 0 || inside.at(i - 1) != QLatin1Char(':'))) {
            const QString name = nameAt(inside, i + 1);
            if (!name.isEmpty() && master.hasField(name)) {
                QString value = LookupCondition::literalText(master.fieldValue(name));
                // Example: a value AB'C written into '%:X%' gives '%AB''C%'.
                out += value.replace(QLatin1Char('\''), QStringLiteral("''"));
                i += name.size();
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString LookupCondition::literalText(const QVariant &value)
{
    // NULL becomes an empty text, and a Decimal uses its own text form.
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value.toString();
}

LookupCondition LookupCondition::fromSpecialSql(const QString &specialSql, const RecordValues &master)
{
    LookupCondition result;
    const QString &s = specialSql;
    QString &out = result.text;
    const auto bindName = [&](const QString &name) {
        result.params.set(name, master.fieldValue(name));
        out += QLatin1Char(':') + name;
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        // Doubled quotes inside a literal are stepped over, so the literal ends at the first
        // single quote.
        if (c == QLatin1Char('\'')) {
            qsizetype end = i + 1;
            while (end < s.size()) {
                if (s.at(end) == QLatin1Char('\'')) {
                    if (end + 1 < s.size() && s.at(end + 1) == QLatin1Char('\'')) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            const QString inside = s.mid(i + 1, end - i - 1);
            // Example: ':CLIENTE', with CLIENTE in the master, becomes the bound :CLIENTE without
            // quotes, while '%:CLIENTE%' stays a literal with the value written in.
            const QString whole = inside.startsWith(QLatin1Char(':')) ? nameAt(inside, 1) : QString();
            if (!whole.isEmpty() && whole.size() == inside.size() - 1 && master.hasField(whole))
                bindName(whole);
            else
                out += QLatin1Char('\'') + fillLiteral(inside, master) + (end < s.size() ? QStringLiteral("'") : QString());
            i = end + 1;
        } else if (c == QLatin1Char('"') || (c == QLatin1Char('-') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('-'))) {
            const qsizetype end = c == QLatin1Char('"') ? s.indexOf(QLatin1Char('"'), i + 1) : s.indexOf(QLatin1Char('\n'), i);
            // An unclosed quoted name, or a last comment with no newline, runs to the end of the
            // text; a comment's newline is copied with it.
            const qsizetype stop = end < 0 ? s.size() : end + 1;
            out += s.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char(':') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char(':')) {
            out += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':')) {
            const QString name = nameAt(s, i + 1);
            if (!name.isEmpty() && master.hasField(name)) {
                bindName(name);
                i += 1 + name.size();
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}
