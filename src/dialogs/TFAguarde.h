// The wait window, shown without modality while a long step runs.
#pragma once

#include <QDialog>

class QLabel;

class TFAguarde : public QDialog
{
    Q_OBJECT

public:
    explicit TFAguarde(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;

    // Sets the progress text and paints it at once, since the caller keeps
    // the event loop busy.
    void setProgress(const QString &text);
};
