/*
 * Keeps a query result in one of three forms, all held in a Body that every copy shares: the
 * driver's own kept rows, a RowSet read elsewhere, or cells packed per column. Packed texts sit
 * back to back in one byte arena, and anything else is held as a QVariant. open() picks the form
 * from the cursor, readMore() packs rows in batches until the cursor runs dry, and read() just
 * loops readMore(). value(), decimal(), distinctForms() and toRowSet() each branch on the same
 * form, and packed cells become QVariants only when read, passing through the cursor's decoder
 * when it gave one.
 */
#include "common/results/ResultStore.h"

#include "common/Decimal.h"
#include "common/db/RawCells.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// A cell the cursor gave only as a QVariant (rawValue()); its payload is its
// place among the store's variants.
constexpr quint8 kVariantCell = 0xFF;

// One column's cells as two vectors indexed by row, always the same length: the type byte, which
// is a RawCell type or kVariantCell, and a 64-bit payload whose meaning that type chooses.
struct PackedColumn
{
    std::vector<quint8> types;
    // The integer, the real's bits, the text's place in the arena (offset
    // above kSizeBits, size below) or the variant's place.
    std::vector<qint64> payload;
};

// A text longer than this, or past this much text, is kept as a variant.
constexpr int kSizeBits = 24;
// 2^24 - 1 = 16,777,215 bytes, the longest text packed inline; it doubles as the mask that pulls
// the size out of the low 24 bits of a payload.
constexpr qint64 kLongestText = (qint64(1) << kSizeBits) - 1;
// 2^39 - 1, the largest arena offset that still fits after shifting it up 24 bits into the 63
// non-sign bits, so a packed payload never turns negative.
constexpr qint64 kMostText = (qint64(1) << (63 - kSizeBits)) - 1;

// Unpacks a text payload as offset = payload >> 24 and size = low 24 bits. For example, offset 100
// and size 5 pack to 1,677,721,605, which gives arena bytes 100 to 104. The view points into the
// arena, so it is only good until the next append reallocates it.
std::string_view textOf(const std::string &arena, qint64 payload)
{
    return std::string_view(arena.data() + (payload >> kSizeBits), size_t(payload & kLongestText));
}

} // namespace

// State shared by every copy of a store. Which form it holds follows from kept (kept rows), rowSet
// (rows read elsewhere) or neither (packed columns). A default store has none of them and no rows.
struct ResultStore::Body
{
    QStringList columns;
    std::shared_ptr<const CellDecoder> decoder;
    // The driver's own result, kept whole (PostgreSQL).
    std::shared_ptr<const KeptRows> kept;
    // The kept row that is the store's row 0. When the cursor stood on row 4 at open(), this is 5,
    // so rows the cursor had already passed are left out.
    int keptFirst = 0;
    // What the decoder or the kept rows say of a cell's decimal, when they
    // can (found once, not per cell).
    const DecimalDecoder *decimalDecoder = nullptr;
    const DecimalRows *decimalRows = nullptr;
    // Rows read elsewhere.
    std::optional<RowSet> rowSet;
    // Everything else, packed per column, the texts' bytes one after the
    // other in the arena.
    std::vector<PackedColumn> packed;
    // Payloads store offsets into this string, not pointers, so it can grow and reallocate while
    // rows are added.
    std::string arena;
    // Indexed by the payload of each kVariantCell cell, in the order the cells were read.
    std::vector<QVariant> variants;
    // For kept rows this is set only by readMore(), so a store fresh from open() reports 0 rows
    // until readMore() runs once.
    int rows = 0;
};

ResultStore::ResultStore() : d(std::make_shared<Body>()) {}

