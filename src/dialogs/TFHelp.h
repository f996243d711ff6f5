// The on-line help: a page the caller navigates to, printable.
#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

class TFHelp : public QDialog
{
    Q_OBJECT

public:
    explicit TFHelp(QWidget *parent = nullptr);

    QTextBrowser *WebBrowser1 = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *btnSair = nullptr;

    void print();

protected:
    void showEvent(QShowEvent *event) override;
};
