#include "common/session/SessionOptions.h"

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

void SessionOptions::save(QSettings &settings) const
{
    settings.beginGroup(kGroup);
    for (int i = 1; i <= 14; ++i) {
        if (isStoredEdit(i))
            settings.setValue(QStringLiteral("Edit%1").arg(i), mEdits[i]);
    }
    settings.setValue(QStringLiteral("Edit13.Top"), mEdit13Top);
    for (int i = 1; i <= 10; ++i)
        settings.setValue(QStringLiteral("CheckBox%1").arg(i), mChecks[i]);
    settings.endGroup();
}
