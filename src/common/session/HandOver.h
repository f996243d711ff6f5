// What an opener tells the next runner window: written just before the
// window is created, read (and partly cleared) while it is built.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class Connection;

struct HandOver
{
    static constexpr int kParamSlots = 10;
    static constexpr int kParamLength = 50;

    QString currentObjectCode;
    qint64 recordKeyToOpen = 0;
    qint64 recordKeyToEdit = 0;
    QString linkFieldName;
    qint64 linkFieldValue = 0;
    qint64 crmAction = 0;
    qint64 crmEntity = 0;
    qint64 crmLead = 0;
    qint64 crmOpportunity = 0;
    QString crmGreeting;
    QString crmPhone;
    QPointer<QObject> drillDownSource;
    QChar reportShowPreview = QLatin1Char('S');
    QChar reportToPdf = QLatin1Char('N');
    bool cloneConnection = true;
    Connection *sharedConnection = nullptr;
    QString ediImportFile;
    QPointer<QObject> newFavoriteItem;

    // Slots are numbered 1 to 10; values longer than 50 characters are cut.
    QString paramValue(int slot) const { return inRange(slot) ? mParamValues[slot - 1] : QString(); }
    QString paramName(int slot) const { return inRange(slot) ? mParamNames[slot - 1] : QString(); }
    void setParamValue(int slot, const QString &value)
    {
        if (inRange(slot))
            mParamValues[slot - 1] = value.left(kParamLength);
    }
    void setParamName(int slot, const QString &name)
    {
        if (inRange(slot))
            mParamNames[slot - 1] = name.left(kParamLength);
    }

private:
    static bool inRange(int slot) { return slot >= 1 && slot <= kParamSlots; }
    std::array<QString, kParamSlots> mParamValues;
    std::array<QString, kParamSlots> mParamNames;
};
