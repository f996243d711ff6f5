/*
 * Opens pages either inside the dialog's text browser or through the desktop, depending on the
 * address's scheme.
 */
#include "dialogs/TFWebB.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TFWebB::TFWebB(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FWebB"));
    setWindowTitle(QStringLiteral("Navegador"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setOpenExternalLinks(true);
    layout->addWidget(WebBrowser1);
    resize(800, 600);
}

bool TFWebB::navigate(const QUrl &url)
{
    // Local files and qrc resources render here and always return true. Any other scheme goes to
    // openUrl, whose result is returned.
    if (url.isLocalFile() || url.scheme() == QLatin1String("qrc")) {
        WebBrowser1->setSource(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}
