/*
 * Parses a layout's ARQUIVO text into a converter command and runs it. parse() reads the EXECUTAR=
 * and ARQUIVO= settings and splits the command line into program and arguments. run() resolves
 * both paths, then starts the program with QProcess and polls it every 50 ms. While polling it
 * logs the merged output and calls `idle`, then checks `cancelled` and the time-out. Finally it
 * reports the file to import if that file exists.
 */
#include "engine/edi/ExternalEdiCommand.h"

#include "common/Errors.h"
#include "common/install/DataPath.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

// The text after `key` up to the next ";" (one is appended to the whole).
QString settingAfter(const QString &text, const QString &key)
{
    // Matching ignores case. For example, with "EXECUTAR=conv a;ARQUIVO=out.txt;" and the key
    // "ARQUIVO=", the result is "out.txt". parse() appends a ';', so every value has a terminator
    // after it.
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    return text.mid(from, text.indexOf(QLatin1Char(';'), from) - from).trimmed();
}

void logOutput(QProcess &process, QStringList &log)
{
    // readAll() takes whatever has arrived so far, with stderr included because the channels are
    // merged. Blank lines are dropped.
    const QString out = QString::fromLocal8Bit(process.readAll());
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        log.append(line.trimmed());
}

} // namespace

namespace ExternalEdiCommand {

std::optional<Command> parse(const QString &arquivo)
{
    // The appended ';' ends a last setting that the layout left unterminated.
    const QString text = arquivo + QLatin1Char(';');
    if (!text.contains(QLatin1String("EXECUTAR="), Qt::CaseInsensitive))
        return std::nullopt;
    const QStringList words = splitCommandLine(settingAfter(text, QStringLiteral("EXECUTAR=")));
    Command c;
    // An empty EXECUTAR= leaves the program empty, and run() then refuses it with "Programa Não
    // Informado".
    if (!words.isEmpty()) {
        c.program = words.first();
        c.arguments = words.mid(1);
    }
    c.file = settingAfter(text, QStringLiteral("ARQUIVO="));
    return c;
}

QStringList splitCommandLine(const QString &line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    // Quotes only toggle grouping and are never kept. For example, `"C:\My Tools\c.exe" -x "a b"`
    // gives [C:\My Tools\c.exe, -x, a b]. A bare `""` still gives one empty word, because a quote
    // sets inWord.
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

Outcome run(const Command &command, const QString &installRoot, const QString &ediFolder, const Limits &limits)
{
    Outcome outcome;
    QString file;
    QString program;
    try {
        // The file is resolved first, so a file outside the EDI folder is refused even when the
        // program is valid. In either case nothing is started, and the outcome carries the message
        // with the error flag set.
        if (!command.file.isEmpty())
            file = DataPath::resolve(command.file, ediFolder, installRoot);
        if (command.program.isEmpty())
            throw UserError(QStringLiteral("Programa Não Informado em EXECUTAR="));
        program = DataPath::resolve(command.program, installRoot, installRoot);
    } catch (const UserError &e) {
        outcome.log.append(e.message());
        outcome.error = true;
        return outcome;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(ediFolder);
    outcome.log.append(QStringLiteral("Executando: ") + program);
    process.start();
    if (!process.waitForStarted()) {
        outcome.log.append(QStringLiteral("Programa Não Pôde Ser Iniciado: %1 - %2").arg(program, process.errorString()));
        outcome.error = true;
    } else {
        QElapsedTimer clock;
        clock.start();
        // Each 50 ms round drains the output into the log, gives the caller's loop a turn, and
        // tests the cancel callback and the elapsed time.
        while (!process.waitForFinished(50)) {
            logOutput(process, outcome.log);
            if (limits.idle)
                limits.idle();
            const bool cancelled = limits.cancelled && limits.cancelled();
            if (cancelled || clock.elapsed() >= limits.timeout.count()) {
                process.kill();
                // After kill(), the wait settles the exit before the remaining output is read
                // below.
                process.waitForFinished();
                outcome.log.append(cancelled ? QStringLiteral("Execução Cancelada: ") + program
                                             : QStringLiteral("Tempo Esgotado Executando: ") + program);
                outcome.error = true;
                break;
            }
        }
        logOutput(process, outcome.log);
        // This check runs only when no earlier error was flagged, so a cancel or time-out is not
        // also reported as an error exit.
        if (!outcome.error && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
            outcome.log.append(QStringLiteral("Programa Terminou com Erro (%1): %2").arg(process.exitCode()).arg(program));
            outcome.error = true;
        }
    }

    // The file is returned whenever it exists, whether or not the error flag is set.
    if (command.file.isEmpty())
        outcome.log.append(QStringLiteral("Nenhum Arquivo Informado em ARQUIVO=: Nada a Importar"));
    else if (QFileInfo(file).isFile())
        outcome.fileToImport = file;
    else
        outcome.log.append(QStringLiteral("Arquivo Não Encontrado: ") + file);
    return outcome;
}

} // namespace ExternalEdiCommand
