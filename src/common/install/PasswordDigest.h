// Digests of text as the stored data expects them.
//
// Passwords were always hashed over their single-byte Windows-1252 form, so
// the stored digests only match when we hash exactly those bytes. Characters
// that code page cannot hold become '?', as the old server's varchar
// conversion did.
#pragma once

#include <QByteArray>
#include <QString>

QByteArray toWindows1252(const QString &text);
// The text of Windows-1252 bytes, one character per byte; the five bytes the
// code page leaves unassigned read as the control characters of the same
// number, as Windows reads them.
QString fromWindows1252(QByteArrayView bytes);

// SHA-1 of the Windows-1252 bytes of `text`.
QByteArray sha1OfWindows1252(const QString &text);

// The digest stored in USUARIOS.SENHA: SHA-1 of the password followed by the
// installation's salt.
QByteArray passwordDigest(const QString &password, const QString &salt);
