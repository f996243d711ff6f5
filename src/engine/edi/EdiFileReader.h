// The one reader of EDI import files: lines to record types, fields to
// values, values to a row sink.
//
// Promises: the file is read as Windows-1252, one byte one character, so
// positions count as partners count them, whatever bytes it holds; CR LF or
// LF ends a line, and blank lines are skipped (they once became empty
// records). A value that does not read, and a row the sink cannot store, are
// collected as messages (the Part's texts) and the reading goes on; a row
// that failed is cancelled before the next line. Only a layout field the
// target lacks stops a window import (UserError), before anything else of
// the line is assigned; the received reader logs it and goes on. Markers
// (key, sequence, order and group) live for one read() and start afresh
// with the next.
#pragma once

#include "engine/edi/EdiLayouts.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class EdiRowSink;
class QIODevice;

class EdiFileReader
{
public:
    enum class Kind {
        // ImportEdiFile: the record-type rule in full, a missing field stops.
        Window,
        // ImportReceivedEdiFile: the first (start, length) pair only, a
        // missing field is logged.
        Received,
    };

    EdiFileReader(const EdiImportLayout &layout, Kind kind);

    // Reads every line into `sink`. `cancelled`, when set, is asked before
    // each line and each field; a cancelled row is dropped.
    void read(const QByteArray &bytes, EdiRowSink &sink, const std::function<bool()> &cancelled = {});
    // The same, reading the lines from `device` as they are read, never the
    // whole file at once; false when the device fails to read (the lines
    // before the failure have gone to `sink`).
    bool read(QIODevice &device, EdiRowSink &sink, const std::function<bool()> &cancelled = {});

    // Called with the current key and the text of every line read, for the
    // agent's echo and the debug trace.
    void setLineObserver(std::function<void(const QString &key, const QString &line)> observer)
    {
        mLineObserver = std::move(observer);
    }

    // The record type a line goes to, nullptr for a skipped line; the rule
    // keeps the type last found as the current one, as reading does.
    const EdiImportRecordType *recordTypeOf(const QString &line);

    // The message of a row of `type` that could not be stored.
    static QString storeError(const EdiImportLayout &layout, const EdiImportRecordType &type);

    // Field and storing errors of the reads so far, one message each.
    const QStringList &errors() const { return mErrors; }
    // Lines for the transfer log (fields the received tables lack).
    const QStringList &log() const { return mLog; }
    int rowsStored() const { return mRowsStored; }
    bool wasCancelled() const { return mCancelled; }

private:
    void restart();
    void readLines(QByteArrayView bytes, EdiRowSink &sink, const std::function<bool()> &cancelled);
    void readLine(const QString &line, const EdiImportRecordType &type, EdiRowSink &sink,
                  const std::function<bool()> &cancelled);
    void readField(const EdiImportField &field, const EdiImportRecordType &type, const QString &line,
                   QStringView piece, EdiRowSink &sink);
    void applyMarker(const EdiImportField &field, const QString &markerText, EdiRowSink &sink);
    QString fieldError(const EdiImportField &field, const EdiImportRecordType &type, const QString &line) const;

    const EdiImportLayout &mLayout;
    Kind mKind;
    const EdiImportRecordType *mCurrentType = nullptr;
    std::function<void(const QString &, const QString &)> mLineObserver;

    QString mKey;
    int mSequence = 0;
    int mOrder = 0;
    QString mGroup;

    QStringList mErrors;
    QStringList mLog;
    int mRowsStored = 0;
    bool mCancelled = false;
};
