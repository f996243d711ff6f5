// A plain browser window: local pages show here, web addresses open in the
// desktop's browser (the program carries no web engine).
#pragma once

#include <QDialog>

class QTextBrowser;
class QUrl;

class TFWebB : public QDialog
{
    Q_OBJECT

public:
    explicit TFWebB(QWidget *parent = nullptr);

    QTextBrowser *WebBrowser1 = nullptr;

    // False when a web address could not be handed to the desktop.
    bool navigate(const QUrl &url);
};
