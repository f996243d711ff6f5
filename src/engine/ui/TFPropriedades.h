// "Propriedades": the tool window of design mode. It inspects one control
// of the form window being designed, lets its visual properties be changed
// in place (each kind with its editor: a yes/no choice, a number, a colour
// by name, a font family, text), and stores them ("Salvar") in the dictionary or deletes the
// stored row ("Deletar"), keyed by the form's code and the control's name.
//
// Promises:
// - One tool window for the program, created on first use and kept hidden
//   until design mode shows it; it never outlives the controls it shows
//   (a control or window that goes away is simply no longer inspected).
// - "Salvar" stores the control as a component stream holding what differs
//   from its class's defaults, under the code of the form the control
//   belongs to; the next opening of that form shows it so. No other open
//   window changes.
// - Failures (no dictionary, a control without a name, a value a property
//   cannot take) reach the user through the error window.
#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TFExecute;

class TFPropriedades : public QWidget
{
    Q_OBJECT

public:
    // The tool window, made when `create` and it does not exist yet.
    static TFPropriedades *instance(bool create = true);
    ~TFPropriedades() override;

    // The form window whose design mode was switched on last.
    QPointer<TFExecute> EditedWindow;

    void inspect(QWidget *control);
    QWidget *inspected() const { return mControl; }
    // Re-reads the inspected control's values (after a move).
    void refreshValues();

    void Salvar();
    void Deletar();

    QTableWidget *dxRTTIInspector1 = nullptr;
    QPushButton *ButtonSalvar = nullptr;
    QPushButton *ButtonDeletar = nullptr;

private:
    TFPropriedades();
    void valueEdited(QTableWidgetItem *item);
    // The form window the inspected control belongs to; throws when there
    // is none or it has no dictionary.
    TFExecute &ownerWindow() const;

    QPointer<QWidget> mControl;
    bool mFilling = false;
};
