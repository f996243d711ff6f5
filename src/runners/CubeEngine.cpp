/*
 * Pivots a CubeBase. Measures come from the cube definition, each either reading one base
 * accumulator or a formula over other measures, and dimensions are placed on the row and column
 * axes. Every change of arrangement calls rollUp, which builds a member tree per axis, pours each
 * base cell into its (row leaf, column leaf) slot and merges slots up each axis into their
 * parents, so every pair of nodes has its total. relayout then flattens the trees by the expanded
 * set into lines and data columns, from which cell and view read value, percentages, rank and
 * running sums. Expansion is kept by path text, so it outlives a rebuild of the trees.
 */
#include "runners/CubeEngine.h"

#include "common/Errors.h"

#include <algorithm>

namespace {

// measureValue gives nothing for references nested deeper than this.
constexpr int kMaxFormulaDepth = 64;

} // namespace

QList<CubeEngine::View> CubeEngine::Measure::views() const
{
    // Value always comes first; a percentage adds two views, row and column.
    QList<View> out{Value};
    if (percentual)
        out << RowPercent << ColumnPercent;
    if (rank)
        out << Rank;
    if (acumulado)
        out << Running;
    return out;
}

QString CubeEngine::viewCaption(const Measure &measure, View view)
{
    switch (view) {
    case RowPercent:
        return measure.titulo + QStringLiteral(" (% Linha)");
    case ColumnPercent:
        return measure.titulo + QStringLiteral(" (% Coluna)");
    case Rank:
        return measure.titulo + QStringLiteral(" (Ranking)");
    case Running:
        return measure.titulo + QStringLiteral(" (Acumulado)");
    case Value:
        break;
    }
    return measure.titulo;
}

// Formulas refer to measures by position among all the cube's measures, so parse gets every CAMPO;
// a measure with no formula reads the base accumulator whose CAMPO matches ignoring case, the last
// match winning. A TIPO_MEDIDA outside 1 to 6 is taken as 1.
CubeEngine::CubeEngine(const CubeDef &cube, CubeBase base) : mBase(std::move(base))
{
    QStringList names;
    for (const MeasureDef &m : cube.measures)
        names << m.campo;
    for (const MeasureDef &m : cube.measures) {
        Measure out;
        out.campo = m.campo;
        out.titulo = m.titulo;
        out.formatacao = m.formatacao;
        out.tipo = m.tipoMedida >= 1 && m.tipoMedida <= 6 ? m.tipoMedida : 1;
        out.percentual = m.percentual;
        out.rank = m.rank;
        out.acumulado = m.acumulado;
        if (!m.formula.trimmed().isEmpty()) {
            out.formula = CubeFormula::parse(m.formula.trimmed(), names, m.campo);
        } else {
            for (int j = 0; j < mBase.measureCount(); ++j) {
                if (mBase.measureFields()[j].compare(m.campo, Qt::CaseInsensitive) == 0)
                    out.base = j;
            }
        }
        mMeasures.append(out);
    }
    // A formula that reaches itself would never end.
    for (qsizetype i = 0; i < mMeasures.size(); ++i) {
        // A depth-first walk from measure i over its references, throwing when i is reached again:
        // with A referring to B and B to A, the walk from A reaches B, whose reference to A
        // refuses the cube. seen stops a shared measure from being walked twice.
        QList<int> stack{int(i)};
        QSet<int> seen;
        while (!stack.isEmpty()) {
            const int m = stack.takeLast();
            if (!mMeasures[m].formula)
                continue;
            for (int r : mMeasures[m].formula->references()) {
                if (r == i)
                    throw UserError(
                        QStringLiteral("A Fórmula da Medida %1 Depende de Si Mesma...").arg(mMeasures[i].campo));
                if (!seen.contains(r)) {
                    seen.insert(r);
                    stack << r;
                }
            }
        }
    }
    // Rolled up at once, so a new engine with no fields shows the grand total.
    rollUp();
}

QList<int> CubeEngine::shownMeasures() const
{
    QList<int> out;
    for (qsizetype i = 0; i < mMeasures.size(); ++i) {
        // A measure with neither a formula nor a matching base accumulator is not shown.
        if (mMeasures[i].formula || mMeasures[i].base >= 0)
            out << int(i);
    }
    return out;
}

