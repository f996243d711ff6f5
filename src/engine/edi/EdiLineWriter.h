// The lines of an EDI export file, byte for byte as partners have always
// received them.
//
// Promises: a fixed-column line is a 5000-column blank line in which each
// field's text is placed at its column (overlaps overwrite; a formatted
// number is never cut, it spills as it always did) and cut after the
// highest column filled; a delimited line joins the fields' texts with the
// separator, each cut to its width and trimmed, with no escaping. Text
// columns are padded and cut to their width; numbers go through the field's
// format the pt_BR way, and in a delimited layout a floating-point value's
// comma becomes a point. A field that cannot be read or placed (a missing
// column, a column beyond 5000) is logged with the Part's text and the line
// goes on. The bytes are Windows-1252; a character the code page cannot
// hold is written "?" and logged. The counters (ORDEM, NUMERO, the
// per-record-type counts) live for one file.
#pragma once

#include "engine/edi/EdiLayouts.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <vector>

class EdiResultCells;
class RowSet;

class EdiLineWriter
{
public:
    static constexpr int kLineColumns = 5000;

    explicit EdiLineWriter(const EdiExportLayout &layout);

    // A new file: the counters start again and the next line is its first.
    void startFile();
    // The line of `row` of a record type's query, without its line break.
    QString line(const EdiExportRecordType &type, const RowSet &rows, qsizetype row);
    // The same of a result's current row, its cells formatted straight from
    // the driver's where their types allow.
    QString line(const EdiExportRecordType &type, const EdiResultCells &cells);
    // The bytes `line` adds to the file: Windows-1252 and the line break
    // (after it; before every line but the first for the layout whose
    // files end without one).
    QByteArray bytes(const QString &line);
    // The same bytes appended to `out`.
    void appendBytes(QByteArray &out, QStringView line);
    // line() of the result's current row and its bytes appended to `out`,
    // the line made in a text the writer keeps: an export of many rows
    // makes no text per line or field.
    void appendLine(QByteArray &out, const EdiExportRecordType &type, const EdiResultCells &cells);

    // The counters and messages so far, to put back when a source row's
    // lines are given up half made.
    struct State
    {
        int order = 0;
        QVariant number;
        QHash<QString, int> typeCounts;
        int linesInFile = 0;
        int lines = 0;
        qsizetype logged = 0;
    };
    State state() const { return {mOrder, mNumber, mTypeCounts, mLinesInFile, mLines, mLog.size()}; }
    void restore(const State &state);

    // Messages of the lines written so far.
    const QStringList &log() const { return mLog; }
    int linesWritten() const { return mLines; }

private:
    // A field as a line reads it: its name upper-cased, and where its value
    // comes from.
    struct FieldPlan
    {
        enum Source { Column, Order, TypeCount, Missing };
        Source source = Missing;
        QString campo;
        int column = -1;
        QString typeCode;  // of "[TIPO_xxxx]"
        // NUMERO and TIPO_REGISTRO also count: they read value().
        bool counts = false;
    };
    // The plan of `type`'s fields over a result with `columns`, made again
    // only when either changes.
    const std::vector<FieldPlan> &planFor(const EdiExportRecordType &type, const QStringList &columns);
    // The line of the current row, made in mLine.
    void makeLine(const EdiExportRecordType &type, const EdiResultCells &cells);
    // The field's text, made in mField.
    void fieldText(const EdiExportField &field, const FieldPlan &plan, const EdiResultCells &cells);
    QString valueText(const EdiExportField &field, const QVariant &value) const;
    QString fieldError(const EdiExportField &field, const EdiExportRecordType &type) const;

    const EdiExportLayout &mLayout;
    bool mEndsWithoutBreak = false;
    int mOrder = 0;
    QVariant mNumber;
    QHash<QString, int> mTypeCounts;
    int mLinesInFile = 0;
    int mLines = 0;
    QStringList mLog;
    const EdiExportRecordType *mPlanType = nullptr;
    QStringList mPlanColumns;
    std::vector<FieldPlan> mPlan;
    // The line being made and its field being made, kept from line to line
    // with their room.
    QString mLine;
    QString mField;
};
