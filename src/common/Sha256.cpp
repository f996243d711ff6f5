/*
 * Hashes with libcrypto's EVP digest calls when libcrypto.so.3 opens with all six entry points,
 * and with QCryptographicHash otherwise. Each object picks its route in its constructor, holding
 * either mContext or mPortable, and every later call follows that choice.
 */
#include "common/Sha256.h"

#include "common/LazyLibrary.h"

#include <openssl/evp.h>

namespace {

struct LibCrypto
{
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
};

// Null when libcrypto.so.3 cannot be opened.
const LibCrypto *sha256Library()
{
    // Opened once; any one entry point missing counts as the whole library missing.
    static const LazyLibrary<LibCrypto> loaded = openLazyLibrary<LibCrypto>("crypto", 3, [](LibCrypto &api, auto resolve) {
        TALVENOR_RESOLVE_ENTRY(api, resolve, EVP_MD_CTX_new)
        TALVENOR_RESOLVE_ENTRY(api, resolve, EVP_MD_CTX_free)
        TALVENOR_RESOLVE_ENTRY(api, resolve, EVP_sha256)
        TALVENOR_RESOLVE_ENTRY(api, resolve, EVP_DigestInit_ex)
        TALVENOR_RESOLVE_ENTRY(api, resolve, EVP_DigestUpdate)
        TALVENOR_RESOLVE_ENTRY(api, resolve, EVP_DigestFinal_ex)
    });
    return loaded.error.isEmpty() ? &loaded.api : nullptr;
}

} // namespace

Sha256::Sha256()
{
    // A context that cannot be made or set to SHA-256 is freed, and the object falls back to Qt's
    // code, which gives the same digest.
    if (const LibCrypto *crypto = sha256Library()) {
        EVP_MD_CTX *context = crypto->EVP_MD_CTX_new();
        if (context && crypto->EVP_DigestInit_ex(context, crypto->EVP_sha256(), nullptr) == 1) {
            mContext = context;
            return;
        }
        crypto->EVP_MD_CTX_free(context);
    }
    mPortable.emplace(QCryptographicHash::Sha256);
}

Sha256::~Sha256()
{
    // mContext is set only when the library opened, so the library is available here.
    if (mContext)
        sha256Library()->EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(mContext));
}

void Sha256::addData(QByteArrayView bytes)
{
    if (mPortable)
        mPortable->addData(bytes);
    else
        sha256Library()->EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(mContext), bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result()
{
    if (mPortable)
        return mPortable->result();
    // A SHA-256 digest is always 32 bytes, which EVP_DigestFinal_ex writes into this buffer.
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    sha256Library()->EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(mContext), reinterpret_cast<unsigned char *>(digest.data()),
                                        &size);
    return digest;
}

QByteArray Sha256::hash(QByteArrayView bytes)
{
    Sha256 sha;
    sha.addData(bytes);
    return sha.result();
}
