// The program's menu: groups of entries, one open at a time. Menu entries
// show pictures only; the window list and the favourites show their texts.
#pragma once

#include <QToolBox>

class QListWidget;
class QListWidgetItem;

class GroupBar : public QToolBox
{
    Q_OBJECT

public:
    explicit GroupBar(QWidget *parent = nullptr);

    QListWidget *group(int index) const;
    // `withText`: the entry shows `text` beside its picture, else only as a hint.
    QListWidgetItem *addEntry(int group, const QIcon &icon, const QString &text, bool withText);
    void setGroupHidden(int index, bool hidden);

Q_SIGNALS:
    void entryClicked(int group, QListWidgetItem *item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<QListWidget *> mGroups;
};
