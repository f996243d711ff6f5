// The notice that a new version was installed and takes effect at the
// next start.
#pragma once

#include <QDialog>

class TFVersao : public QDialog
{
    Q_OBJECT

public:
    explicit TFVersao(QWidget *parent = nullptr);
};