// Kept rows win: when the driver holds them, the store returns right away without taking the
// decoder or sizing packed, so kept values are read back without the decoder. The decimal lookups
// are found here once rather than per cell.
ResultStore ResultStore::open(Cursor &cursor)
{
    ResultStore store;
    Body &b = *store.d;
    b.columns = cursor.columnNames();
    b.kept = cursor.keptRows();
    if (b.kept) {
        b.keptFirst = cursor.rowIndex() + 1;
        b.decimalRows = RawCells::decimalsOf(*b.kept);
        return store;
    }
    b.decoder = cursor.decoder();
    if (b.decoder)
        b.decimalDecoder = RawCells::decimalsOf(*b.decoder);
    // One packed column per column name; readMore() takes its column count from this size.
    b.packed.resize(b.columns.size());
    return store;
}

ResultStore ResultStore::read(Cursor &cursor)
{
    ResultStore store = open(cursor);
    // Batches of 2^30 rows until readMore() says there are no more. For kept rows the first call
    // already returns false, after setting the row count.
    while (store.readMore(cursor, 1 << 30)) {
    }
    return store;
}

// Kept rows only get their count: the driver's rowCount minus keptFirst, never below 0, so 120
// rows with keptFirst 5 give 115. Otherwise up to maxRows rows are packed. It returns true when a
// whole batch was read, so a later call may still find nothing and return false.
bool ResultStore::readMore(Cursor &cursor, int maxRows)
{
    Body &b = *d;
    if (b.kept) {
        // The driver already holds every row.
        b.rows = std::max(0, b.kept->rowCount() - b.keptFirst);
        return false;
    }
    if (b.rowSet)
        return false;
    const int columns = static_cast<int>(b.packed.size());
    // May be null; then every cell of every row is taken through rawValue() as a variant.
    const RawCellSource *raw = RawCells::of(cursor);
    RawCell cell;
    for (int n = 0; n < maxRows; ++n) {
        if (!cursor.next()) {
            // Nothing more arrives: the room kept for growth is let go.
            for (PackedColumn &c : b.packed) {
                c.types.shrink_to_fit();
                c.payload.shrink_to_fit();
            }
            b.arena.shrink_to_fit();
            b.variants.shrink_to_fit();
            return false;
        }
        for (int i = 0; i < columns; ++i) {
            PackedColumn &c = b.packed[i];
            // A cell with no raw form is stored whole as a QVariant, and its payload is its index
            // in variants.
            if (!raw || !raw->rawCell(i, &cell)) {
                c.types.push_back(kVariantCell);
                c.payload.push_back(static_cast<qint64>(b.variants.size()));
                b.variants.push_back(cursor.rawValue(i));
                continue;
            }
            // The type goes in before the switch, so each branch must push exactly one payload to
            // keep the two vectors in step; the variant branch below rewrites this type instead of
            // pushing another.
            c.types.push_back(cell.type);
            switch (cell.type) {
            case RawCell::Integer:
                c.payload.push_back(cell.integer);
                break;
            case RawCell::Real: {
                qint64 bits = 0;
                // Copies the double's bits into the integer payload, and value() copies them back.
                // For example, a 20 MB text exceeds 16,777,215 bytes and is stored as a variant.
                std::memcpy(&bits, &cell.real, sizeof bits);
                c.payload.push_back(bits);
                break;
            }
            case RawCell::Text:
            case RawCell::Bytes: {
                const auto offset = static_cast<qint64>(b.arena.size());
                // A text too long for the 24-bit size, or one starting past the offset the upper
                // bits can hold, is stored as a variant instead, after rewriting the type already
                // pushed.
                if (cell.size > kLongestText || offset > kMostText) {
                    c.types.back() = kVariantCell;
                    c.payload.push_back(static_cast<qint64>(b.variants.size()));
                    b.variants.push_back(cursor.rawValue(i));
                    break;
                }
                c.payload.push_back((offset << kSizeBits) | cell.size);
                b.arena.append(cell.data, size_t(cell.size));
                break;
            }
            default:
                // Types with no payload of their own, Null among them, store 0 so that the payload
                // vector stays aligned with the types.
                c.payload.push_back(0);
                break;
            }
        }
        // Counted only after every column got its cell, so rowCount never covers a half-read row.
        ++b.rows;
    }
    return true;
}

