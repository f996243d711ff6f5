/*
 * Stores SessionOptions in QSettings under a group chosen per install root, and tags each saved
 * set with its cleaned root path under TFAcesso/Raiz. load() and save() both enter that group
 * through InGroup, so the SessionOptions calls read and write relative to it. load() discards a
 * set tagged with another root.
 */
#include "app/login/LoginOptionsStore.h"

#include "common/install/Installation.h"
#include "common/session/SessionOptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>

namespace {

const QString kRootKey = QStringLiteral("TFAcesso/Raiz");

// Makes one root compare equal however it was typed: a relative path becomes absolute and "a/./b/"
// becomes "a/b". An empty root stays empty.
QString cleanRoot(const QString &installRoot)
{
    return installRoot.isEmpty() ? QString() : QDir::cleanPath(QDir(installRoot).absolutePath());
}

// The group of a root, entered for as long as it lives.
class InGroup
{
public:
    // An empty group means the top level, so nothing is begun or ended. The destructor closes the
    // group even when a load or save throws.
    InGroup(QSettings &settings, const QString &group) : mSettings(settings), mEntered(!group.isEmpty())
    {
        if (mEntered)
            mSettings.beginGroup(group);
    }
    ~InGroup()
    {
        if (mEntered)
            mSettings.endGroup();
    }
    InGroup(const InGroup &) = delete;
    InGroup &operator=(const InGroup &) = delete;

private:
    QSettings &mSettings;
    bool mEntered;
};

} // namespace

QString LoginOptionsStore::groupFor(const QString &installRoot)
{
    const QString root = cleanRoot(installRoot);
    // The default root and an empty root share the top level.
    if (root.isEmpty() || root == cleanRoot(Installation::defaultRoot()))
        return {};
    // A path is no key a settings file can hold; its digest is.
    const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("Instalacoes/") + QString::fromLatin1(digest);
}

void LoginOptionsStore::load(SessionOptions &options, QSettings &settings, const QString &installRoot)
{
    const QString root = cleanRoot(installRoot);
    const InGroup group(settings, groupFor(root));
    const QString writtenFor = settings.value(kRootKey).toString();
    // An empty tag passes, so a set saved without one is still read.
    if (!writtenFor.isEmpty() && writtenFor != root)
        options = SessionOptions();
    else
        options.load(settings);
}

void LoginOptionsStore::save(const SessionOptions &options, QSettings &settings, const QString &installRoot)
{
    const QString root = cleanRoot(installRoot);
    {
        const InGroup group(settings, groupFor(root));
        options.save(settings);
        // The default root writes a tag too; only an empty root writes none.
        if (!root.isEmpty())
            settings.setValue(kRootKey, root);
    }
    // Writes to storage now rather than whenever QSettings flushes on its own.
    settings.sync();
}
