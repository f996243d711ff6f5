/*
 * Inspects the properties of one control in a tool window that lives for the rest of the run.
 * inspect fills a two-column table from ControlProperties, keeping each raw value in the value
 * cell's UserRole and its text in the display. An edit, typed or made through the PropertyEditors
 * delegate, reaches valueEdited as text; parse turns it back into the kind the raw value had,
 * ControlProperties::set writes it, and the table is rebuilt. Salvar and Deletar store or remove
 * the control's captured properties in the owning form's dictionary, under that form's code and
 * the control's object name.
 */
#include "engine/ui/TFPropriedades.h"

#include "dialogs/ErrorReporter.h"
#include "engine/properties/ColorNames.h"
#include "engine/properties/ComponentStream.h"
#include "engine/properties/StoredProperties.h"
#include "engine/ui/ControlProperties.h"
#include "engine/ui/TFExecute.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Null until instance(true) runs, and null again if the window is destroyed.
QPointer<TFPropriedades> gInstance;

// Matches any name ending in 'Color' in any case, for example 'Font.Color' or 'BACKGROUNDCOLOR'.
bool isColour(const QString &name)
{
    return name.endsWith(QLatin1String("Color"), Qt::CaseInsensitive);
}

// Booleans read True or False, lists read '[a, b]', and a colour value shows the first name
// ColorNames gives for its number. A colour number with no name, like any other value, shows as
// plain text.
QString display(const QString &name, const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QStringList)
        return QLatin1Char('[') + v.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    if (isColour(name)) {
        QString found;
        ColorNames::forEach([&](const QString &colourName, qint32 value) {
            if (found.isEmpty() && value == v.toInt())
                found = colourName;
        });
        if (!found.isEmpty())
            return found;
    }
    return v.toString();
}

// What the user typed, as a value of the kind the property holds.
QVariant parse(const QString &name, const QVariant &current, const QString &text)
{
    // Trimmed for every kind except the final text case, which keeps exactly what was typed.
    const QString t = text.trimmed();
    if (current.typeId() == QMetaType::Bool) {
        // Accepts 'True' or 'False' in any case, or exactly 'S' or 'N'; anything else goes on as
        // text for ControlProperties::set to take or refuse.
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("S"))
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("N"))
            return false;
        return t;
    }
    if (current.typeId() == QMetaType::QStringList) {
        QString inner = t;
        // '[a, b]' and 'a, b' both give [a, b]; empty parts between commas are skipped.
        if (inner.startsWith(QLatin1Char('[')) && inner.endsWith(QLatin1Char(']')))
            inner = inner.mid(1, inner.size() - 2);
        QStringList names;
        for (const QString &part : inner.split(QLatin1Char(','), Qt::SkipEmptyParts))
            names << part.trimmed();
        return names;
    }
    // Colours stay text, so either a name or a number reaches ControlProperties::set.
    if (isColour(name))
        return t;
    if (current.typeId() == QMetaType::Int || current.typeId() == QMetaType::LongLong) {
        bool ok = false;
        // Whole numbers, LongLong ones included, are read as int; text that is not a number, such
        // as '12x', goes on as text.
        const int n = t.toInt(&ok);
        return ok ? QVariant(n) : QVariant(t);
    }
    return text;
}

// The editor each kind of property is changed with: a yes/no choice, a
// number, a colour by name (or typed as a number), a font family, or text.
// What an editor gives back is the text the inspector parses, as if typed.
class PropertyEditors final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The branches are tried in order, so a colour property that holds an int gets the colour
        // list rather than the spin box.
        const QString name = index.siblingAtColumn(0).data().toString();
        const QVariant value = index.data(Qt::UserRole);
        if (value.typeId() == QMetaType::Bool) {
            auto *choice = new QComboBox(parent);
            choice->addItems({QStringLiteral("True"), QStringLiteral("False")});
            return choice;
        }
        if (isColour(name)) {
            auto *colours = new QComboBox(parent);
            colours->setEditable(true);
            ColorNames::forEach([colours](const QString &colourName, qint32) { colours->addItem(colourName); });
            return colours;
        }
        if (name.compare(QLatin1String("Font.Name"), Qt::CaseInsensitive) == 0)
            return new QFontComboBox(parent);
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            auto *number = new QSpinBox(parent);
            // A value outside -32768..32767 is pulled into that range when the spin box is set.
            number->setRange(-32768, 32767);
            return number;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // A table item keeps its edit text equal to its display text, so this is the text
        // display() produced.
        const QString text = index.data(Qt::EditRole).toString();
        // QFontComboBox is a QComboBox, so it must be tested before the plain combo branch.
        if (auto *fonts = qobject_cast<QFontComboBox *>(editor))
            fonts->setCurrentFont(QFont(text));
        else if (auto *choice = qobject_cast<QComboBox *>(editor))
            choice->setCurrentText(text);
        else if (auto *number = qobject_cast<QSpinBox *>(editor))
            number->setValue(index.data(Qt::UserRole).toInt());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    // Every editor hands back text, numbers included, so valueEdited parses it as if it had been
    // typed; the font combo is again tested before the plain combo.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *fonts = qobject_cast<QFontComboBox *>(editor))
            model->setData(index, fonts->currentFont().family());
        else if (auto *choice = qobject_cast<QComboBox *>(editor))
            model->setData(index, choice->currentText());
        else if (auto *number = qobject_cast<QSpinBox *>(editor))
            model->setData(index, QString::number(number->value()));
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

