// The program as the browser test runs it: the real program, launcher
// included, plus what the browser test needs and the program does not have
// yet, a file-producing output. Once the session is logged in it produces
// a file through the web-mode output, as every output will. Before that it
// saves a picture of the web login (TALVENOR_WEB_GRAB) for the browser's
// rendering to be compared with.
#include "app/ui/start/Program.h"
#include "app/ui/login/TFAcesso_Web.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WebDelivery.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

namespace {

// The bytes the browser test expects, written out there too.
const QByteArray kProduced = QByteArrayLiteral("%PDF-1.4\n% TALVENOR web\n\x01\x02\xff\xfe\n%%EOF\n");

void watchSession()
{
    auto *timer = new QTimer(qApp);
    auto grabbed = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, grabbed] {
        if (!*grabbed) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *web = qobject_cast<TFAcesso_Web *>(w);
                if (web && web->isVisible() && !qEnvironmentVariableIsEmpty("TALVENOR_WEB_GRAB")) {
                    *grabbed = web->grab().save(qEnvironmentVariable("TALVENOR_WEB_GRAB"), "PNG");
                }
            }
        }
        TFMenu *menu = TFMenu::instance();
        if (!menu || menu->loginResult() != 1 || !menu->isVisible())
            return;
        timer->stop();
        menu->webDelivery().deliver(menu, menu->session(), QStringLiteral("pdf"), [](const QString &path) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(kProduced);
        });
    });
    timer->start(300);
}

} // namespace

int main(int argc, char *argv[])
{
    Program::setStartObserver([](const QString &className, QWidget *) {
        if (className == QLatin1String("TFErro"))
            watchSession();
    });
    return Program::exec(argc, argv);
}
