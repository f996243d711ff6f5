// The hash of the caches that find a statement's prepared form by its text.
//
// Those caches are looked up once or more for every statement run, and the
// same few texts of a hundred or a thousand characters come back row after
// row. Qt's string hash costs more there than binding the row's values; this
// one reads the text eight bytes at a time and mixes with one multiply, which
// is all a table of statement texts needs. It is not for keys an outsider
// chooses to collide.
#pragma once

#include <QString>

#include <cstring>
#include <unordered_map>

struct SqlTextHash
{
    size_t operator()(const QString &text) const noexcept
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.constData());
        size_t size = static_cast<size_t>(text.size()) * sizeof(QChar);
        quint64 h = size;
        auto mix = [&h](quint64 word) { h = ((h << 5 | h >> 59) ^ word) * Q_UINT64_C(0x517cc1b727220a95); };
        while (size >= 8) {
            quint64 word;
            std::memcpy(&word, bytes, 8);
            mix(word);
            bytes += 8;
            size -= 8;
        }
        if (size > 0) {
            quint64 word = 0;
            std::memcpy(&word, bytes, size);
            mix(word);
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// A map from statement texts to what was made of them, hashed as above.
template <typename T>
using SqlTextMap = std::unordered_map<QString, T, SqlTextHash>;

// What was made of each statement text, with the last text found kept at
// hand: a statement run again straight after itself (a routine or an insert
// run once per row) is compared with it before anything is hashed. Bounded
// only against programs that build texts with values pasted in.
template <typename T>
class SqlTextCache
{
public:
    explicit SqlTextCache(size_t bound) : mBound(bound) {}

    // `make()` makes the entry of a text not seen yet; the reference holds
    // until the next call.
    template <typename Make>
    const T &get(const QString &text, Make &&make)
    {
        if (mLast && mLast->first == text)
            return mLast->second;
        auto it = mMap.find(text);
        if (it == mMap.end()) {
            T made = make();
            if (mMap.size() > mBound) {
                mMap.clear();
                mLast = nullptr;
            }
            it = mMap.emplace(text, std::move(made)).first;
        }
        mLast = &*it;
        return it->second;
    }

private:
    SqlTextMap<T> mMap;
    const std::pair<const QString, T> *mLast = nullptr;
    size_t mBound;
};
