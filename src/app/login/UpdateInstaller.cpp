/*
 * Installs a signed update package over the running program. The Ed25519 detached signature is
 * checked over the whole archive before anything is unpacked. The zip is then unpacked into a
 * temporary folder under the install root, refusing escaping paths, links and protected files. The
 * package must hold the executable entry and a newer version. The new binary is staged beside the
 * running one, the other files are renamed into the root, the old binary is kept as QMZ_OLD, and
 * the staged binary is renamed over the running path. libzip and libsodium are loaded on first use
 * through pointer tables built from macro lists. Every refusal is a UserError with one common
 * prefix.
 */
#include "app/login/UpdateInstaller.h"

#include "app/login/LoginService.h"
#include "common/Errors.h"
#include "common/LazyLibrary.h"
#include "common/install/InstallationSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <memory>

const QString UpdateInstaller::kBinaryEntry = QStringLiteral("talvenor");
const QString UpdateInstaller::kVersionEntry = QStringLiteral("VERSAO");
const QString UpdateInstaller::kOldBinary = QStringLiteral("QMZ_OLD");

namespace {

// Every refusal in this file is built here, so callers always see the same opening text followed
// by the reason.
UserError notInstalled(const QString &reason)
{
    return UserError(QStringLiteral("A Atualização Não Foi Instalada: %1...").arg(reason));
}

// libzip brings a TLS library with it, and only an update unpacks a package
// or checks its signature: both libraries are opened then, not at every start.
#define TALVENOR_LIBZIP_FUNCTIONS(X)                                                               \
    X(zip_discard)                                                                                 \
    X(zip_error_fini)                                                                              \
    X(zip_error_init)                                                                              \
    X(zip_fclose)                                                                                  \
    X(zip_file_get_external_attributes)                                                            \
    X(zip_fopen_index)                                                                             \
    X(zip_fread)                                                                                   \
    X(zip_get_name)                                                                                \
    X(zip_get_num_entries)                                                                         \
    X(zip_open_from_source)                                                                        \
    X(zip_source_buffer_create)                                                                    \
    X(zip_source_free)
#define TALVENOR_LIBSODIUM_FUNCTIONS(X)                                                            \
    X(sodium_init)                                                                                 \
    X(crypto_sign_verify_detached)

// Each listed name becomes a member typed by decltype of the real function, so the resolved
// pointer is called with the header's exact signature.
#define TALVENOR_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
struct LibZip
{
    TALVENOR_LIBZIP_FUNCTIONS(TALVENOR_LIBRARY_MEMBER)
};
struct LibSodium
{
    TALVENOR_LIBSODIUM_FUNCTIONS(TALVENOR_LIBRARY_MEMBER)
};
#undef TALVENOR_LIBRARY_MEMBER

// A library that failed to load keeps its error text, which becomes a refusal naming the soname;
// otherwise the loaded table is returned.
template <typename Api>
const Api &usable(const LazyLibrary<Api> &loaded, const char *file)
{
    if (!loaded.error.isEmpty())
        throw notInstalled(
            QStringLiteral("Biblioteca %1 Não Disponível (%2)").arg(QLatin1String(file), loaded.error));
    return loaded.api;
}

#define TALVENOR_LIBRARY_RESOLVE(name) TALVENOR_RESOLVE_ENTRY(api, resolve, name)
// The static local is initialised once per process, even with concurrent callers; a failed load is
// kept too, so later updates are refused in the same way.
const LibZip &libZip()
{
    static const LazyLibrary<LibZip> loaded = openLazyLibrary<LibZip>(
        "zip", 4, [](LibZip &api, auto resolve) { TALVENOR_LIBZIP_FUNCTIONS(TALVENOR_LIBRARY_RESOLVE) });
    return usable(loaded, "libzip.so.4");
}

const LibSodium &libSodium()
{
    static const LazyLibrary<LibSodium> loaded = openLazyLibrary<LibSodium>(
        "sodium", 23, [](LibSodium &api, auto resolve) { TALVENOR_LIBSODIUM_FUNCTIONS(TALVENOR_LIBRARY_RESOLVE) });
    return usable(loaded, "libsodium.so.23");
}
#undef TALVENOR_LIBRARY_RESOLVE

// zip_discard closes without writing anything back, which fits an archive opened read-only.
struct ZipCloser
{
    void operator()(zip_t *z) const { libZip().zip_discard(z); }
};

struct Entry
{
    QString name;
    QString target;
};

// Files of the installation itself that a package must never replace.
bool isProtected(const QString &relative)
{
    // The first path segment decides: "dados/x.db" gives "dados" and is refused, as is a top-level
    // entry named like the installation settings file.
    const QString first = relative.section(QLatin1Char('/'), 0, 0);
    return relative == QFileInfo(InstallationSettings::filePath(QStringLiteral("."))).fileName()
           || first == QLatin1String("dados");
}

bool isLink(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (libZip().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // When the creating system is Unix, the file mode sits in the top 16 bits; 0xA1FF0000 gives
    // mode 0xA1FF, whose type bits 0xA000 are S_IFLNK. Unreadable attributes count as not a link.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

void extractOne(zip_t *archive, zip_uint64_t index, const QString &target)
{
    const LibZip &zip = libZip();
    zip_file_t *file = zip.zip_fopen_index(archive, index, 0);
    if (!file)
        throw notInstalled(QStringLiteral("o Pacote Está Corrompido"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly);
    char buffer[65536];
    zip_int64_t n = 0;
    // The loop stops at end of data (n 0), a read error (n negative) or a short write. If the open
    // failed, ok is false, the loop never runs, and the write error is reported.
    while (ok && (n = zip.zip_fread(file, buffer, sizeof buffer)) > 0)
        ok = out.write(buffer, n) == n;
    // The entry is closed before either check so a throw does not leave it open; a read error is
    // reported ahead of a write error.
    zip.zip_fclose(file);
    if (n < 0)
        throw notInstalled(QStringLiteral("o Pacote Está Corrompido"));
    if (!ok)
        throw notInstalled(QStringLiteral("Não Foi Possível Gravar %1").arg(target));
}

// Unpacks every entry under `folder`; returns the files, relative names.
QList<Entry> extractAll(const QByteArray &data, const QString &folder)
{
    const LibZip &zip = libZip();
    zip_error_t error;
    zip.zip_error_init(&error);
    // Flag 0 makes the source borrow data without freeing it; data outlives the archive, which is
    // discarded when this function returns.
    zip_source_t *source =
        zip.zip_source_buffer_create(data.constData(), static_cast<zip_uint64_t>(data.size()), 0, &error);
    std::unique_ptr<zip_t, ZipCloser> archive(
        source ? zip.zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr);
    zip.zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip.zip_source_free(source);
        throw notInstalled(QStringLiteral("o Pacote Está Corrompido"));
    }
    QList<Entry> files;
    const zip_int64_t count = zip.zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const QString name = QString::fromUtf8(zip.zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS));
        const QString target = UpdateInstaller::confinedPath(folder, name);
        // Each entry is checked before it is written; a refusal throws, and the temporary folder
        // removes whatever earlier entries left.
        if (target.isEmpty() || isLink(archive.get(), index))
            throw notInstalled(QStringLiteral("o Pacote Contém um Caminho Inválido (%1)").arg(name));
        // Names ending in '/' are directory entries and only create their folder.
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        // The relative name comes from the cleaned target, so "a/./b" is checked and stored as
        // "a/b".
        const QString relative = QDir(folder).relativeFilePath(target);
        if (isProtected(relative))
            throw notInstalled(QStringLiteral("o Pacote Contém um Caminho Inválido (%1)").arg(name));
        extractOne(archive.get(), index, target);
        files.append({relative, target});
    }
    return files;
}

// The first line of the version entry; empty when the package has none.
QString packageVersion(const QList<Entry> &files)
{
    for (const Entry &e : files) {
        if (e.name != UpdateInstaller::kVersionEntry)
            continue;
        QFile file(e.target);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The first matching entry decides, and only a short first line is read; "8.01\n" gives
        // "8.01".
        return QString::fromUtf8(file.readLine(64)).trimmed();
    }
    return {};
}

bool looksLikeProgram(const QString &path)
{
    QFile file(path);
    // The ELF magic bytes are checked, so an entry with the executable's name that is not a
    // program is refused.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7F" "ELF", 4);
}

void renameOver(const QString &from, const QString &to)
{
    // rename replaces the target in one step but fails across file systems, and that failure
    // becomes a refusal.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw notInstalled(QStringLiteral("Não Foi Possível Substituir %1").arg(to));
}

} // namespace

