// One page of the object designer (TFFormularios): the frame builds it when
// it is first shown or asked for, opens it on an object, saves it before a
// run and asks it, before the window closes or moves elsewhere, whether
// work would be lost.
#pragma once

#include <QKeySequence>
#include <QStringList>
#include <QWidget>

class DesignerPageWidget : public QWidget
{
    Q_OBJECT

public:
    // An entry a page puts in the window's "Pacotes de Objetos" menu. The
    // frame adds it when the page is registered, before the page is built.
    struct PackageEntry
    {
        QString caption;
        QKeySequence key;
        QString objectName;
        // False: the entry does nothing (the dashboards' two, as always).
        bool saves = true;
    };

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
    // What the page's package entry saves.
    virtual void savePackage() {}
};
