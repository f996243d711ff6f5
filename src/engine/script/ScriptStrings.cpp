/*
 * Script-visible list of text lines. The ScriptStrings base turns property reads and writes,
 * indexed access and method calls into a few virtual storage operations. StringList implements
 * those operations over a QStringList. Names are matched in upper case. Index checks and size
 * limits live in the base, so every storage gets them. Text is joined with a CRLF after each line
 * and split on CRLF or bare LF. listClass gives scripts a class whose constructor callback returns
 * a new empty list.
 */
#include "engine/script/ScriptStrings.h"

#include "common/Errors.h"
#include "engine/script/ScriptClass.h"
#include "engine/script/ScriptLibrary.h"

namespace {

// Used both to join lines for TEXT and to normalize input before splitting.
const QString kLineBreak = QStringLiteral("\r\n");

// For "a\r\nb\n": normalizing gives "a\nb\n", splitting gives ["a","b",""], and dropping the
// trailing empty entry leaves ["a","b"]. An empty text becomes an empty list, and a lone "\r"
// stays inside its line.
QStringList linesOf(const QString &text)
{
    QString normal = text;
    normal.replace(kLineBreak, QStringLiteral("\n"));
    QStringList lines = normal.split(QLatin1Char('\n'));
    // A text ending in a line break has no empty last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class StringList final : public ScriptStrings
{
public:
    QString className() const override { return QStringLiteral("TStringList"); }

protected:
    int count() const override { return int(mLines.size()); }
    QString at(int i) const override { return mLines.at(i); }
    void replace(int i, const QString &text) override { mLines[i] = text; }
    void insert(int i, const QString &text) override { mLines.insert(i, text); }
    void removeAt(int i) override { mLines.removeAt(i); }
    void clear() override { mLines.clear(); }

private:
    QStringList mLines;
};

} // namespace

std::shared_ptr<ScriptObject> ScriptStrings::listClass()
{
    return std::make_shared<ScriptClass>(QStringLiteral("TStringList"),
                                         [](QList<ScriptValue> &) { return std::make_shared<StringList>(); });
}

// Reads accept 0..count-1, while inserts also accept count, the append position. With 3 lines,
// reads take 0–2 and inserts take 0–3. Non-integer values are rejected whatever toInt returns.
int ScriptStrings::checkedIndex(const ScriptValue &index, bool forInsert) const
{
    const qint64 i = index.toInt();
    const int last = forInsert ? count() : count() - 1;
    if (index.type() != ScriptValue::Type::Integer || i < 0 || i > last)
        throw UserError(QStringLiteral("Índice de lista fora dos limites (%1)").arg(index.toString()));
    return int(i);
}

// Throws if adding that many items would pass kMaxItems.
void ScriptStrings::checkRoom(qsizetype adding) const
{
    if (count() + adding > kMaxItems)
        throw UserError(QStringLiteral("A lista passaria de %1 linhas").arg(kMaxItems));
}

bool ScriptStrings::getProperty(const QString &name, ScriptValue &value)
{
    if (name == QLatin1String("COUNT")) {
        value = ScriptValue::fromInt(count());
    } else if (name == QLatin1String("TEXT")) {
        QString text;
        for (int i = 0, n = count(); i < n; ++i) {
            text += at(i) + kLineBreak;
            if (text.size() > ScriptLibrary::kMaxTextLength)
                throw UserError(QStringLiteral("Texto longo demais"));
        }
        value = ScriptValue::fromString(text);
    } else {
        return false;
    }
    return true;
}

bool ScriptStrings::setProperty(const QString &name, const ScriptValue &value)
{
    if (name != QLatin1String("TEXT"))
        return false;
    const QStringList lines = linesOf(value.toString());
    // When the new lines alone exceed the limit, checkRoom always throws. That happens before
    // clear, so the existing contents are left as they were.
    if (lines.size() > kMaxItems)
        checkRoom(lines.size());
    clear();
    for (const QString &line : lines)
        insert(count(), line);
    return true;
}

bool ScriptStrings::getIndexed(const QString &name, const QList<ScriptValue> &index, ScriptValue &value)
{
    // An empty name means the default indexed property. Exactly one index is required.
    if ((!name.isEmpty() && name != QLatin1String("STRINGS")) || index.size() != 1)
        return false;
    value = ScriptValue::fromString(at(checkedIndex(index[0], false)));
    return true;
}

bool ScriptStrings::setIndexed(const QString &name, const QList<ScriptValue> &index, const ScriptValue &value)
{
    if ((!name.isEmpty() && name != QLatin1String("STRINGS")) || index.size() != 1)
        return false;
    replace(checkedIndex(index[0], false), value.toString());
    return true;
}

bool ScriptStrings::callMethod(const QString &name, QList<ScriptValue> &args, ScriptValue &result)
{
    if (name == QLatin1String("ADD")) {
        checkRoom(1);
        const int at = count();
        insert(at, args.value(0).toString());
        // Returns the new line's position, which is the old count: 2 for a list that held two
        // lines.
        result = ScriptValue::fromInt(at);
    } else if (name == QLatin1String("INSERT")) {
        checkRoom(1);
        insert(checkedIndex(args.value(0), true), args.value(1).toString());
    } else if (name == QLatin1String("DELETE")) {
        removeAt(checkedIndex(args.value(0), false));
    } else if (name == QLatin1String("CLEAR")) {
        clear();
    } else if (name == QLatin1String("INDEXOF")) {
        const QString wanted = args.value(0).toString();
        int found = -1;
        // Compares without regard to case and stops at the first match; the result stays -1 if
        // nothing matches.
        for (int i = 0, n = count(); i < n && found < 0; ++i) {
            if (at(i).compare(wanted, Qt::CaseInsensitive) == 0)
                found = i;
        }
        result = ScriptValue::fromInt(found);
    } else if (name != QLatin1String("FREE") && name != QLatin1String("DESTROY")) {
        return false;
    }
    return true;
}
