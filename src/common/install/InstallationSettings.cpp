/*
 * Reads, creates and writes the install root's settings file, talvenor.conf, an INI file whose
 * keys all sit in one group. load reads every key, falls back to the struct's defaults, raises
 * timeouts and counts below 1 to 1, and refuses a salt that is not 26 characters long.
 * loadOrCreate either loads the existing file or writes a new one with a fresh salt and robot key,
 * linking it into place so that programs starting together all end up with one salt. writeTo and
 * tightenPermissions keep the file readable and writable by its owner alone, because it holds
 * passwords and the digest salt.
 */
#include "common/install/InstallationSettings.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTextStream>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The one INI group that load and writeTo both use; if they named different groups, every value
// would read back as its default.
const QLatin1String kGroup("Instalacao");

} // namespace

QString InstallationSettings::filePath(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("talvenor.conf"));
}

bool InstallationSettings::exists(const QString &root)
{
    return QFileInfo::exists(filePath(root));
}

// Each character is drawn on its own from the 62-character alphabet by the system random
// generator; bounded(62) returns an index from 0 to 61, so every character can appear. A length of
// 0 gives an empty string.
QString InstallationSettings::generateSecret(int length)
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    out.reserve(length);
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out.append(QChar(alphabet[rng->bounded(static_cast<int>(alphabet.size()))]));
    return out;
}

// The file is opened once, only to give a precise error for a missing or unreadable file, before
// QSettings reads it; QSettings would read a missing file as an empty one.
InstallationSettings InstallationSettings::load(const QString &root)
{
    const QString path = filePath(root);
    QFile file(path);
    if (!file.exists())
        throw UserError(QStringLiteral("Arquivo de Configuração da Instalação Não Encontrado: %1...").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não Foi Possível Ler o Arquivo de Configuração %1: %2...")
                            .arg(path, file.errorString()));
    file.close();
    // Runs on every load, so a file widened by hand is narrowed again before its secrets are used.
    tightenPermissions(path);
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw UserError(QStringLiteral("Arquivo de Configuração da Instalação Inválido: %1...").arg(path));
    ini.beginGroup(kGroup);
    InstallationSettings s;
    // A missing key takes the value that a default-constructed InstallationSettings holds, so a
    // file without that key reads the same as a new one. Keys read with no fallback become an
    // empty string or an empty list.
    s.sqlLogin = ini.value(QStringLiteral("SqlLogin"), s.sqlLogin).toString();
    s.configPasswords = ini.value(QStringLiteral("ConfigPasswords")).toStringList();
    s.remoteFallbackPassword = ini.value(QStringLiteral("RemoteFallbackPassword")).toString();
    s.passwordSalt = ini.value(QStringLiteral("PasswordSalt")).toString();
    s.supportProgram = ini.value(QStringLiteral("SupportProgram")).toString();
    s.lockMonitorPasswords = ini.value(QStringLiteral("LockMonitorPasswords")).toStringList();
    s.robotSecureKey = ini.value(QStringLiteral("RobotSecureKey")).toString();
    s.centralServer = ini.value(QStringLiteral("CentralServer")).toString();
    s.centralDatabase = ini.value(QStringLiteral("CentralDatabase")).toString();
    s.packageServer = ini.value(QStringLiteral("PackageServer")).toString();
    s.packageDatabase = ini.value(QStringLiteral("PackageDatabase")).toString();
    s.adminInitialPassword = ini.value(QStringLiteral("AdminInitialPassword"), s.adminInitialPassword).toString();
    s.updatePublicKey = ini.value(QStringLiteral("UpdatePublicKey")).toString();
    s.automaticLogin = ini.value(QStringLiteral("AutomaticLogin"), false).toBool();
    s.webBindAddress = ini.value(QStringLiteral("WebBindAddress"), s.webBindAddress).toString();
    s.webPort = ini.value(QStringLiteral("WebPort"), s.webPort).toInt();
    // Clamped to at least 1. A 0, a negative number or text that toInt cannot parse becomes 1. For
    // example, StoreTimeoutSeconds=abc gives 0, which becomes 1.
    s.storeTimeoutSeconds = std::max(1, ini.value(QStringLiteral("StoreTimeoutSeconds"), s.storeTimeoutSeconds).toInt());
    s.fiscalFolder = ini.value(QStringLiteral("FiscalFolder"), s.fiscalFolder).toString();
    s.ediFolder = ini.value(QStringLiteral("EdiFolder"), s.ediFolder).toString();
    s.ediCommandTimeoutMinutes
        = std::max(1, ini.value(QStringLiteral("EdiCommandTimeoutMinutes"), s.ediCommandTimeoutMinutes).toInt());
    s.ediAgentAttempts = std::max(1, ini.value(QStringLiteral("EdiAgentAttempts"), s.ediAgentAttempts).toInt());
    s.productPicturesFolder = ini.value(QStringLiteral("ProductPicturesFolder"), s.productPicturesFolder).toString();
    s.revenueHost = ini.value(QStringLiteral("RevenueHost"), s.revenueHost).toString();
    s.revenueConnectTimeoutSeconds =
        std::max(1, ini.value(QStringLiteral("RevenueConnectTimeoutSeconds"), s.revenueConnectTimeoutSeconds).toInt());
    s.revenueTimeoutSeconds = std::max(1, ini.value(QStringLiteral("RevenueTimeoutSeconds"), s.revenueTimeoutSeconds).toInt());
    s.webPassword = ini.value(QStringLiteral("WebPassword")).toString();
    s.smtpPlainServers = ini.value(QStringLiteral("SmtpPlainServers")).toStringList();
    s.smtpCaFile = ini.value(QStringLiteral("SmtpCaFile")).toString();
    s.publisherName = ini.value(QStringLiteral("PublisherName"), s.publisherName).toString();
    s.productShortLabel = ini.value(QStringLiteral("ProductShortLabel"), s.productShortLabel).toString();
    // Checked after every key is read. A file whose salt is missing or has another length is
    // refused, not given a new salt, because the stored password digests were made with the salt
    // in the file.
    if (s.passwordSalt.size() != 26)
        throw UserError(QStringLiteral("O Arquivo de Configuração %1 Não Tem um PasswordSalt Válido "
                                       "(26 caracteres)...")
                            .arg(path));
    return s;
}

