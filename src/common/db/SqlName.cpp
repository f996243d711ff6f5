/*
 * Decides whether a name may be joined into SQL text. Each part must be an ASCII letter or '_'
 * followed by letters, digits or '_', and must fit a byte limit. The dialect overload and the
 * portable overload differ only in where that limit comes from, and require() turns a failed check
 * into a UserError.
 */
#include "common/db/SqlName.h"

#include "common/Errors.h"
#include "common/db/SqlDialect.h"

namespace {

bool isLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isPlainPart(QStringView part, int maxBytes)
{
    // ASCII only, so characters and bytes count alike.
    if (part.isEmpty() || part.size() > maxBytes || !isLetter(part.front()))
        return false;
    for (const QChar c : part) {
        if (!isLetter(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

} // namespace

bool SqlName::isValid(QStringView name, int maxBytes, Form form)
{
    // Only the first dot splits the name. With "A.B.C", the right part "B.C" fails because '.' is
    // not a name character, and a Plain name containing a dot fails the same way.
    const qsizetype dot = form == Form::Qualified ? name.indexOf(u'.') : -1;
    if (dot < 0)
        return isPlainPart(name, maxBytes);
    return isPlainPart(name.left(dot), maxBytes) && isPlainPart(name.mid(dot + 1), maxBytes);
}

bool SqlName::isValid(QStringView name, const SqlDialect &dialect, Form form)
{
    return isValid(name, dialect.maxIdentifierBytes(), form);
}

bool SqlName::isPortable(QStringView name, Form form)
{
    return isValid(name, SqlDialect::portableIdentifierBytes(), form);
}

void SqlName::require(const QString &name, const SqlDialect &dialect, Form form, const QString &message)
{
    // The name replaces %1 in the message, so the user sees the name that was refused.
    if (!isValid(name, dialect, form))
        throw UserError(message.arg(name));
}
