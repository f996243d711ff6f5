// SHA-256 through OpenSSL's libcrypto, opened the first time a digest is
// made, which hashes with the processor's SHA instructions; through
// QCryptographicHash when the library cannot be opened. The digest is the
// same either way. Snapshot files and packages hash every byte they hold,
// and Qt's portable code was a third of a snapshot's save and of a
// package's verification.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

#include <optional>

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView bytes);
    // The digest's 32 bytes; nothing may be added after it.
    QByteArray result();

    static QByteArray hash(QByteArrayView bytes);

private:
    // libcrypto's digest context, when the library was opened.
    void *mContext = nullptr;
    std::optional<QCryptographicHash> mPortable;
};