// `created` may be null. It is set to true only when the file linked into place is the one this
// call wrote.
InstallationSettings InstallationSettings::loadOrCreate(const QString &root, bool *created)
{
    if (created)
        *created = false;
    if (exists(root))
        return load(root);
    InstallationSettings s;
    // Both secrets exist only in memory until the file is published; if another process wins the
    // race, they are discarded.
    s.passwordSalt = generateSecret(26);
    s.robotSecureKey = generateSecret(7);
    // Written whole under a temporary name and linked into place only where
    // no file is: a program starting at the same moment either finds no file
    // or a complete one, and whoever loses the race reads the winner's salt.
    if (!QDir().mkpath(root))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(root));
    const QString path = filePath(root);
    // The temporary name is the path plus ".novo-", the process id and a random 32-bit number, for
    // example talvenor.conf.novo-4242-123456. Two processes therefore never write to the same
    // temporary file.
    const QString temporary = QStringLiteral("%1.novo-%2-%3")
                                  .arg(path)
                                  .arg(::getpid())
                                  .arg(QRandomGenerator::system()->generate());
    // Removes the temporary name on every exit, success included. After a successful link the file
    // also has the final name, so removing the temporary name leaves talvenor.conf in place.
    auto cleanUp = qScopeGuard([&temporary] { QFile::remove(temporary); });
    s.writeTo(temporary);
    // Unlike rename, link never replaces an existing file; it fails with EEXIST if another process
    // linked its file first. This process then loads that file and drops its own secrets. Any
    // other failure is an error.
    if (::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        if (errno != EEXIST)
            throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo de Configuração %1: %2...")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return load(root);
    }
    if (created)
        *created = true;
    return s;
}

// Writes the file in place through writeTo, without the temporary file and link that loadOrCreate
// uses.
void InstallationSettings::save(const QString &root) const
{
    if (!QDir().mkpath(root))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(root));
    writeTo(filePath(root));
}