// The row count is taken before the RowSet is moved into the store.
ResultStore ResultStore::ofRows(RowSet rows)
{
    ResultStore store;
    store.d->columns = rows.columns();
    store.d->rows = static_cast<int>(rows.rowCount());
    store.d->rowSet = std::move(rows);
    return store;
}

int ResultStore::rowCount() const
{
    return d->rows;
}

int ResultStore::columnCount() const
{
    return static_cast<int>(d->columns.size());
}

const QStringList &ResultStore::columns() const
{
    return d->columns;
}

int ResultStore::columnIndex(const QString &name) const
{
    // The name is uppercased and then matched exactly, so "nome" finds a column stored as "NOME"
    // but never one stored in lowercase.
    return static_cast<int>(d->columns.indexOf(name.toUpper()));
}

// The bounds come from the row count and the column names. rowSet is checked before kept, and
// packed cells are converted by type. Null cells and unknown types return a null QVariant without
// passing through the decoder.
QVariant ResultStore::value(int row, int column) const
{
    const Body &b = *d;
    if (row < 0 || row >= b.rows || column < 0 || column >= b.columns.size())
        return {};
    if (b.rowSet)
        return b.rowSet->value(row, column);
    if (b.kept)
        return b.kept->value(b.keptFirst + row, column);
    const PackedColumn &c = b.packed[column];
    const qint64 payload = c.payload[row];
    QVariant raw;
    switch (c.types[row]) {
    case RawCell::Null:
        return {};
    case RawCell::Integer:
        raw = QVariant::fromValue(static_cast<qlonglong>(payload));
        break;
    case RawCell::Real: {
        double real = 0;
        std::memcpy(&real, &payload, sizeof real);
        raw = real;
        break;
    }
    case RawCell::Text:
    case RawCell::Bytes: {
        const std::string_view text = textOf(b.arena, payload);
        raw = c.types[row] == RawCell::Text ? QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())))
                                            : QVariant(QByteArray(text.data(), qsizetype(text.size())));
        break;
    }
    case kVariantCell:
        raw = b.variants[static_cast<size_t>(payload)];
        break;
    default:
        return {};
    }
    // Every other packed cell, variants included, goes through the cursor's decoder when there is
    // one, so value() matches what the cursor would have given.
    return b.decoder ? b.decoder->decode(column, raw) : raw;
}

// A shortcut for kept rows through decimalRows, and for packed integers and reals through
// decimalDecoder. Every other case, including kept rows with no decimalRows and all RowSet stores,
// falls back to parsing value(). Packed nulls return false and leave out untouched.
bool ResultStore::decimal(int row, int column, Decimal *out) const
{
    const Body &b = *d;
    if (row < 0 || row >= b.rows || column < 0 || column >= b.columns.size())
        return false;
    if (b.kept) {
        if (b.decimalRows)
            return b.decimalRows->decimal(b.keptFirst + row, column, out);
    } else if (!b.rowSet) {
        const PackedColumn &c = b.packed[column];
        const qint64 payload = c.payload[row];
        const DecimalDecoder *decimals = b.decimalDecoder;
        switch (c.types[row]) {
        case RawCell::Null:
            return false;
        case RawCell::Integer:
            if (decimals)
                return decimals->decimal(column, QVariant::fromValue(static_cast<qlonglong>(payload)), out);
            break;
        case RawCell::Real: {
            double real = 0;
            std::memcpy(&real, &payload, sizeof real);
            if (decimals)
                return decimals->decimal(column, QVariant(real), out);
            break;
        }
        default:
            break;
        }
    }
    // Whatever the store cannot say more directly, through the cell shown.
    const QVariant cell = value(row, column);
    // A null cell is never parsed, and out is written only when parsing succeeds.
    const std::optional<Decimal> parsed = cell.isNull() ? std::nullopt : Decimal::fromVariant(cell);
    if (parsed)
        *out = *parsed;
    return parsed.has_value();
}

