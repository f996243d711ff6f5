// "Grade Flexível": the rows the installation's procedure laid out for a
// document line, one panel per colour with its six lines, line 6 typed.
//
// One instance for the program's run (SharedDialogs); the "GRADE_FLEXIVEL"
// auto-fill handler hands it a FlexibleGrid already opened and shows it
// modally. The panels write into the grid's dataset as the user types.
// Panels are kept between openings and refilled, each put back as a new one
// would be (no current cell, selection, editor, focus or row resized): a
// table view costs far more to build than to fill.
#pragma once

#include <QDialog>

class FlexibleGrid;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

class TFGrade_Flexivel : public QDialog
{
    Q_OBJECT

public:
    explicit TFGrade_Flexivel(QWidget *parent = nullptr);

    QPlainTextEdit *Descricao = nullptr;
    QPushButton *Salvar = nullptr;
    QPushButton *Cancelar = nullptr;
    // One per colour, in the rows' order.
    QList<QLineEdit *> Colours;
    QList<QTableWidget *> Lines;

    // Lays the grid's rows out; the grid stays the caller's.
    void start(FlexibleGrid &grid);
    // Forgets the grid once the caller is done with it.
    void release();

private:
    struct Panel
    {
        QWidget *box;
        QLineEdit *colour;
        QTableWidget *lines;
    };
    Panel makePanel(int row);
    // Shows `text` above the panels, as a fresh editor would.
    void showDescription(const QString &text);
    // Hides every panel after the first `kept`.
    void clearPanels(int kept);
    void typed(int row, const QString &field, const QString &text);

    // Every panel made so far; the first Lines.size() are the ones shown.
    QList<Panel> mPool;
    FlexibleGrid *mGrid = nullptr;
    QWidget *mPanels = nullptr;
    QVBoxLayout *mPanelLayout = nullptr;
    bool mFilling = false;
};
