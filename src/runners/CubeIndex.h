// The lookups of the cube's hot loops: open-addressing tables over packed
// integer keys, so that finding a cell or a node hashes a word or two and
// allocates nothing. A roll-up makes some hundred thousand lookups, where
// a general hash of byte arrays or strings costs an allocation each.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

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
// A key and its value share an entry, so a lookup reads one cache line.
class PairMap
{
public:
    void clear(qsizetype expected = 0)
    {
        size_t capacity = 16;
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        mCount = 0;
        // A table that is large enough is emptied in place: fresh memory
        // of some megabytes costs more in page faults than the fill.
        if (mEntries.size() >= capacity) {
            std::fill(mEntries.begin(), mEntries.end(), Entry{});
            return;
        }
        mEntries.assign(capacity, Entry{});
    }

    // The value of `key`, or -1.
    int find(quint64 key) const
    {
        if (mEntries.empty())
            return -1;
        const quint64 mask = quint64(mEntries.size() - 1);
        for (quint64 at = mix(key) & mask;; at = (at + 1) & mask) {
            const Entry &e = mEntries[at];
            if (e.key == key)
                return e.value;
            if (e.key == kEmpty)
                return -1;
        }
    }

    // The value of `key`; when absent it becomes `value` and `added` is set.
    int insert(quint64 key, int value, bool &added)
    {
        if ((mCount + 1) * 2 > mEntries.size())
            grow();
        const quint64 mask = quint64(mEntries.size() - 1);
        quint64 at = mix(key) & mask;
        while (mEntries[at].key != kEmpty) {
            if (mEntries[at].key == key) {
                added = false;
                return mEntries[at].value;
            }
            at = (at + 1) & mask;
        }
        mEntries[at] = {key, value};
        ++mCount;
        added = true;
        return value;
    }

    qsizetype size() const { return qsizetype(mCount); }

private:
    static constexpr quint64 kEmpty = ~quint64(0);
    struct Entry
    {
        quint64 key = kEmpty;
        int value = -1;
    };

    void grow()
    {
        const std::vector<Entry> entries = std::move(mEntries);
        mEntries.clear();
        clear(std::max<qsizetype>(8, qsizetype(entries.size())));
        bool added = false;
        for (const Entry &e : entries) {
            if (e.key != kEmpty)
                insert(e.key, e.value, added);
        }
    }

    std::vector<Entry> mEntries;
    size_t mCount = 0;
};

} // namespace CubeIndex
