// The component tree of a form window ("Objetos e Componentes do
// Formulário"): the window's named objects as "name : class" under the
// form code, a grid's columns under the grid, and under "DATABASE" each
// dataset with its fields. Filled by the window that shows it.
#pragma once

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

class TFComponentes : public QDialog
{
    Q_OBJECT

public:
    explicit TFComponentes(QWidget *parent = nullptr);

    // Adds `component` under `parent` as the tree lists it, with what it
    // holds; skips what a developer does not place on a form (the designer
    // and script components, the data objects), and lists what a nameless
    // container or Qt's own plumbing holds under `parent` itself.
    void AddComponentNode(QObject *component, QTreeWidgetItem *parent);

    QTreeWidget *TreeView1 = nullptr;
};