int CubeEngine::dimensionIndex(const QString &campo) const
{
    for (int d = 0; d < mBase.dimensionCount(); ++d) {
        if (mBase.dimensions()[d].campo.compare(campo, Qt::CaseInsensitive) == 0)
            return d;
    }
    return -1;
}

QStringList CubeEngine::idleFields() const
{
    QStringList out;
    for (const CubeDimensionData &d : mBase.dimensions()) {
        if (!mFields[0].contains(d.campo, Qt::CaseInsensitive) && !mFields[1].contains(d.campo, Qt::CaseInsensitive))
            out << d.campo;
    }
    return out;
}

// The field is first removed from both axes, so a move within or across axes leaves it in one
// place; Area::None only removes it, and a position out of range appends. The dimension's own
// spelling of CAMPO is stored.
bool CubeEngine::moveDimension(const QString &campo, Area area, int position)
{
    const int d = dimensionIndex(campo);
    if (d < 0)
        return false;
    const QString name = mBase.dimensions()[d].campo;
    for (QStringList &f : mFields)
        f.removeIf([&](const QString &x) { return x.compare(name, Qt::CaseInsensitive) == 0; });
    if (area != Area::None) {
        QStringList &f = mFields[area == Area::Rows ? 0 : 1];
        f.insert(position < 0 || position > f.size() ? f.size() : position, name);
    }
    rollUp();
    return true;
}

void CubeEngine::setFields(const QStringList &rows, const QStringList &columns)
{
    mFields[0].clear();
    mFields[1].clear();
    for (int axis = 0; axis < 2; ++axis) {
        for (const QString &campo : axis == 0 ? rows : columns) {
            const int d = dimensionIndex(campo);
            // Unknown and repeated fields are dropped, and rows are read first, so a field named
            // on both axes stays on rows.
            if (d >= 0 && !mFields[0].contains(campo, Qt::CaseInsensitive) && !mFields[1].contains(campo, Qt::CaseInsensitive))
                mFields[axis] << mBase.dimensions()[d].campo;
        }
    }
    rollUp();
}

// Returns each base cell's leaf node; node 0 is the root, and with no fields on the axis every
// cell's leaf is the root. A node at depth k + 1 holds a member of dims[k], found or made through
// childIndex by (parent, member).
QList<int> CubeEngine::buildAxis(int axis)
{
    AxisTree &t = mAxes[axis];
    t.dims.clear();
    for (const QString &f : std::as_const(mFields[axis]))
        t.dims << dimensionIndex(f);
    t.nodes = {Node{}};
    t.childIndex.clear();
    const int cells = mBase.cellCount();
    QList<int> leaf(cells, 0);
    const int depths = int(t.dims.size());
    if (depths == 0)
        return leaf;
    for (int c = 0; c < cells; ++c) {
        const int *members = mBase.members(c);
        int node = 0;
        for (int k = 0; k < depths; ++k) {
            const int member = members[t.dims[k]];
            bool added = false;
            const int child = t.childIndex.insert(CubeIndex::pair(node, member), int(t.nodes.size()), added);
            if (added) {
                t.nodes.append(Node{node, k + 1, member, {}});
                t.nodes[node].children << child;
            }
            node = child;
        }
        leaf[c] = node;
    }
    for (Node &n : t.nodes) {
        if (n.children.isEmpty())
            continue;
        // Children sit one depth below n, so their dimension is dims[n.depth], and they are
        // ordered by that dimension's rank.
        const QList<int> &rank = mBase.dimensions()[t.dims[n.depth]].rank;
        std::sort(n.children.begin(), n.children.end(),
                  [&](int a, int b) { return rank[t.nodes[a].member] < rank[t.nodes[b].member]; });
    }
    return leaf;
}

// Blocks below cellCount are base cells' accumulators, read in place; higher numbers are blocks in
// mOwnBlocks.
const CubeAccumulator *CubeEngine::blockData(int block) const
{
    const int cells = mBase.cellCount();
    return block < cells ? mBase.accumulators(block)
                         : mOwnBlocks.constData() + qsizetype(block - cells) * mBase.measureCount();
}

