/*
 * Builds the form's component tree. AddComponentNode walks a QObject's children recursively, adds
 * a "name : class" item for each named object and one item per column under a DataGrid. It skips
 * the listed script and designer components and data objects together with everything they hold.
 * The caller supplies the object to start from and the parent item.
 */
#include "engine/ui/TFComponentes.h"

#include "engine/ui/DataGrid.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Objects with these names are skipped along with all their children.
const QStringList kSkippedComponents{
    QStringLiteral("dxfDesigner1"),     QStringLiteral("fsDBRTTI1"),      QStringLiteral("fsDBCtrlsRTTI1"),
    QStringLiteral("fsMenusRTTI1"),     QStringLiteral("fsClassesRTTI1"), QStringLiteral("fsPascal1"),
    QStringLiteral("fsFormsRTTI1"),     QStringLiteral("fsExtCtrlsRTTI1"), QStringLiteral("fsScript1")};

bool isDataObject(const QString &className)
{
    // The class name is matched by substring, so any class with "Field" or "Dataset" anywhere in
    // its name counts as a data object.
    for (const char *part : {"Field", "DataSource", "Dataset", "TMSQuery"}) {
        if (className.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

} // namespace

TFComponentes::TFComponentes(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FComponentes"));
    setWindowTitle(QStringLiteral("Objetos e Componentes do Formulário"));
    resize(480, 560);
    auto *layout = new QVBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    layout->addWidget(TreeView1);
}

void TFComponentes::AddComponentNode(QObject *component, QTreeWidgetItem *parent)
{
    const QString name = component->objectName();
    const QString className = QString::fromLatin1(component->metaObject()->className());
    if (kSkippedComponents.contains(name) || isDataObject(className))
        return;
    // A container without a name of its own (a layout's holder, Qt's
    // viewport of a scroll area) is not a component: what it holds is
    // listed under the parent.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
        for (QObject *child : component->children())
            AddComponentNode(child, parent);
        return;
    }
    auto *node = new QTreeWidgetItem(parent, {name + QStringLiteral(" : ") + className});
    // A grid's children are not walked; each column is listed as "name.Columns[i] : class", e.g.
    // "Grid1.Columns[0] : DataGrid".
    if (auto *grid = qobject_cast<DataGrid *>(component)) {
        for (int i = 0; i < grid->columns().size(); ++i)
            new QTreeWidgetItem(node, {QStringLiteral("%1.Columns[%2] : %3").arg(name).arg(i).arg(className)});
        return;
    }
    for (QObject *child : component->children())
        AddComponentNode(child, node);
}
