// Where the login options are remembered: in the user's settings, one set
// per install root, so that `talvenor --home B` never offers the server
// (and with the same password, the data) of the installation the user last
// opened from another folder.
//
// Promises:
// - The default install root (and a session without one) keeps its options
//   in the "TFAcesso" group itself, where earlier versions kept the only
//   set; every other root in "Instalacoes/<digest of its path>/TFAcesso".
// - A set names the root it was written for; one written for another root
//   is never read (it loads as no options at all).
// - A root with nothing stored loads empty options, so its login takes the
//   first start's path (the root's own embedded installation).
#pragma once

#include <QString>

class QSettings;
class SessionOptions;

class LoginOptionsStore
{
public:
    static void load(SessionOptions &options, QSettings &settings, const QString &installRoot);
    static void save(const SessionOptions &options, QSettings &settings, const QString &installRoot);
    // The group the options of `installRoot` live under ("" at the top).
    static QString groupFor(const QString &installRoot);
};
