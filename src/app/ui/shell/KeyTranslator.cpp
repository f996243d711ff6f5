#include "app/ui/shell/KeyTranslator.h"

#include "common/session/SessionState.h"

#include <QCoreApplication>
#include <QKeyEvent>

KeyTranslator::KeyTranslator(const SessionState &session, QObject *parent) : QObject(parent), mSession(session) {}

QKeyEvent *KeyTranslator::translated(const QKeyEvent &event, bool swapTabAndEnter)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    int key = 0;
    QString text;
    // Only the decimal key itself (Num Lock on): with Num Lock off the same
    // key is the keypad's Delete, and deletes.
    if ((mods & Qt::KeypadModifier) && (event.key() == Qt::Key_Period || event.key() == Qt::Key_Comma)
        && event.text() != QLatin1String(",")) {
        key = Qt::Key_Comma;
        text = QStringLiteral(",");
    } else if (swapTabAndEnter && event.key() == Qt::Key_Tab) {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
    } else if (swapTabAndEnter && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)) {
        key = Qt::Key_Tab;
        text = QStringLiteral("\t");
    } else {
        return nullptr;
    }
    return new QKeyEvent(event.type(), key, mods & ~Qt::KeypadModifier, text, event.isAutoRepeat(),
                         ushort(event.count()));
}

bool KeyTranslator::eventFilter(QObject *watched, QEvent *event)
{
    if (mSending || event->type() != QEvent::KeyPress || mSession.keyTranslationPaused)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    std::unique_ptr<QKeyEvent> replacement(translated(*key, mSession.options.swapTabAndEnter()));
    if (!replacement)
        return false;
    // The replacement passes this filter untouched, including while it is
    // propagated to the parents of a widget that ignores it.
    mSending = true;
    QCoreApplication::sendEvent(watched, replacement.get());
    mSending = false;
    return true;
}