// Clears only the group and other bits and keeps the owner's bits. A file that is already
// owner-only is left alone and nothing is printed; the notice goes to stderr only when the change
// succeeds.
void InstallationSettings::tightenPermissions(const QString &path)
{
    const QFileDevice::Permissions wider = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::WriteOther
                                           | QFileDevice::ExeOther;
    const QFileDevice::Permissions current = QFile::permissions(path);
    if (!(current & wider))
        return;
    // The file holds the database passwords and the salt of every digest.
    if (QFile::setPermissions(path, current & ~wider))
        QTextStream(stderr) << QStringLiteral("As permissões de %1 foram restritas ao dono do arquivo, pois ele guarda "
                                              "senhas.")
                                   .arg(path)
                            << Qt::endl;
}

// Writes every field into the group, even empty ones, so a later load finds each key present.
void InstallationSettings::writeTo(const QString &path) const
{
    // Create the file owner-only before any secret is written into it.
    {
        QFile file(path);
        // ReadWrite creates a missing file without truncating an existing one. Its owner-only mode
        // is set here, before QSettings writes any secret into it.
        if (!file.open(QIODevice::ReadWrite))
            throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo de Configuração %1: %2...")
                                .arg(path, file.errorString()));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    ini.setValue(QStringLiteral("SqlLogin"), sqlLogin);
    ini.setValue(QStringLiteral("ConfigPasswords"), configPasswords);
    ini.setValue(QStringLiteral("RemoteFallbackPassword"), remoteFallbackPassword);
    ini.setValue(QStringLiteral("PasswordSalt"), passwordSalt);
    ini.setValue(QStringLiteral("SupportProgram"), supportProgram);
    ini.setValue(QStringLiteral("LockMonitorPasswords"), lockMonitorPasswords);
    ini.setValue(QStringLiteral("RobotSecureKey"), robotSecureKey);
    ini.setValue(QStringLiteral("CentralServer"), centralServer);
    ini.setValue(QStringLiteral("CentralDatabase"), centralDatabase);
    ini.setValue(QStringLiteral("PackageServer"), packageServer);
    ini.setValue(QStringLiteral("PackageDatabase"), packageDatabase);
    ini.setValue(QStringLiteral("AdminInitialPassword"), adminInitialPassword);
    ini.setValue(QStringLiteral("UpdatePublicKey"), updatePublicKey);
    ini.setValue(QStringLiteral("AutomaticLogin"), automaticLogin);
    ini.setValue(QStringLiteral("WebBindAddress"), webBindAddress);
    ini.setValue(QStringLiteral("WebPort"), webPort);
    ini.setValue(QStringLiteral("StoreTimeoutSeconds"), storeTimeoutSeconds);
    ini.setValue(QStringLiteral("FiscalFolder"), fiscalFolder);
    ini.setValue(QStringLiteral("EdiFolder"), ediFolder);
    ini.setValue(QStringLiteral("EdiCommandTimeoutMinutes"), ediCommandTimeoutMinutes);
    ini.setValue(QStringLiteral("EdiAgentAttempts"), ediAgentAttempts);
    ini.setValue(QStringLiteral("ProductPicturesFolder"), productPicturesFolder);
    ini.setValue(QStringLiteral("RevenueHost"), revenueHost);
    ini.setValue(QStringLiteral("RevenueConnectTimeoutSeconds"), revenueConnectTimeoutSeconds);
    ini.setValue(QStringLiteral("RevenueTimeoutSeconds"), revenueTimeoutSeconds);
    ini.setValue(QStringLiteral("WebPassword"), webPassword);
    ini.setValue(QStringLiteral("SmtpPlainServers"), smtpPlainServers);
    ini.setValue(QStringLiteral("SmtpCaFile"), smtpCaFile);
    ini.setValue(QStringLiteral("PublisherName"), publisherName);
    ini.setValue(QStringLiteral("ProductShortLabel"), productShortLabel);
    ini.endGroup();
    // sync writes to disk now, so the status check below reflects this write; otherwise a failure
    // would appear only later, when the QSettings object is destroyed.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo de Configuração %1...").arg(path));
    // Set again after the write, so the finished file is owner-only however QSettings wrote it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