TFPropriedades *TFPropriedades::instance(bool create)
{
    if (!gInstance && create) {
        // Made only when create is true; instance(false) returns null until then. It is deleted
        // when the QCoreApplication is destroyed, and since WA_DeleteOnClose is off, closing it
        // only hides it.
        gInstance = new TFPropriedades();
        // Lives until the program ends, as the tool windows made at start do.
        qAddPostRoutine([] { delete gInstance.data(); });
    }
    return gInstance;
}

TFPropriedades::TFPropriedades() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FPropriedades"));
    setWindowTitle(QStringLiteral("Propriedades"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    dxRTTIInspector1 = new QTableWidget(0, 2, this);
    dxRTTIInspector1->setObjectName(QStringLiteral("dxRTTIInspector1"));
    dxRTTIInspector1->setHorizontalHeaderLabels({QStringLiteral("Propriedade"), QStringLiteral("Valor")});
    dxRTTIInspector1->horizontalHeader()->setStretchLastSection(true);
    dxRTTIInspector1->verticalHeader()->hide();
    dxRTTIInspector1->setItemDelegateForColumn(1, new PropertyEditors(dxRTTIInspector1));
    layout->addWidget(dxRTTIInspector1, 1);
    auto *buttons = new QHBoxLayout;
    ButtonSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    ButtonDeletar = new QPushButton(QStringLiteral("Deletar"), this);
    buttons->addWidget(ButtonSalvar);
    buttons->addWidget(ButtonDeletar);
    layout->addLayout(buttons);
    resize(320, 480);
    connect(ButtonSalvar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { Salvar(); }); });
    connect(ButtonDeletar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { Deletar(); }); });
    // itemChanged also fires while refreshValues fills the table; mFilling keeps those changes
    // from being written back.
    connect(dxRTTIInspector1, &QTableWidget::itemChanged, this, &TFPropriedades::valueEdited);
}

TFPropriedades::~TFPropriedades() = default;

void TFPropriedades::inspect(QWidget *control)
{
    mControl = control;
    refreshValues();
}

void TFPropriedades::refreshValues()
{
    mFilling = true;
    // All rows are removed first, so with no control the table is left empty.
    dxRTTIInspector1->setRowCount(0);
    if (mControl) {
        const QStringList names = ControlProperties::names(mControl);
        dxRTTIInspector1->setRowCount(int(names.size()));
        for (int row = 0; row < names.size(); ++row) {
            // A property that cannot be read shows as an empty, invalid value.
            const QVariant value = ControlProperties::get(mControl, names[row]).value_or(QVariant());
            auto *nameItem = new QTableWidgetItem(names[row]);
            // Name cells are only enabled, so they cannot be edited or selected.
            nameItem->setFlags(Qt::ItemIsEnabled);
            auto *valueItem = new QTableWidgetItem(display(names[row], value));
            // The raw value tells parse and the delegate what kind the property is; the item's
            // text is only for display.
            valueItem->setData(Qt::UserRole, value);
            dxRTTIInspector1->setItem(row, 0, nameItem);
            dxRTTIInspector1->setItem(row, 1, valueItem);
        }
    }
    mFilling = false;
}

void TFPropriedades::valueEdited(QTableWidgetItem *item)
{
    // Only edits to the value column, made outside a fill and with a control set, are written.
    if (mFilling || !mControl || item->column() != 1)
        return;
    const QString name = dxRTTIInspector1->item(item->row(), 0)->text();
    ErrorReporter::guarded([&] {
        ControlProperties::set(mControl, name, parse(name, item->data(Qt::UserRole), item->text()));
    });
    // The table is rebuilt after every edit, accepted or refused, so it shows what the control
    // actually holds.
    refreshValues();
}

TFExecute &TFPropriedades::ownerWindow() const
{
    if (!mControl)
        throw UserError(QStringLiteral("Nenhum controle selecionado..."));
    // The row belongs to the form the control is part of, whichever window
    // was put in design mode last: a control of another open form must not
    // be stored under this one's code.
    TFExecute *owner = nullptr;
    // The nearest TFExecute among the control's ancestors is taken as the owner. For example, a
    // control on a tab page of form A belongs to A even if EditedWindow is form B; EditedWindow is
    // used only when no ancestor is a TFExecute.
    for (QWidget *w = mControl; w && !owner; w = w->parentWidget())
        owner = qobject_cast<TFExecute *>(w);
    if (!owner)
        owner = EditedWindow;
    if (!owner)
        throw UserError(QStringLiteral("Nenhum controle selecionado..."));
    if (!owner->dictionary())
        throw UserError(QStringLiteral("Sem acesso ao dicionário..."));
    return *owner;
}

void TFPropriedades::Salvar()
{
    TFExecute &owner = ownerWindow();
    // The captured properties are written through ComponentStream and stored under the owner
    // form's code and the control's object name; Deletar removes the entry with the same key.
    StoredProperties::save(*owner.dictionary(), owner.session().formCode(), mControl->objectName(),
                           ComponentStream::write(ControlProperties::capture(mControl)));
}

void TFPropriedades::Deletar()
{
    TFExecute &owner = ownerWindow();
    StoredProperties::remove(*owner.dictionary(), owner.session().formCode(), mControl->objectName());
}
