/*
 * Lays out a form's definition map as tool buttons on a canvas inside a scroll area. mapForm
 * builds the button list from the dictionary and replaces the old map only if building succeeds.
 * It then places each button and sizes the canvas around them. mButtons and mPlaced grow together,
 * index for index, and each click opens the window for the entry at its index. A table gets the
 * field editor, a lookup gets the lookup chooser, other kinds get the SQL editor, and form and
 * totalization buttons open nothing.
 */
#include "designer/ui/TFFMExpress.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/TFEditor_Campos.h"
#include "designer/ui/TFEditor_SQL.h"
#include "designer/ui/TFLookup.h"
#include "dialogs/ErrorReporter.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Kinds without their own case share the generic file icon.
QStyle::StandardPixmap mapButtonPicture(MapButton::Kind kind)
{
    switch (kind) {
    case MapButton::Kind::Form:
        return QStyle::SP_ComputerIcon;
    case MapButton::Kind::Table:
        return QStyle::SP_FileDialogDetailedView;
    case MapButton::Kind::Lookup:
        return QStyle::SP_FileDialogContentsView;
    case MapButton::Kind::Totalization:
        return QStyle::SP_FileDialogInfoView;
    default:
        return QStyle::SP_FileIcon;
    }
}

} // namespace

TFFMExpress::TFFMExpress(Connection &dictionary, Hooks hooks, QWidget *parent)
    : QWidget(parent), mDictionary(dictionary), mStore(dictionary), mHooks(std::move(hooks)),
      mButtonFont(QStringLiteral("Arial"), 6)
{
    setObjectName(QStringLiteral("FFMEXPRESS"));
    setWindowTitle(QStringLiteral("Framework Express"));
    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QHBoxLayout;
    SpeedButton1 = DesignerChild::button(this, QStringLiteral("SpeedButton1"), QStringLiteral("Mapear Formulário"),
                                         [this] { chooseForm(); });
    SpeedButton2 = DesignerChild::button(this, QStringLiteral("SpeedButton2"), QStringLiteral("Redesenhar"),
                                         [this] { Canvas->update(); });
    // This appends another form button after the mapped ones, at the last index, without resizing
    // the canvas. It does nothing before a form has been mapped.
    SpeedButton3 = DesignerChild::button(this, QStringLiteral("SpeedButton3"), QStringLiteral("Formulário"), [this] {
        if (mForm.isEmpty())
            return;
        mButtons << DefinitionMap::formButton(mDictionary, mForm);
        place(int(mButtons.size()) - 1);
    });
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        toolbar->addWidget(b);
    toolbar->addStretch();
    layout->addLayout(toolbar);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    Canvas = new QWidget;
    Canvas->setObjectName(QStringLiteral("Canvas"));
    ScrollBox->setWidget(Canvas);
    layout->addWidget(ScrollBox, 1);
    DesignerChild::place(this, mHooks.childSize ? mHooks.childSize() : QSize());
}

void TFFMExpress::chooseForm()
{
    if (!mHooks.askForm)
        return;
    QStringList codes;
    // Codes are trimmed here, and askForm's answer is trimmed below, so stored padding never
    // reaches mapForm.
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT FORMULARIO FROM FORMULARIOS ORDER BY FORMULARIO"));
    for (const QVariantList &r : rows.rows())
        codes << r.value(0).toString().trimmed();
    const QString chosen = mHooks.askForm(codes, mForm).trimmed();
    if (!chosen.isEmpty())
        mapForm(chosen);
}

void TFFMExpress::mapForm(const QString &form)
{
    ErrorReporter::guarded([&] {
        // The map is built before clear(). If building throws, guarded reports it, and the old
        // form, buttons and placed widgets stay as they were.
        QList<MapButton> buttons = DefinitionMap::build(mDictionary, form);
        clear();
        mForm = form;
        mButtons = std::move(buttons);
        QRect extent;
        for (int i = 0; i < mButtons.size(); ++i)
            extent |= place(i)->geometry();
        Canvas->resize(extent.right() + 20, extent.bottom() + 20);
    });
}

void TFFMExpress::clear()
{
    // The placed buttons, whose click lambdas index into mButtons, are deleted before that list is
    // emptied.
    qDeleteAll(mPlaced);
    mPlaced.clear();
    mButtons.clear();
}

QToolButton *TFFMExpress::place(int index)
{
    const MapButton &b = mButtons.at(index);
    auto *button = new QToolButton(Canvas);
    button->setObjectName(b.name);
    button->setText(b.caption);
    button->setToolTip(b.hint);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The first button of each kind fetches its icon from the style and stores it by kind. Later
    // buttons of that kind reuse the stored icon.
    auto picture = mPictures.find(int(b.kind));
    if (picture == mPictures.end())
        picture = mPictures.insert(int(b.kind), style()->standardIcon(mapButtonPicture(b.kind)));
    button->setIcon(*picture);
    button->setFont(mButtonFont);
    button->setGeometry(b.geometry);
    // The click captures the index, not a MapButton. open therefore reads the entry as it is at
    // click time, including a field a lookup changed later.
    connect(button, &QToolButton::clicked, this, [this, index] { ErrorReporter::guarded([&] { open(index); }); });
    button->show();
    mPlaced << button;
    return button;
}

QToolButton *TFFMExpress::mapButton(const QString &name) const
{
    for (QToolButton *b : mPlaced) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

void TFFMExpress::open(int index)
{
    // A copy is taken so this call's target stays fixed while the lookup's callback may later
    // rewrite mButtons at this index.
    const MapButton b = mButtons.at(index);
    QWidget *window = nullptr;
    switch (b.kind) {
    case MapButton::Kind::Form:
    case MapButton::Kind::Totalization:
        return;
    case MapButton::Kind::Table:
        window = new TFEditor_Campos(mStore, b.target.table, mHooks.childSize);
        break;
    case MapButton::Kind::Lookup:
        // When a field is chosen, the entry at this index takes it as its target field and
        // caption, with a "table.field" hint. The placed button shows the new caption and hint.
        // For example, table CLIENTES and field NOME give the tooltip "CLIENTES.NOME".
        window = new TFLookup(mStore, b.target.table, b.target.field, [map = QPointer<TFFMExpress>(this), index](const QString &field) {
            // The map may have been closed, or drawn again, meanwhile.
            if (!map || index >= map->mPlaced.size())
                return;
            TFFMExpress *self = map.data();
            MapButton &shown = self->mButtons[index];
            shown.target.field = field;
            shown.caption = field;
            shown.hint = shown.target.table + QLatin1Char('.') + field;
            self->mPlaced.at(index)->setText(shown.caption);
            self->mPlaced.at(index)->setToolTip(shown.hint);
        });
        break;
    default:
        window = new TFEditor_SQL(mStore, b.target, mHooks.childSize);
        break;
    }
    // Without a showChild hook, the window is shown on its own, with no parent.
    if (mHooks.showChild)
        mHooks.showChild(window);
    else
        window->show();
}
