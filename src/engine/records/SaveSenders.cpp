#include "engine/records/SaveSenders.h"

#include "common/Errors.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"
#include "engine/records/CentralReplicator.h"
#include "engine/records/FinalSave.h"
#include "engine/records/NfeRobotCall.h"
#include "engine/records/XmlFileSender.h"

#include <QDir>

namespace SaveSenders {

void registerWith(SessionState &s, const QString &login)
{
    OutboxDrainer *drainer = s.outbox.get();
    // Fiscal files of saves that committed, finished even after a crash;
    // temporary files of saves that never did, removed.
    const QString fiscalFolder = QDir(s.installRoot).absoluteFilePath(s.settings.fiscalFolder);
    drainer->registerSender(FinalSave::kXmlFileKind, std::make_shared<XmlFileSender>(fiscalFolder, s.installRoot));
    try {
        XmlFileSender::removeOrphans(*s.dados, fiscalFolder);
    } catch (const UserError &) {
    }

    NfeRobotCall::Settings robot;
    robot.secureKey = s.settings.robotSecureKey;
    robot.answerFolder = QDir(UserFiles::folder(s.installRoot, login)).filePath(s.sessionId);
    auto robotCall = std::make_shared<NfeRobotCall>(s.robotAddress, s.robotPort, robot);
    // Told on the thread that owns the drainer, as its own lines are.
    robotCall->message = [drainer](const QString &line) {
        QMetaObject::invokeMethod(
            drainer,
            [drainer, line] {
                if (drainer->message)
                    drainer->message(line);
            },
            Qt::QueuedConnection);
    };
    drainer->registerSender(FinalSave::kRobotKind, robotCall);

    // Central copies whose commit did not answer, on sessions of their own.
    drainer->registerSender(CentralReplicator::kReplicationKind,
                            std::make_shared<CentralReplicationSender>(
                                [&s]() -> std::unique_ptr<Connection> {
                                    if (!s.dadosRemoto)
                                        throw UserError(QStringLiteral("Servidor Central Não Conectado..."));
                                    return s.dadosRemoto->clone();
                                },
                                [&s]() -> std::unique_ptr<Connection> {
                                    if (!s.dicionario)
                                        throw UserError(QStringLiteral("Dicionário Não Conectado..."));
                                    return s.dicionario->clone();
                                }));
}

} // namespace SaveSenders
