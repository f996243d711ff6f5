// The flexible grid of a document line without widgets: the installation's
// procedure lays the line's colours and sizes out in GRADE_FLEXIVEL, the
// user types line 6, and a second procedure takes it back.
//
// Promises:
// - Both procedures run through ServerProcedure on the form window's own
//   connection, with the four origin values bound in order; a missing one
//   fails with its message naming it, before any row is shown. Each call
//   takes effect whole or not at all (ServerProcedure::callWhole); a
//   failing one leaves the rows and the transaction as they were.
// - The rows are the four values' rows only; new rows are refused silently;
//   only COR and line 6's columns 1 to 14 can be typed.
// - save() posts the row being typed, closes the rows and calls the return
//   procedure; cancel() cancels the row being typed and calls nothing (rows
//   posted before stay in GRADE_FLEXIVEL).
#pragma once

#include "common/dataset/Dataset.h"

#include <QVariantList>

#include <array>
#include <memory>

class FlexibleGrid
{
public:
    // FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, PRE_PRODUTO.
    FlexibleGrid(Connection &data, Connection &dictionary, QVariantList origin);

    // GERAR_GRADE_FLEXIVEL, then the rows of the four values.
    void open();
    Dataset &rows() { return *mRows; }

    void save();
    void cancel();

    // What the window lays out: "LINHA_02_07" and the like.
    static QString lineField(int line, int column);
    static QString titleField(int line);
    static bool isTyped(const QString &field);
    // Of the lines' cells, line 6's columns 1 to 14 are typed.
    static bool isTypedCell(int line, int column) { return line == 6 && column >= 1 && column <= 14; }
    // The same fields' indexes among the rows' fields (lines 1 to 7, columns
    // 1 to 15), kept as they were added: looking a name up walks every field.
    int lineIndex(int line, int column) const { return mLineIndex[size_t(line - 1)][size_t(column - 1)]; }
    int titleIndex(int line) const { return mTitleIndex[size_t(line - 1)]; }
    int colourIndex() const { return mColourIndex; }
    int descriptionIndex() const { return mDescriptionIndex; }

private:
    void call(const QString &procedure);

    Connection &mData;
    Connection &mDictionary;
    QVariantList mOrigin;
    std::unique_ptr<Dataset> mRows;
    std::array<std::array<int, 15>, 7> mLineIndex{};
    std::array<int, 6> mTitleIndex{};
    int mColourIndex = -1;
    int mDescriptionIndex = -1;
};
