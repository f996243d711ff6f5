/*
 * Keeps named values in an ordered list of pairs, each name held in normal form. set, contains and
 * value normalize the name they are given; addNormal, valueOfNormalName, find and merge expect a
 * name that is already normal and take it unchanged. Every lookup is a linear indexOf scan, and
 * items() keeps the order in which each name was first set.
 */
#include "common/db/SqlParams.h"

SqlParams::SqlParams(std::initializer_list<std::pair<QString, QVariant>> items)
{
    // A name repeated in the list replaces the earlier value through set(), so the last value
    // wins.
    for (const auto &item : items)
        set(item.first, item.second);
}

QString SqlParams::normalizedName(const QString &name)
{
    // Names mostly come upper-cased already (field and column names): kept
    // as they are, without a copy.
    bool plain = true;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Any ':', lower-case ASCII letter or non-ASCII character forces the slow path. Otherwise
        // the name is returned as given.
        if (u == u':' || (u >= u'a' && u <= u'z') || u >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain)
        return name;
    // Only a leading ':' is dropped: ":cliente" becomes "CLIENTE", while "@login" becomes "@LOGIN"
    // and keeps its '@'.
    if (name.startsWith(QLatin1Char(':')))
        return name.mid(1).toUpper();
    return name.toUpper();
}

qsizetype SqlParams::indexOf(const QString &normalized) const
{
    // Parameter lists are short (a record's fields at most); a linear scan
    // beats hashing here.
    for (qsizetype i = 0; i < mItems.size(); ++i) {
        if (mItems.at(i).first == normalized)
            return i;
    }
    return -1;
}

SqlParams &SqlParams::set(const QString &name, const QVariant &value)
{
    const QString key = normalizedName(name);
    const qsizetype i = indexOf(key);
    // Replacing a value keeps the name's first position in the list.
    if (i >= 0)
        mItems[i].second = value;
    else
        mItems.append({key, value});
    return *this;
}

bool SqlParams::contains(const QString &name) const
{
    return indexOf(normalizedName(name)) >= 0;
}

QVariant SqlParams::value(const QString &name) const
{
    const qsizetype i = indexOf(normalizedName(name));
    // A missing name gives a null QVariant, which binds as NULL.
    return i >= 0 ? mItems.at(i).second : QVariant();
}

QVariant SqlParams::valueOfNormalName(const QString &normalName) const
{
    const qsizetype i = indexOf(normalName);
    return i >= 0 ? mItems.at(i).second : QVariant();
}

const QVariant *SqlParams::find(const QString &normalName) const
{
    const qsizetype i = indexOf(normalName);
    // The pointer refers into mItems and holds only until this SqlParams is next changed.
    return i >= 0 ? &mItems.at(i).second : nullptr;
}

void SqlParams::merge(const SqlParams &other)
{
    // The other's names are in normal form already.
    mItems.reserve(mItems.size() + other.mItems.size());
    for (const auto &item : other.mItems) {
        // On a clash, the value from other replaces ours in place; new names are appended in
        // other's order.
        const qsizetype i = indexOf(item.first);
        if (i >= 0)
            mItems[i].second = item.second;
        else
            mItems.append(item);
    }
}
