// The files one login writes for itself (the report mailed as PDF, the
// fiscal PDFs it opens): a folder of its own under the install root, so two
// users never read or overwrite each other's file, and names made from the
// login that are safe on any file system.
#pragma once

#include <QString>

namespace UserFiles {

// The login with every character but letters, digits, '_' and '-' as '_'.
QString safeLogin(const QString &login);
// ROOT/usuarios/<safe login>, made owner-only when missing. Throws
// UserError when it cannot be made.
QString folder(const QString &installRoot, const QString &login);
// The report the login mails as PDF ("conteudo.pdf" in its folder): the one
// name the report window writes and the mail reads.
QString mailedPdf(const QString &installRoot, const QString &login);

} // namespace UserFiles