QVariant ResultStore::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

// ofRow is first filled with one 0 per row. For a column out of range, every row shares form 0, a
// null: 3 rows give [null] and [0,0,0], and 0 rows give an empty list.
QList<QVariant> ResultStore::distinctForms(int column, std::vector<int> *ofRow) const
{
    const Body &b = *d;
    QList<QVariant> values;
    ofRow->assign(size_t(b.rows), 0);
    if (column < 0 || column >= b.columns.size()) {
        if (b.rows > 0)
            values.append(QVariant());
        return values;
    }
    // The keys are views into the arena or into the kept raw cells; nothing is appended while they
    // live, so they stay valid.
    std::unordered_map<std::string_view, int> texts;
    std::unordered_map<std::string_view, int> blobs;
    std::unordered_map<qint64, int> integers;
    // Reals are keyed by their bits, so 0.0 and -0.0 get separate forms.
    std::unordered_map<qint64, int> reals;
    int null = -1;
    // Numbers the single null form the first time a null appears, and returns that same number
    // after that.
    const auto number = [&](int row, int *known) {
        if (*known < 0) {
            *known = static_cast<int>(values.size());
            values.append(value(row, column));
        }
        return *known;
    };
    // try_emplace offers the next form number; only a new key converts its row's value and appends
    // it.
    const auto numbered = [&](auto &map, const auto &key, int row) {
        auto [it, added] = map.try_emplace(key, static_cast<int>(values.size()));
        if (added)
            values.append(value(row, column));
        return it->second;
    };
    // Raw cells of kept rows, when the driver offers them; their non-null cells all share the
    // texts map, whatever their type.
    const RawRowsSource *keptRaw = b.kept ? RawCells::of(*b.kept) : nullptr;
    for (int r = 0; r < b.rows; ++r) {
        int form = -1;
        // A non-empty packed list means the packed form, since open() sizes it only in that case.
        if (!b.packed.empty()) {
            const PackedColumn &c = b.packed[column];
            const qint64 payload = c.payload[size_t(r)];
            switch (c.types[size_t(r)]) {
            case RawCell::Null:
                form = number(r, &null);
                break;
            case RawCell::Integer:
                form = numbered(integers, payload, r);
                break;
            case RawCell::Real:
                form = numbered(reals, payload, r);
                break;
            case RawCell::Text:
            case RawCell::Bytes: {
                // Text and bytes of one column never share a form.
                const std::string_view bytes = textOf(b.arena, payload);
                form = c.types[size_t(r)] == RawCell::Text ? numbered(texts, bytes, r) : numbered(blobs, bytes, r);
                break;
            }
            default:
                break;
            }
        } else if (keptRaw) {
            RawCell cell;
            if (keptRaw->rawCell(b.keptFirst + r, column, &cell)) {
                form = cell.type == RawCell::Null ? number(r, &null)
                                                  : numbered(texts, std::string_view(cell.data, size_t(cell.size)), r);
            }
        }
        // Variant cells, unknown types, RowSet rows and kept cells with no raw form each become a
        // form of their own. For example, the cells 5, 5, "a", null, 5 give [5, "a", null] and
        // [0,0,1,2,0].
        if (form < 0) {
            // A cell with no stored form to compare: a form of its own.
            form = static_cast<int>(values.size());
            values.append(value(r, column));
        }
        (*ofRow)[size_t(r)] = form;
    }
    return values;
}

// A store made from a RowSet hands back a copy of it. Every other store builds the rows through
// value(), so the decoder's conversions are applied.
RowSet ResultStore::toRowSet() const
{
    if (d->rowSet)
        return *d->rowSet;
    QList<QVariantList> rows;
    rows.reserve(d->rows);
    const int columns = columnCount();
    for (int r = 0; r < d->rows; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << value(r, c);
        rows << row;
    }
    return RowSet::ofRows(d->columns, std::move(rows));
}
