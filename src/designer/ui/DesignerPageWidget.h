// One page of the object designer (TFFormularios): the frame shows it,
// opens it on an object, saves it before a run and asks it, before the
// window closes or moves elsewhere, whether work would be lost.
#pragma once

#include <QStringList>
#include <QWidget>

class DesignerPageWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~DesignerPageWidget() override;

    // Lists the object of `code` alone and shows it.
    virtual void showObject(const QString &code) = 0;
    // The code of the object shown; empty when none.
    virtual QString currentCode() const = 0;
    // A new object never saved, or a row in edit with something typed.
    virtual bool hasUnsavedWork() const = 0;
    // Drops every pending row (the developer chose to lose them).
    virtual void discardPending() = 0;
    // The window became active: code lists are read again.
    virtual void refreshLists() {}
    // The tables the window menu "Banco de Dados" opens the table designer
    // on (the forms page: the TABELA of every view of the current form).
    virtual QStringList databaseTables() const { return {}; }
};
