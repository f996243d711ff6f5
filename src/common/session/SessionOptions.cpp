/*
 * Keeps the login window's options in arrays indexed by field number, with slot 0 unused: edits 1
 * to 14 and check boxes 1 to 10. It moves them to and from the "TFAcesso" settings group. Only
 * edits 1, 3 and 8 to 14 are read and saved. The server edit passes through storedServer on the
 * way out. save makes the settings file owner-only both before and after writing.
 */
#include "common/session/SessionOptions.h"

#include "common/Errors.h"
#include "common/db/ServerAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QLatin1String kGroup("TFAcesso");

} // namespace

bool SessionOptions::isStoredEdit(int number)
{
    return number == 1 || number == 3 || (number >= 8 && number <= 14);
}

QString SessionOptions::edit(int number) const
{
    return number >= 1 && number <= 14 ? mEdits[number] : QString();
}

void SessionOptions::setEdit(int number, const QString &value)
{
    // Edit 2 is never written here, and load skips it too, so it always reads empty.
    if (number >= 1 && number <= 14 && number != 2)
        mEdits[number] = value;
}

bool SessionOptions::checkBox(int number) const
{
    return number >= 1 && number <= 10 && mChecks[number];
}

void SessionOptions::setCheckBox(int number, bool checked)
{
    if (number >= 1 && number <= 10)
        mChecks[number] = checked;
}

void SessionOptions::load(QSettings &settings)
{
    settings.beginGroup(kGroup);
    for (int i = 1; i <= 14; ++i) {
        if (isStoredEdit(i))
            mEdits[i] = settings.value(QStringLiteral("Edit%1").arg(i)).toString();
    }
    mEdit13Top = settings.value(QStringLiteral("Edit13.Top"), 0).toInt();
    for (int i = 1; i <= 10; ++i)
        mChecks[i] = settings.value(QStringLiteral("CheckBox%1").arg(i), false).toBool();
    settings.endGroup();
}

QString SessionOptions::storedServer(const QString &typed)
{
    try {
        return ServerAddress::parse(typed).displayText();
    } catch (const UserError &) {
        // Not an address the program can use, but it may still carry a
        // password typed into it.
        static const QRegularExpression credentials(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^/:@]*):[^/@]*@"));
        QString text = typed;
        return text.replace(credentials, QStringLiteral("\\1@"));
    }
}

void SessionOptions::save(QSettings &settings) const
{
    // The options are the user's alone: created owner-only before the first
    // value is written, and kept so.
    const QString path = settings.fileName();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!path.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opening ReadWrite creates a missing file, so the owner-only permissions are in place
        // before QSettings writes its first value. The second setPermissions after sync reapplies
        // them to the file as written.
        if (file.open(QIODevice::ReadWrite))
            file.setPermissions(ownerOnly);
    }
    settings.beginGroup(kGroup);
    for (int i = 1; i <= 14; ++i) {
        if (isStoredEdit(i))
            settings.setValue(QStringLiteral("Edit%1").arg(i), i == 3 ? storedServer(mEdits[i]) : mEdits[i]);
    }
    settings.setValue(QStringLiteral("Edit13.Top"), mEdit13Top);
    for (int i = 1; i <= 10; ++i)
        settings.setValue(QStringLiteral("CheckBox%1").arg(i), mChecks[i]);
    settings.endGroup();
    settings.sync();
    if (!path.isEmpty())
        QFile::setPermissions(path, ownerOnly);
}
