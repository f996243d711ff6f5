// The lookups of the cube's hot loops: open-addressing tables over packed
// integer keys, so that finding a cell or a node hashes a word or two and
// allocates nothing. A roll-up makes some hundred thousand lookups, where
// a general hash of byte arrays or strings costs an allocation each.
#pragma once

#include <QList>
#include <QtGlobal>

#include <algorithm>

namespace CubeIndex {

// A well-mixed 64-bit hash of a packed key (the finalizer of MurmurHash3).
inline quint64 mix(quint64 k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

inline quint64 pair(int a, int b)
{
    return (quint64(quint32(a)) << 32) | quint32(b);
}

// The hash of a tuple of member ids.
inline quint64 ofTuple(const int *ids, int n)
{
    quint64 h = 0x9e3779b97f4a7c15ULL ^ quint64(n);
    for (int i = 0; i < n; ++i)
        h = mix(h ^ quint32(ids[i])) + 0x9e3779b97f4a7c15ULL;
    return h;
}

// Pairs of non-negative ints (packed by `pair`) to non-negative values.
class PairMap
{
public:
    void clear(qsizetype expected = 0)
    {
        qsizetype capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        mCount = 0;
        // A table that is large enough is emptied in place: fresh memory
        // of some megabytes costs more in page faults than the fill.
        if (mKeys.size() >= capacity) {
            std::fill(mKeys.begin(), mKeys.end(), kEmpty);
            std::fill(mValues.begin(), mValues.end(), -1);
            return;
        }
        mKeys = QList<quint64>(capacity, kEmpty);
        mValues = QList<int>(capacity, -1);
    }

    // The value of `key`, or -1.
    int find(quint64 key) const
    {
        if (mKeys.isEmpty())
            return -1;
        const quint64 mask = quint64(mKeys.size() - 1);
        for (quint64 at = mix(key) & mask;; at = (at + 1) & mask) {
            if (mKeys[at] == key)
                return mValues[at];
            if (mKeys[at] == kEmpty)
                return -1;
        }
    }

    // The value of `key`; when absent it becomes `value` and `added` is set.
    int insert(quint64 key, int value, bool &added)
    {
        if ((mCount + 1) * 2 > mKeys.size())
            grow();
        const quint64 mask = quint64(mKeys.size() - 1);
        quint64 at = mix(key) & mask;
        while (mKeys[at] != kEmpty) {
            if (mKeys[at] == key) {
                added = false;
                return mValues[at];
            }
            at = (at + 1) & mask;
        }
        mKeys[at] = key;
        mValues[at] = value;
        ++mCount;
        added = true;
        return value;
    }

    qsizetype size() const { return mCount; }

private:
    static constexpr quint64 kEmpty = ~quint64(0);

    void grow()
    {
        const QList<quint64> keys = std::move(mKeys);
        const QList<int> values = std::move(mValues);
        clear(std::max<qsizetype>(8, keys.size()));
        bool added = false;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] != kEmpty)
                insert(keys[i], values[i], added);
        }
    }

    QList<quint64> mKeys;
    QList<int> mValues;
    qsizetype mCount = 0;
};

} // namespace CubeIndex
