// The report designer's drawing surface: the bands of one section of the
// layout stacked as they print, each under a caption strip, with their
// elements at their place in millimetres. The mouse selects, moves (drag)
// and sizes (the lower-right corner) an element; the arrow keys move it by
// one grid step, with Shift they size it; Delete removes it. A drag is one
// change of the editing model, made when the button is let go. What is
// dragged in from another widget (a field of the list) is announced with
// the band and place it was let go on.
#pragma once

#include "designer/ReportLayoutEditor.h"

#include <QWidget>

class ReportLayoutCanvas : public QWidget
{
    Q_OBJECT

public:
    ReportLayoutCanvas(ReportLayoutEditor &editor, QWidget *parent = nullptr);

    static constexpr double kPixelsPerMm = 4.0;
    static constexpr int kCaptionHeight = 16;

    void setSection(const ReportSectionPath &section);
    const ReportSectionPath &section() const { return mSection; }
    int currentBand() const { return mBand; }
    void setCurrentBand(int band);
    const ReportElementRef &selected() const { return mSelected; }
    void select(const ReportElementRef &ref);

    // Where element `ref` is drawn, in widget pixels.
    QRect elementRect(const ReportElementRef &ref) const;
    // The top of a band's area (below its caption), in widget pixels.
    int bandTop(int band) const;

    // The layout changed elsewhere: sizes itself and paints again.
    void refresh();

    static QString bandCaption(const ReportBand &band);

Q_SIGNALS:
    void selectionChanged();
    // Something of the layout changed here.
    void changed();
    // Something dragged from another widget was let go on band `band` at
    // (x, y) millimetres of it.
    void dropped(QWidget *source, int band, double x, double y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    const ReportSection *currentSection() const;
    int bandAt(int y) const;
    // Runs an edit of the model, its refusal shown as every error is.
    void edit(const std::function<void()> &action);

    ReportLayoutEditor &mEditor;
    ReportSectionPath mSection;
    int mBand = -1;
    ReportElementRef mSelected;
    enum class Drag { None, Move, Size } mDrag = Drag::None;
    QPoint mDragStart;
    QRect mGhost;
};