// A pair's first feed only points at the block given, so a slot fed once shares its base cell's or
// child slot's accumulators; only a second feed gives it a block of its own.
void CubeEngine::feed(int rowNode, int columnNode, int block)
{
    bool added = false;
    const int index = mSlotIndex.insert(CubeIndex::pair(rowNode, columnNode), int(mSlots.size()), added);
    if (added) {
        mSlots.push_back({rowNode, columnNode, block, false});
        return;
    }
    const int measures = mBase.measureCount();
    Slot &slot = mSlots[size_t(index)];
    if (!slot.ownsBlock) {
        // Its second feed: the block it read so far is another's.
        const qsizetype at = mOwnBlocks.size();
        mOwnBlocks.resize(at + measures);
        // Copied before merging, since merging into the shared block would alter the base cell or
        // the child slot it came from.
        std::copy_n(blockData(slot.block), measures, mOwnBlocks.data() + at);
        slot.block = mBase.cellCount() + int(at / measures);
        slot.ownsBlock = true;
    }
    CubeAccumulator *to = mOwnBlocks.data() + qsizetype(slot.block - mBase.cellCount()) * measures;
    const CubeAccumulator *from = blockData(block);
    for (int m = 0; m < measures; ++m)
        to[m].merge(from[m]);
}

void CubeEngine::rollUp()
{
    const QList<int> rowLeaf = buildAxis(0);
    const QList<int> columnLeaf = buildAxis(1);
    const int cells = mBase.cellCount();
    // The buffers keep their room from one arrangement to the next.
    mSlotIndex.clear(cells);
    mSlots.clear();
    mOwnBlocks.clear();
    mSlots.reserve(size_t(cells));
    // Every cell sits under a leaf of each axis (a NULL is a member too).
    for (int c = 0; c < cells; ++c)
        feed(rowLeaf[c], columnLeaf[c], c);
    // Then up each axis a depth at a time, rows first: the slots of one
    // depth are whole before they feed their parents', so each slot is
    // merged once into its parent's instead of each cell into every
    // ancestor pair, and a block read by a parent never changes after.
    for (int axis = 0; axis < 2; ++axis) {
        const QList<Node> &nodes = mAxes[axis].nodes;
        size_t begin = 0;
        size_t end = mSlots.size();
        // Each round walks the slots the previous round added; it ends when a round adds none. The
        // column pass starts again from the first slot, so it also lifts the row ancestors the row
        // pass made.
        while (begin < end) {
            for (size_t s = begin; s < end; ++s) {
                // A copy: feeding may move the slots.
                const Slot slot = mSlots[s];
                const int node = axis == 0 ? slot.row : slot.column;
                // Root slots have no parent on this axis.
                if (node == 0)
                    continue;
                const int parent = nodes[node].parent;
                if (axis == 0)
                    feed(parent, slot.column, slot.block);
                else
                    feed(slot.row, parent, slot.block);
            }
            begin = end;
            end = mSlots.size();
        }
    }
    relayout();
}

// The caption of the node's member in the dimension of its depth; node must not be the root, which
// has no dimension.
QString CubeEngine::memberCaption(Axis axis, int node) const
{
    const AxisTree &t = mAxes[int(axis)];
    const Node &n = t.nodes[node];
    return mBase.dimensions()[t.dims[n.depth - 1]].labels[n.member];
}

// Upper-cased fields and captions from the root down, such as "GRUPO=A|ITEM=B": node numbers
// change with each rollUp, texts do not. Members that share a caption share expansion.
QString CubeEngine::pathKey(Axis axis, int node) const
{
    const AxisTree &t = mAxes[int(axis)];
    QStringList parts;
    for (int n = node; n > 0; n = t.nodes[n].parent)
        parts.prepend(mBase.dimensions()[t.dims[t.nodes[n].depth - 1]].campo.toUpper() + u'=' + memberCaption(axis, n));
    return parts.join(u'|');
}

int CubeEngine::ancestor(Axis axis, int node, int depth) const
{
    const AxisTree &t = mAxes[int(axis)];
    // The root, a depth of 0 and a depth below node all give -1.
    if (depth <= 0 || node <= 0 || depth > t.nodes[node].depth)
        return -1;
    int n = node;
    while (t.nodes[n].depth > depth)
        n = t.nodes[n].parent;
    return n;
}

