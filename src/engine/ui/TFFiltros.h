// The special filters' dialog ("Filtros Especiais"): conditions on the
// columns of one dataset, in numbered groups; the conditions of a group
// are joined by one choice ("E" / "OU") and the groups by another. Its
// filter is a SpecialFilter, which the caller applies to the dataset.
#pragma once

#include "engine/form/SpecialFilter.h"

#include <QDialog>

class Dataset;
class QComboBox;
class QTableWidget;

class TFFiltros : public QDialog
{
    Q_OBJECT

public:
    explicit TFFiltros(QWidget *parent = nullptr);

    // Lists `dataset`'s filterable columns for the conditions; the dataset
    // is read for its fields only and must outlive the dialog's showing.
    void bind(const Dataset *dataset);
    void clearFilter();
    // Adds a condition row in `group` (1, 2, ...).
    void addCondition(int group, const QString &field, SpecialFilter::Operator op, const QString &value);
    void setJoins(SpecialFilter::Join withinGroups, SpecialFilter::Join betweenGroups);
    SpecialFilter filter() const;

    QTableWidget *Conditions = nullptr;
    QComboBox *GroupJoin = nullptr;   // within a group
    QComboBox *BetweenJoin = nullptr; // between groups

private:
    void addRow();

    QStringList mFields;
    QStringList mLabels;
};
