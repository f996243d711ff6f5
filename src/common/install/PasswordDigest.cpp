/*
 * Converts text to and from single-byte Windows-1252 and hashes passwords over those bytes.
 * encodeOne maps one UTF-16 unit to one byte, toWindows1252 walks a string with it,
 * fromWindows1252 reverses the mapping through the same table, and the digest functions hash
 * toWindows1252's output with SHA-1.
 */
#include "common/install/PasswordDigest.h"

#include <QCryptographicHash>

namespace {

// The 0x80..0x9F block is where Windows-1252 departs from Latin-1; five of its
// slots are unassigned (0 here).
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encodeOne(char16_t c)
{
    // ASCII and the 0xA0..0xFF range have the same codes in both sets, so the unit is the byte;
    // e.g. U+00E9 becomes byte 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighBlock[i] != 0 && kHighBlock[i] == c)
            return static_cast<char>(0x80 + i);
    }
    // Any other unit, e.g. U+4E2D, becomes '?'.
    return '?';
}

} // namespace

QByteArray toWindows1252(const QString &text)
{
    QByteArray out;
    // Each UTF-16 unit, or surrogate pair, yields exactly one byte, so the output is never longer
    // than the text.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A surrogate pair is one character the code page cannot hold: one '?'.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // For a pair, the low surrogate has been skipped and the high one encodes to '?'.
        out.append(encodeOne(ch.unicode()));
    }
    return out;
}

QString fromWindows1252(QByteArrayView bytes)
{
    // One character per byte, so the string is sized up front and filled through its buffer.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        to[i] = (b >= 0x80 && b < 0xA0 && kHighBlock[b - 0x80] != 0) ? kHighBlock[b - 0x80] : char16_t(b);
    }
    return out;
}

QByteArray sha1OfWindows1252(const QString &text)
{
    return QCryptographicHash::hash(toWindows1252(text), QCryptographicHash::Sha1);
}

QByteArray passwordDigest(const QString &password, const QString &salt)
{
    // The salt is joined before encoding, so a salt character outside the code page also hashes as
    // '?'.
    return sha1OfWindows1252(password + salt);
}