void CubeEngine::setExpanded(Axis axis, int node, bool expanded)
{
    if (node <= 0)
        return;
    if (expanded)
        mExpanded[int(axis)].insert(pathKey(axis, node));
    else
        mExpanded[int(axis)].remove(pathKey(axis, node));
    relayout();
}

bool CubeEngine::isExpanded(Axis axis, int node) const
{
    // The root is always expanded.
    return node == 0 || mExpanded[int(axis)].contains(pathKey(axis, node));
}

void CubeEngine::expandAll()
{
    for (int axis = 0; axis < 2; ++axis) {
        const AxisTree &t = mAxes[axis];
        // Leaves are skipped, as expanding them changes nothing in flatten.
        for (qsizetype n = 1; n < t.nodes.size(); ++n) {
            if (!t.nodes[n].children.isEmpty())
                mExpanded[axis].insert(pathKey(Axis(axis), int(n)));
        }
    }
    relayout();
}

void CubeEngine::collapseAll()
{
    mExpanded[0].clear();
    mExpanded[1].clear();
    relayout();
}

void CubeEngine::setExpandedPaths(Axis axis, const QStringList &paths)
{
    // The paths replace the set as given and match only if written as pathKey writes them.
    mExpanded[int(axis)] = QSet<QString>(paths.cbegin(), paths.cend());
    relayout();
}

void CubeEngine::flatten(Axis axis, int node, QList<Line> &out) const
{
    const Node &n = mAxes[int(axis)].nodes[node];
    // A leaf or collapsed node is one line, marked total only for the root; an expanded node gives
    // its children's lines, then its own total line after them: an expanded root with collapsed
    // children A and B gives A, B, then the grand total.
    if (n.children.isEmpty() || !isExpanded(axis, node)) {
        out.append({node, node == 0});
        return;
    }
    for (int child : n.children)
        flatten(axis, child, out);
    out.append({node, true});
}

void CubeEngine::relayout()
{
    for (int axis = 0; axis < 2; ++axis) {
        mLines[axis].clear();
        flatten(Axis(axis), 0, mLines[axis]);
    }
    mColumns.clear();
    const QList<int> shown = shownMeasures();
    // One data column per column line, per shown measure, per view of it.
    for (qsizetype line = 0; line < mLines[1].size(); ++line) {
        for (int m : shown) {
            for (View v : mMeasures[m].views())
                mColumns.append({int(line), m, v});
        }
    }
}

QStringList CubeEngine::captions(Axis axis, const Line &line) const
{
    const AxisTree &t = mAxes[int(axis)];
    // At least one caption, so the grand total has a place on an axis with no fields.
    QStringList out(std::max<qsizetype>(1, t.dims.size()));
    if (line.node == 0) {
        out[0] = QStringLiteral("Total Geral");
        return out;
    }
    const int depth = t.nodes[line.node].depth;
    for (int n = line.node; n > 0; n = t.nodes[n].parent)
        out[t.nodes[n].depth - 1] = memberCaption(axis, n);
    if (line.total)
        out[depth - 1] = QStringLiteral("Total ") + out[depth - 1];
    return out;
}

const CubeAccumulator *CubeEngine::slot(int rowNode, int columnNode) const
{
    // A pair no base cell reached has no slot, and its values are empty.
    const int at = mSlotIndex.find(CubeIndex::pair(rowNode, columnNode));
    if (at < 0)
        return nullptr;
    return blockData(mSlots[size_t(at)].block);
}

std::optional<Decimal> CubeEngine::value(int rowNode, int columnNode, int measure) const
{
    return measureValue(rowNode, columnNode, measure, 0);
}