UpdateInstaller::UpdateInstaller(QString installRoot, QString executablePath, QString publicKeyBase64,
                                 QString runningVersion)
    : mRoot(std::move(installRoot)), mExecutable(std::move(executablePath)), mPublicKey(std::move(publicKeyBase64)),
      mRunningVersion(std::move(runningVersion))
{
}

QString UpdateInstaller::confinedPath(const QString &root, const QString &entryName)
{
    // An empty name, an absolute one, a backslash, a colon or a NUL all give an empty result.
    if (entryName.isEmpty() || entryName.startsWith(QLatin1Char('/')) || entryName.contains(QLatin1Char('\\'))
        || entryName.contains(QLatin1Char(':')) || entryName.contains(QChar(0)))
        return {};
    const QStringList parts = entryName.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return {};
    }
    // The cleaned path must lie strictly under the root: "bin/a" under /opt/x gives /opt/x/bin/a,
    // while "." cleans to the root itself and is refused.
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + entryName);
    if (!path.startsWith(base + QLatin1Char('/')))
        return {};
    return path;
}

bool UpdateInstaller::signatureValid(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    const LibSodium &sodium = libSodium();
    // The lengths are checked first because the verify call reads fixed-size signature and key
    // buffers.
    if (sodium.sodium_init() < 0 || signature.size() != crypto_sign_BYTES
        || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return sodium.crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
           == 0;
}

void UpdateInstaller::install(const QByteArray &archive, const QByteArray &signature) const
{
    // A missing key or a bad signature refuses the package before a single byte of it is unpacked.
    if (mPublicKey.trimmed().isEmpty())
        throw notInstalled(QStringLiteral("a Chave Pública de Atualização Não Está Configurada"));
    if (!signatureValid(archive, signature, QByteArray::fromBase64(mPublicKey.trimmed().toLatin1())))
        throw notInstalled(QStringLiteral("a Assinatura do Pacote Não Confere"));

    // The temporary folder and anything left in it are removed when this function ends, by return
    // or by throw.
    QTemporaryDir unpacked(QDir(mRoot).filePath(QStringLiteral("atualizacao-XXXXXX")));
    if (!unpacked.isValid())
        throw notInstalled(QStringLiteral("Não Foi Possível Criar a Pasta Temporária em %1").arg(mRoot));
    const QList<Entry> files = extractAll(archive, unpacked.path());

    QString newBinary;
    for (const Entry &e : files) {
        // Names are relative to the unpacked folder, so only a top-level entry matches; if the
        // name appears more than once, the last one wins.
        if (e.name == kBinaryEntry)
            newBinary = e.target;
    }
    if (newBinary.isEmpty() || !looksLikeProgram(newBinary))
        throw notInstalled(QStringLiteral("o Pacote Não Contém o Executável %1").arg(kBinaryEntry));
    const QString version = packageVersion(files);
    if (version.isEmpty())
        throw notInstalled(QStringLiteral("o Pacote Não Informa a Sua Versão"));
    // An unreadable version compares as equal, so it is refused too.
    if (LoginService::compareVersions(version, mRunningVersion) <= 0)
        throw notInstalled(QStringLiteral("a Versão do Pacote (%1) Não é Mais Nova que a Versão em Uso (%2)")
                               .arg(version, mRunningVersion));

    // Stage the binary beside the running one, so the final rename stays on
    // one file system and is atomic.
    const QFileInfo running(mExecutable);
    // The staged name is fixed, so a copy left by an earlier attempt is removed first.
    const QString staged = running.absoluteDir().filePath(QStringLiteral(".talvenor-novo"));
    QFile::remove(staged);
    // The staged copy gets mode 0755, so the program can be started by any user.
    if (!QFile::copy(newBinary, staged)
        || !QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther)) {
        QFile::remove(staged);
        throw notInstalled(QStringLiteral("Não Foi Possível Gravar em %1").arg(running.absolutePath()));
    }

    try {
        for (const Entry &e : files) {
            // The binary and the version entry are not moved; each other file goes to the same
            // relative path under the root, replacing any file already there.
            if (e.target == newBinary || e.name == kVersionEntry)
                continue;
            const QString target = QDir(mRoot).filePath(e.name);
            QDir().mkpath(QFileInfo(target).absolutePath());
            renameOver(e.target, target);
        }
    } catch (...) {
        // The staged binary is dropped before the error goes on; files already renamed into the
        // root stay there.
        QFile::remove(staged);
        throw;
    }

    const QString old = running.absoluteDir().filePath(kOldBinary);
    // A leftover QMZ_OLD is removed first because link does not replace an existing name; if
    // linking fails, a copy is made instead.
    QFile::remove(old);
    // A hard link keeps the old program as QMZ_OLD while the running path
    // is switched in one step.
    if (::link(QFile::encodeName(running.absoluteFilePath()).constData(), QFile::encodeName(old).constData()) != 0)
        QFile::copy(running.absoluteFilePath(), old);
    try {
        // The running path switches to the new binary in one rename. If it fails, the staged copy
        // and QMZ_OLD are removed and the running binary stays in place.
        renameOver(staged, running.absoluteFilePath());
    } catch (...) {
        QFile::remove(staged);
        QFile::remove(old);
        throw;
    }
}
