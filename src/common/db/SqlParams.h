// Named values bound to a statement.
//
// Names are kept upper-cased and without their ':' so that ":cliente",
// ":CLIENTE" and "CLIENTE" are one parameter; the session variables keep
// their '@' ("@LOGIN"). Setting a name twice replaces its value. A statement
// that names a parameter not held here gets NULL.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class SqlParams
{
public:
    SqlParams() = default;
    SqlParams(std::initializer_list<std::pair<QString, QVariant>> items);

    SqlParams &set(const QString &name, const QVariant &value);
    // set() for a name the caller already holds in normal form and has not
    // set before, as a writer naming a table's distinct columns does.
    void addNormal(const QString &normalName, const QVariant &value) { mItems.append({normalName, value}); }
    // Room for `size` values, for a caller that knows how many it sets.
    void reserve(qsizetype size) { mItems.reserve(size); }
    bool contains(const QString &name) const;
    QVariant value(const QString &name) const;
    // value() for a name already in normal form (upper-cased, no ':'), as
    // parsed statements list them.
    QVariant valueOfNormalName(const QString &normalName) const;
    // The value held under a name in normal form; null when there is none.
    const QVariant *find(const QString &normalName) const;
    bool isEmpty() const { return mItems.isEmpty(); }
    qsizetype size() const { return mItems.size(); }
    const QList<std::pair<QString, QVariant>> &items() const { return mItems; }

    // Values of `other` replace or extend ours.
    void merge(const SqlParams &other);

    static QString normalizedName(const QString &name);

private:
    qsizetype indexOf(const QString &normalized) const;

    QList<std::pair<QString, QVariant>> mItems;
};
