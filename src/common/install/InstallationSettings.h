// The values an installation keeps outside the program: database logins
// and passwords, the password salt, the support program, the central and
// package servers, the robot key.
//
// They live in talvenor.conf in the install root, readable by its owner
// alone. Nothing here is built into the program: a new installation
// generates its own salt and robot key.
#pragma once

#include <QString>
#include <QStringList>

class InstallationSettings
{
public:
    static QString filePath(const QString &root);
    static bool exists(const QString &root);

    // Throws UserError when the file is missing or cannot be read. A file
    // readable by others is first made owner-only, and standard error says so.
    static InstallationSettings load(const QString &root);
    // Loads the file, or writes a new one with generated secrets. Programs
    // racing to create it all end up with the one file that won.
    static InstallationSettings loadOrCreate(const QString &root, bool *created = nullptr);
    // Writes the file with owner-only permissions.
    void save(const QString &root) const;

    static QString generateSecret(int length);

    QString sqlLogin = QStringLiteral("KOLMARI");
    QStringList configPasswords;
    QString remoteFallbackPassword;
    QString passwordSalt;
    QString supportProgram;
    QStringList lockMonitorPasswords;
    QString robotSecureKey;
    // Central dictionary of the designers' update download.
    QString centralServer;
    QString centralDatabase;
    // Package database.
    QString packageServer;
    QString packageDatabase;
    // First password of the ADMIN user of a new installation.
    QString adminInitialPassword = QStringLiteral("MUDAR");
    // Public key that signs self-update packages (base64).
    QString updatePublicKey;
    // Lets "AUTO" log the operating-system account in without a password.
    // Off unless the installation asks for it: anyone whose account name
    // equals a login would otherwise get in.
    bool automaticLogin = false;
    // Where the web launcher's Xpra server listens. Any address other than
    // a loopback one requires webPassword: the program would otherwise be
    // open to whoever reaches the port.
    QString webBindAddress = QStringLiteral("127.0.0.1");
    int webPort = 14500;
    QString webPassword;
    // Mail servers that may be reached without STARTTLS (none unless the
    // installation names them), and a CA file trusted besides the system's.
    QStringList smtpPlainServers;
    QString smtpCaFile;
    // How long a store's server may take to answer a connection before its
    // stock waits for the next attempt (seconds).
    int storeTimeoutSeconds = 10;
    // The folder fiscal XML files are written to, relative to the install
    // root unless absolute; a file name of a final save never leaves it.
    QString fiscalFolder = QStringLiteral("NFE");
    // The folder every EDI file lies in (received, exported, the agent's
    // folders, converters' outputs), relative to the install root unless
    // absolute; a path from a row never leaves it.
    QString ediFolder = QStringLiteral("EDI");
    // How long an EDI converter may run before it is ended (minutes), and
    // how many times an unattended transfer tries to connect or upload.
    int ediCommandTimeoutMinutes = 10;
    int ediAgentAttempts = 10;
    // The folder of the products' pictures, relative to the install root
    // unless absolute; each named after its product's code.
    QString productPicturesFolder = QStringLiteral("fotos_produtos");
    // The revenue service's CNPJ pages (http or https), and how long a
    // request to them may take to connect and in all (seconds).
    QString revenueHost = QStringLiteral("http://www.receita.fazenda.gov.br");
    int revenueConnectTimeoutSeconds = 10;
    int revenueTimeoutSeconds = 30;
    // Who reports name as their publisher and product in their files.
    QString publisherName = QStringLiteral("TALVENOR");
    QString productShortLabel = QStringLiteral("TALVENOR");

private:
    static void tightenPermissions(const QString &path);
    void writeTo(const QString &path) const;
};
