/*
 * Turns a data-log row's form and key into an outcome. A blank form or a key that is not a
 * positive whole number does nothing, an already open form window is only raised, and otherwise a
 * request for the record opens a new window.
 */
#include "app/diagnostics/LogDrillDown.h"

#include "common/session/OpenRequest.h"
#include "common/session/WindowShell.h"

QString LogDrillDown::alreadyOpenMessage()
{
    return QStringLiteral("Antes de Acionar o Drill-Down Desta Consulta, Feche o Formulário Aberto Anteriormente");
}

LogDrillDown::Outcome LogDrillDown::open(WindowShell &shell, const QString &form, const QString &key)
{
    const QString code = form.trimmed();
    bool ok = false;
    // " 12 " reads as 12, while "12a" and "0" give Nothing.
    const qint64 record = key.trimmed().toLongLong(&ok);
    if (code.isEmpty() || !ok || record <= 0)
        return Outcome::Nothing;
    OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), code);
    if (shell.ShowChildByName(request.windowName))
        return Outcome::AlreadyOpen;
    request.recordKeyToOpen = record;
    shell.open(request);
    return Outcome::Opened;
}