std::optional<Decimal> CubeEngine::measureValue(int rowNode, int columnNode, int measure, int depth) const
{
    if (measure < 0 || measure >= mMeasures.size() || depth > kMaxFormulaDepth)
        return std::nullopt;
    const Measure &m = mMeasures[measure];
    if (m.formula) {
        return m.formula->evaluate(
            [&](int other) { return measureValue(rowNode, columnNode, other, depth + 1); });
    }
    if (m.base < 0)
        return std::nullopt;
    const CubeAccumulator *acc = slot(rowNode, columnNode);
    if (!acc || acc[m.base].count == 0)
        return std::nullopt;
    const CubeAccumulator &a = acc[m.base];
    // 2 is the minimum, 3 the maximum, 4 and 6 the average, 5 the count of values, and anything
    // else the sum: a sum of 10 over a count of 4 gives an average of 2.5 after canonical.
    switch (m.tipo) {
    case 2:
        return a.min;
    case 3:
        return a.max;
    case 4:
    case 6:
        return canonical(a.sum.divided(Decimal(a.count), CubeFormula::kQuotientScale));
    case 5:
        return Decimal(a.count);
    default:
        return a.sum;
    }
}

std::optional<Decimal> CubeEngine::view(const Line &row, const Line &column, int measure, View v) const
{
    const std::optional<Decimal> own = value(row.node, column.node, measure);
    switch (v) {
    case Value:
        return own;
    case RowPercent:
    case ColumnPercent: {
        const std::optional<Decimal> whole =
            v == RowPercent ? value(row.node, 0, measure) : value(0, column.node, measure);
        // A row percentage divides by the row's grand-total column, a column percentage by the
        // column's grand-total row: 25 of 200 gives 2500 / 200 = 12.50 at two decimals. A missing
        // or zero whole gives nothing.
        if (!own || !whole || whole->isZero())
            return std::nullopt;
        return (*own * Decimal(100)).divided(*whole, 2);
    }
    case Rank:
    case Running: {
        // Rank and running sums compare a row with its siblings under the same parent, in display
        // order and within the same column; total and empty rows get nothing.
        if (row.total || row.node == 0 || !own)
            return std::nullopt;
        const AxisTree &t = mAxes[0];
        const QList<int> &siblings = t.nodes[t.nodes[row.node].parent].children;
        if (v == Rank) {
            // One plus the siblings strictly above, so ties share a rank; siblings without a value
            // are ignored.
            int rank = 1;
            for (int s : siblings) {
                const std::optional<Decimal> other = value(s, column.node, measure);
                if (other && *other > *own)
                    ++rank;
            }
            return Decimal(rank);
        }
        Decimal running;
        // Sums from the first sibling down to this row inclusive; siblings without a value add
        // nothing.
        for (int s : siblings) {
            if (const std::optional<Decimal> other = value(s, column.node, measure))
                running += *other;
            if (s == row.node)
                break;
        }
        return running;
    }
    }
    return std::nullopt;
}

std::optional<Decimal> CubeEngine::cell(int rowLine, int dataColumn) const
{
    const DataColumn &c = mColumns[dataColumn];
    return view(mLines[0][rowLine], mLines[1][c.line], c.measure, c.view);
}

QString CubeEngine::format(int dataColumn) const
{
    const DataColumn &c = mColumns[dataColumn];
    switch (c.view) {
    case RowPercent:
    case ColumnPercent:
        // Percentages show two decimals and ranks none; values and running sums use the measure's
        // own format.
        return QStringLiteral("0.00");
    case Rank:
        return QStringLiteral("0");
    default:
        return mMeasures[c.measure].formatacao;
    }
}

int CubeEngine::width(const QString &campo, int slot) const
{
    const auto it = mWidths.constFind(campo.toUpper());
    // Widths are keyed by upper-cased CAMPO, so any spelling finds them; unset and non-positive
    // widths read as kDefaultWidth.
    if (it == mWidths.constEnd() || slot < 0 || slot >= kWidthSlots || it.value()[slot] <= 0)
        return kDefaultWidth;
    return it.value()[slot];
}

void CubeEngine::setWidth(const QString &campo, int slot, int width)
{
    if (slot < 0 || slot >= kWidthSlots)
        return;
    auto it = mWidths.find(campo.toUpper());
    if (it == mWidths.end()) {
        Widths w;
        // Zero-filled, so slots not yet set read as the default width.
        w.fill(0);
        it = mWidths.insert(campo.toUpper(), w);
    }
    it.value()[slot] = width;
}
