// Finishes the fiscal XML files of a committed save: the outbox rows of kind
// "ARQUIVO_XML" name a temporary file written before the commit and the
// final name it takes. Runs on the drainer's thread, right after the commit
// and again at the next start when the program died in between.
//
// Promises:
// - Both names are read relative to the fiscal folder and must stay inside
//   it: a row never moves a file elsewhere.
// - The rename replaces the final file at once (readers see the old file or
//   the new one); a row whose temporary file is gone while its final file
//   exists was finished before (delivered, idempotent).
// - removeOrphans() removes temporary files that no pending row names and
//   that are older than a save can last: files of saves that never
//   committed.
#pragma once

#include "common/outbox/OutboxSender.h"

class XmlFileSender final : public OutboxSender
{
public:
    XmlFileSender(QString fiscalFolder, QString installRoot)
        : mFolder(std::move(fiscalFolder)), mRoot(std::move(installRoot))
    {
    }

    OutboxResult send(const OutboxRow &row, Connection &data) override;

    // Returns how many files it removed.
    static int removeOrphans(Connection &data, const QString &fiscalFolder, int olderThanSeconds = 3600);

private:
    QString mFolder;
    QString mRoot;
};
