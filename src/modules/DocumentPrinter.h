// Sends a document's file to a print queue through CUPS's `lp`.
//
// Promises: the queue and the file reach `lp` as arguments of their own
// (never through a shell), the file after "--" so that no name is taken for
// an option; a queue that refuses the job gives `lp`'s own message.
#pragma once

#include <QStringList>

class DocumentPrinter
{
public:
    static QStringList lpArguments(const QString &queue, const QString &path);
    // Throws UserError when `lp` cannot run or refuses the job.
    static void print(const QString &queue, const QString &path);

    DocumentPrinter() = delete;
};
