// Installs a published program package over the running one.
//
// A package is a zip archive with a detached Ed25519 signature. Nothing is
// touched until the signature verifies against the installation's public
// key, every entry unpacks inside a temporary folder of the install root
// (absolute names, ".." and links are refused), the archive holds a
// program binary and its version entry names a version newer than the
// running one. The version is taken from inside the signed archive, never
// from the rows that announce it: whoever can write those rows could
// otherwise offer an older signed package as new and roll every client
// back. The running binary is then replaced by a rename, so its
// path never stops holding a working program; the replaced one stays
// beside it as QMZ_OLD until the next start's clean-up. Any failure throws
// UserError and leaves the running version in place.
#pragma once

#include <QByteArray>
#include <QString>

class UpdateInstaller
{
public:
    // The name of the program binary inside a package.
    static const QString kBinaryEntry;
    // The entry whose first line is the package's version; it describes the
    // package and is not installed.
    static const QString kVersionEntry;
    // What the replaced binary is renamed to, beside the running one.
    static const QString kOldBinary;

    UpdateInstaller(QString installRoot, QString executablePath, QString publicKeyBase64, QString runningVersion);

    void install(const QByteArray &archive, const QByteArray &signature) const;

    // Where an archive entry lands under `root`; empty when the name would
    // leave it (absolute, "..", drive letters, backslashes).
    static QString confinedPath(const QString &root, const QString &entryName);

    static bool signatureValid(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

private:
    QString mRoot;
    QString mExecutable;
    QString mPublicKey;
    QString mRunningVersion;
};
