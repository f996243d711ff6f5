// "Framework Express": the definition map of one form, its buttons placed
// in a scroll area. A rule button opens its SQL editor, a lookup button the
// lookup chooser; what each opens is the button's target, never its text.
#pragma once

#include "designer/DefinitionMap.h"
#include "designer/MapRuleStore.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QSize>
#include <QWidget>

#include <functional>

class Connection;
class QScrollArea;
class QToolButton;

class TFFMExpress final : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The form to map, out of `codes`, proposing `proposed`; empty to give up.
        std::function<QString(const QStringList &codes, const QString &proposed)> askForm;
        // Shows a window the map opens (an MDI child of the main window).
        std::function<void(QWidget *)> showChild;
        std::function<QSize()> childSize;
    };

    TFFMExpress(Connection &dictionary, Hooks hooks, QWidget *parent = nullptr);

    // Maps `form`; a form that does not exist is reported and the map stays.
    void mapForm(const QString &form);
    const QString &form() const { return mForm; }
    const QList<MapButton> &buttons() const { return mButtons; }
    // The placed button named `name` (the first, for the form button added again).
    QToolButton *mapButton(const QString &name) const;

    QToolButton *SpeedButton1 = nullptr; // map a form
    QToolButton *SpeedButton2 = nullptr; // repaint
    QToolButton *SpeedButton3 = nullptr; // the form button again
    QScrollArea *ScrollBox = nullptr;
    QWidget *Canvas = nullptr;

private:
    void chooseForm();
    QToolButton *place(int index);
    void open(int index);
    void clear();

    Connection &mDictionary;
    MapRuleStore mStore;
    Hooks mHooks;
    QString mForm;
    QList<MapButton> mButtons;
    QList<QToolButton *> mPlaced;
    // One picture per kind of button and one font for all: a style's icon
    // is read from its files each time it is asked for, which a thousand
    // buttons made the map's slowest part.
    QHash<int, QIcon> mPictures;
    QFont mButtonFont;
};
