/*
 * Maps a CubeEngine's arrangement onto a flat QAbstractTableModel. Header rows and caption columns
 * come first and data cells follow, and headerRows() and captionColumns() split every index into a
 * caption or an engine cell. captionAt and valueAt resolve what sits at a position, and data()
 * renders it per role. Engine changes show only through a full model reset, done by setEngine,
 * refresh or toggle.
 */
#include "runners/CubeModel.h"

#include "common/DisplayFormat.h"

CubeModel::CubeModel(QObject *parent) : QAbstractTableModel(parent) {}

void CubeModel::setEngine(CubeEngine *engine)
{
    beginResetModel();
    mEngine = engine;
    endResetModel();
}

void CubeModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int CubeModel::headerRows() const
{
    // There is one row per column dimension plus the row of measure captions. For example, two
    // column fields give three header rows.
    return mEngine ? int(mEngine->fields(CubeEngine::Axis::Columns).size()) + 1 : 0;
}

int CubeModel::captionColumns() const
{
    // There is at least one caption column even with no row dimension, so row captions always have
    // a column.
    return mEngine ? int(std::max<qsizetype>(1, mEngine->fields(CubeEngine::Axis::Rows).size())) : 0;
}

int CubeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !mEngine)
        return 0;
    return headerRows() + int(mEngine->lines(CubeEngine::Axis::Rows).size());
}

int CubeModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !mEngine)
        return 0;
    return captionColumns() + int(mEngine->dataColumns().size());
}

CubeModel::Caption CubeModel::captionAt(int row, int column) const
{
    const int top = headerRows();
    const int left = captionColumns();
    // This is the top-right block. The last header row names the measure and view of the data
    // column. Higher rows name the members along the column line's path.
    if (row < top && column >= left) {
        const CubeEngine::DataColumn &c = mEngine->dataColumns()[column - left];
        if (row == top - 1)
            return {CubeEngine::Axis::Columns, -1,
                    CubeEngine::viewCaption(mEngine->measures()[c.measure], c.view)};
        const CubeEngine::Line &line = mEngine->lines(CubeEngine::Axis::Columns)[c.line];
        const QStringList texts = mEngine->captions(CubeEngine::Axis::Columns, line);
        // texts.value(row) gives an empty string when the line's path is shorter than the header
        // depth.
        Caption out{CubeEngine::Axis::Columns, -1, texts.value(row)};
        // Each member of the line's path sits on its depth's row.
        out.node = mEngine->ancestor(CubeEngine::Axis::Columns, line.node, row + 1);
        return out;
    }
    if (row >= top && column < left) {
        const CubeEngine::Line &line = mEngine->lines(CubeEngine::Axis::Rows)[row - top];
        const QStringList texts = mEngine->captions(CubeEngine::Axis::Rows, line);
        Caption out{CubeEngine::Axis::Rows, -1, texts.value(column)};
        // Asking for the ancestor at depth column + 1 puts the path's first level in column 0, its
        // second in column 1, and so on.
        out.node = mEngine->ancestor(CubeEngine::Axis::Rows, line.node, column + 1);
        return out;
    }
    if (row == top - 1 && column < left) {
        // Over the row captions: the row dimensions' titles.
        const QStringList &rows = mEngine->fields(CubeEngine::Axis::Rows);
        // Titles are matched to row fields case-insensitively. A field with no dimension of that
        // name leaves the cell empty.
        for (const CubeDimensionData &d : mEngine->base().dimensions()) {
            if (column < rows.size() && d.campo.compare(rows[column], Qt::CaseInsensitive) == 0)
                return {CubeEngine::Axis::Rows, -1, d.titulo};
        }
    }
    // Every other header cell, such as the top-left ones above the last header row, is blank and
    // names no member.
    return {CubeEngine::Axis::Rows, -1, QString()};
}

QVariant CubeModel::valueAt(int row, int column) const
{
    const int top = headerRows();
    const int left = captionColumns();
    if (row >= top && column >= left) {
        // Data cells are addressed in engine coordinates, less the header and caption offsets. An
        // empty cell gives an invalid QVariant.
        const std::optional<Decimal> v = mEngine->cell(row - top, column - left);
        return v ? QVariant::fromValue(*v) : QVariant();
    }
    return captionAt(row, column).text;
}

QVariant CubeModel::data(const QModelIndex &index, int role) const
{
    if (!mEngine || !index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool caption = row < headerRows() || column < captionColumns();
    switch (role) {
    case Qt::DisplayRole: {
        if (!caption) {
            const QVariant v = valueAt(row, column);
            // An empty cell shows an empty string. Otherwise the value goes through the format of
            // its data column.
            return v.isValid() ? DisplayFormat::number(v.value<Decimal>(), mEngine->format(column - captionColumns()))
                               : QString();
        }
        const Caption c = captionAt(row, column);
        // Only a caption naming a positive member that has children gets an expand or collapse
        // marker.
        if (c.node > 0 && mEngine->hasChildren(c.axis, c.node))
            return (mEngine->isExpanded(c.axis, c.node) ? QStringLiteral("[-] ") : QStringLiteral("[+] ")) + c.text;
        return c.text;
    }
    case ValueRole:
        return valueAt(row, column);
    case HeaderRole:
        return caption;
    case Qt::TextAlignmentRole:
        return caption ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool CubeModel::toggle(const QModelIndex &index)
{
    if (!mEngine || !index.isValid())
        return false;
    const Caption c = captionAt(index.row(), index.column());
    // This is the same rule that decides the marker, so toggling works exactly where "[+] " or
    // "[-] " shows.
    if (c.node <= 0 || !mEngine->hasChildren(c.axis, c.node))
        return false;
    mEngine->setExpanded(c.axis, c.node, !mEngine->isExpanded(c.axis, c.node));
    // The whole model is reset, because expanding or collapsing changes how many lines the engine
    // shows.
    refresh();
    return true;
}

ExportTable CubeModel::exportTable() const
{
    ExportTable t;
    const int rows = rowCount();
    const int columns = columnCount();
    for (int c = 0; c < columns; ++c) {
        // Only header row 0 becomes the export's captions. Every later row, including further
        // header rows, becomes a data row. For example, with one column dimension, row 1 holds the
        // measure captions and is the first exported row.
        t.captions << valueAt(0, c).toString();
        // Caption columns get an empty format. A data column gets its measure's format, indexed by
        // data column.
        t.formats << (c < captionColumns() ? QString() : mEngine->format(c - captionColumns()));
    }
    for (int r = 1; r < rows; ++r) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << valueAt(r, c);
        t.rows << row;
    }
    return t;
}
