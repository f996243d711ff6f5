/*
 * Builds a table snapshot in memory and moves it to and from disk. Rows enter through appendRow or
 * appendRows and are encoded at once by RowCodec into one growing byte buffer. Each row's start
 * offset is kept so that row() can decode any row on demand. save() puts the magic, the format, a
 * length-prefixed JSON header and the buffer in front of a SHA-256 over all of them. load() checks
 * those parts in that order, walks every value with RowCodec::skip to record the row offsets, and
 * then keeps the file's whole bytes as the buffer, so the offsets index the full file.
 */
#include "common/transfer/TableSnapshotFile.h"

#include "common/Errors.h"
#include "common/Sha256.h"
#include "common/db/Cursor.h"
#include "common/db/RawCells.h"
#include "common/db/SqlName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtEndian>

namespace {

// Compared byte for byte against the first eight bytes of a loaded file; sizeof gives 8 because
// the array holds no terminating zero.
constexpr char kSnapshotMagic[8] = {'T', 'V', 'S', 'N', 'A', 'P', '\r', '\n'};
// Length of the digest that closes every file; load() takes exactly this many trailing bytes as
// the stored digest.
constexpr qsizetype kSnapshotDigestBytes = 32;
// Millisecond precision and no time zone: save() writes local time with this pattern and load()
// parses with the same pattern, so a value that does not parse refuses the header.
const QString kSnapshotDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

// Every structural refusal in load() goes through here, so the message names the file with native
// separators and gives the reason; because it is noreturn, callers and the badHeader lambda use it
// as a guard with no else branch.
[[noreturn]] void refuseSnapshot(const QString &path, const QString &why)
{
    throw UserError(QStringLiteral("O Arquivo %1 Não É uma Cópia de Tabela Válida (%2): Nada Foi Lido...")
                        .arg(QDir::toNativeSeparators(path), why));
}

// True only for a JSON number that is a non-negative whole value no greater than max. For example,
// with max 10 the value 3.0 passes, 2.5 fails the round trip through qint64, and -1 fails the sign
// test. The range tests run first, so the cast only sees values in [0, max].
bool isWholeJsonNumber(const QJsonValue &v, double max)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d >= 0 && d <= max && d == static_cast<double>(static_cast<qint64>(d));
}

} // namespace

// Starts with no rows, an empty body, an invalid written date and an empty program; only load()
// fills the last two.
TableSnapshotFile::TableSnapshotFile(QString table, QList<SnapshotColumn> columns, QStringList key)
    : mTable(std::move(table)), mColumns(std::move(columns)), mKey(std::move(key))
{
}

// A linear scan that ignores letter case; load() relies on it both to reject column names that
// differ only in case and to check that each key names a column.
int TableSnapshotFile::columnIndex(const QString &name) const
{
    for (int i = 0; i < mColumns.size(); ++i) {
        if (mColumns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TableSnapshotFile::appendRow(const QVariantList &values)
{
    // A count mismatch throws before anything is encoded, so the body never holds a partial row.
    if (values.size() != mColumns.size())
        throw UserError(QStringLiteral("Linha com %1 Valores para %2 Colunas na Cópia da Tabela %3")
                            .arg(values.size())
                            .arg(mColumns.size())
                            .arg(mTable));
    // Offset at which this row begins; it goes into mRowAt only after every value of the row is
    // encoded.
    const qsizetype start = mBody.size();
    for (int i = 0; i < values.size(); ++i) {
        if (!RowCodec::append(mBody, mColumns[i].kind, values[i])) {
            // Removes the values of this row already written, so mBody still ends at the last
            // complete row and the offsets of later rows stay right.
            mBody.truncate(start);
            throw UserError(QStringLiteral("O Valor \"%1\" da Coluna %2.%3 Não Pode Ser Gravado como %4...")
                                .arg(values[i].toString(), mTable, mColumns[i].name, RowCodec::letterOf(mColumns[i].kind)));
        }
    }
    // The offset and the count are recorded together and only on success, so rowCount() always
    // equals the size of mRowAt.
    mRowAt.push_back(start);
    ++mRowCount;
}

void TableSnapshotFile::appendRows(Cursor &cursor)
{
    const RawCellSource *raw = RawCells::of(cursor);
    // A result held whole (PostgreSQL) gives its whole-number cells as the
    // text the server sent, written here as that number without the
    // QVariant value() makes of each: a table's keys and counters are most
    // of its numbers.
    const std::shared_ptr<const KeptRows> kept = cursor.keptRows();
    const RawRowsSource *keptRaw = kept ? RawCells::of(*kept) : nullptr;
    const RawColumns *keptColumns = kept ? RawCells::columnsOf(*kept) : nullptr;
    // One flag per column, nonzero only when the cursor keeps its rows and the kept column reports
    // RawColumn::Whole; for any other cursor every flag stays zero and the fast path below is
    // never tried.
    std::vector<char> wholeText(size_t(mColumns.size()), 0);
    if (keptRaw && keptColumns) {
        for (int i = 0; i < mColumns.size(); ++i)
            wholeText[size_t(i)] = keptColumns->rawColumn(i) == RawColumn::Whole;
    }
    RawCell cell;
    while (cursor.next()) {
        const qsizetype start = mBody.size();
        for (int i = 0; i < mColumns.size(); ++i) {
            // Fast path: a null kept cell is appended as a null QVariant, and a text cell is
            // encoded straight from its bytes. If the cell cannot be fetched, has another type, or
            // its append returns false, the column falls through to appendCell.
            if (wholeText[size_t(i)] && keptRaw->rawCell(cursor.rowIndex(), i, &cell)
                && (cell.type == RawCell::Null ? RowCodec::append(mBody, mColumns[i].kind, QVariant())
                                               : cell.type == RawCell::Text
                                                     && RowCodec::appendWholeText(mBody, mColumns[i].kind,
                                                                                  QByteArrayView(cell.data, cell.size))))
                continue;
            // The general path, and the fallback for the fast path; on failure it rolls back the
            // row as appendRow does, and it reads the cell again through cursor.value() for the
            // message.
            if (!RowCodec::appendCell(mBody, mColumns[i].kind, cursor, raw, i)) {
                mBody.truncate(start);
                throw UserError(QStringLiteral("O Valor \"%1\" da Coluna %2.%3 Não Pode Ser Gravado como %4...")
                                    .arg(cursor.value(i).toString(), mTable, mColumns[i].name, RowCodec::letterOf(mColumns[i].kind)));
            }
        }
        mRowAt.push_back(start);
        ++mRowCount;
    }
}

QVariantList TableSnapshotFile::row(qsizetype row) const
{
    QVariantList values;
    if (row < 0 || row >= qsizetype(mRowAt.size()))
        return values;
    values.reserve(mColumns.size());
    const QByteArrayView body(mBody);
    // valueAt returns each value and moves pos past it through its last argument, so columns must
    // be read in their stored order; for a loaded file these offsets were already walked by
    // RowCodec::skip.
    qsizetype pos = mRowAt[size_t(row)];
    for (const SnapshotColumn &column : mColumns)
        values.append(RowCodec::valueAt(body, pos, column.kind, &pos));
    return values;
}

QList<QVariantList> TableSnapshotFile::rows() const
{
    QList<QVariantList> rows;
    rows.reserve(qsizetype(mRowAt.size()));
    for (qsizetype r = 0; r < qsizetype(mRowAt.size()); ++r)
        rows.append(row(r));
    return rows;
}

void TableSnapshotFile::save(const QString &path) const
{
    QJsonArray columns;
    for (const SnapshotColumn &c : mColumns) {
        columns.append(QJsonObject{{QStringLiteral("nome"), c.name},
                                   {QStringLiteral("tipo"), RowCodec::letterOf(c.kind)},
                                   {QStringLiteral("declarado"), c.declared}});
    }
    // linhas is written as a JSON number; load() accepts it only when it is a whole value within
    // the file's size limit.
    const QJsonObject header{
        {QStringLiteral("tabela"), mTable},
        {QStringLiteral("colunas"), columns},
        {QStringLiteral("chave"), QJsonArray::fromStringList(mKey)},
        {QStringLiteral("linhas"), static_cast<double>(mRowCount)},
        {QStringLiteral("gravado"), QDateTime::currentDateTime().toString(kSnapshotDateFormat)},
        {QStringLiteral("programa"), QStringLiteral("TALVENOR " TALVENOR_VERSION)},
    };
    // Compact JSON; its size is measured after UTF-8 encoding, so the 4-byte length matches the
    // bytes appended.
    const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);

    QByteArray head(kSnapshotMagic, sizeof kSnapshotMagic);
    // One scratch buffer serves both numbers: for the 2-byte format only its first two bytes are
    // filled and appended.
    char number[4];
    qToBigEndian(kFormat, number);
    head.append(number, 2);
    qToBigEndian(static_cast<quint32>(json.size()), number);
    head.append(number, 4);
    head.append(json);

    // The digest covers head and body in the order they are written, matching load(), which hashes
    // every byte before the last 32.
    Sha256 digest;
    digest.addData(head);
    digest.addData(mBody);

    QSaveFile file(path);
    // Each step short-circuits. A failed open or a short write skips commit(), and an uncommitted
    // QSaveFile discards its temporary file, so the target keeps its old contents.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(head) == head.size()
                         && file.write(mBody) == mBody.size() && file.write(digest.result()) == kSnapshotDigestBytes
                         && file.commit();
    if (!written)
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
}

TableSnapshotFile TableSnapshotFile::load(const QString &path)
{
    QFile file(path);
    // Checked apart from the open so that a missing file gets its own message instead of the open
    // error.
    if (!file.exists())
        throw UserError(QStringLiteral("O Arquivo %1 Não Foi Encontrado: Nada Foi Lido...").arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não Foi Possível Ler o Arquivo %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    const QByteArrayView all(bytes);

    const qsizetype magicSize = sizeof kSnapshotMagic;
    // The magic is checked before the format, so a foreign file, or one with altered line ends, is
    // reported as such rather than as an unknown format.
    if (all.size() < magicSize || all.first(magicSize) != QByteArrayView(kSnapshotMagic, magicSize))
        refuseSnapshot(path, QStringLiteral("não foi gravado por este programa ou teve as quebras de linha alteradas"));
    if (all.size() < magicSize + 2)
        refuseSnapshot(path, QStringLiteral("arquivo incompleto"));
    const quint16 format = qFromBigEndian<quint16>(all.data() + magicSize);
    // A higher format gets its own message asking for an update; a lower one, which can only be 0
    // while kFormat is 1, is refused as unknown.
    if (format > kFormat)
        throw UserError(QStringLiteral("O Arquivo %1 Foi Gravado por uma Versão Mais Nova do TALVENOR (formato %2): "
                                       "Atualize o Programa para Lê-lo...")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(format));
    if (format != kFormat)
        refuseSnapshot(path, QStringLiteral("formato %1 desconhecido").arg(format));
    // headStart = 8 magic + 2 format + 4 length = 14; the smallest acceptable file is those 14
    // bytes plus the 32-byte digest, or 46 bytes.
    const qsizetype headStart = magicSize + 2 + 4;
    if (all.size() < headStart + kSnapshotDigestBytes)
        refuseSnapshot(path, QStringLiteral("arquivo incompleto"));
    const qsizetype end = all.size() - kSnapshotDigestBytes;
    // The digest is checked before the header length or the JSON is read, so every later check
    // works on bytes that match their digest.
    if (Sha256::hash(all.first(end)) != all.sliced(end))
        refuseSnapshot(path, QStringLiteral("o conteúdo foi alterado ou está incompleto"));

    const quint32 headerSize = qFromBigEndian<quint32>(all.data() + magicSize + 2);
    // headerSize must be within the 1 MiB cap and also fit between headStart and the digest, so
    // that slicing the header stays inside the file.
    if (headerSize > quint32(kMaxHeaderBytes) || qsizetype(headerSize) > end - headStart)
        refuseSnapshot(path, QStringLiteral("cabeçalho de tamanho inválido"));
    QJsonParseError parseError;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(all.sliced(headStart, headerSize).data(), headerSize), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        refuseSnapshot(path, QStringLiteral("cabeçalho ilegível"));
    const QJsonObject header = doc.object();
    const auto badHeader = [&path] { refuseSnapshot(path, QStringLiteral("cabeçalho inválido")); };

    // The private default constructor; fields are filled one by one as each header entry passes
    // its check.
    TableSnapshotFile snapshot;
    const QJsonValue table = header.value(QStringLiteral("tabela"));
    if (!table.isString() || !SqlName::isPortable(table.toString()))
        badHeader();
    snapshot.mTable = table.toString();
    const QJsonValue columns = header.value(QStringLiteral("colunas"));
    if (!columns.isArray() || columns.toArray().isEmpty())
        badHeader();
    // Each column needs an object with a portable name that is unique in any letter case among the
    // columns taken so far, a string declared type, and a tipo letter that RowCodec knows. For a
    // non-object, toObject() gives an empty object, so its lookups fail as well.
    for (const QJsonValue &c : columns.toArray()) {
        const QJsonObject column = c.toObject();
        const QJsonValue name = column.value(QStringLiteral("nome"));
        const QJsonValue declared = column.value(QStringLiteral("declarado"));
        const std::optional<RowCodec::Kind> kind = RowCodec::kindOfLetter(column.value(QStringLiteral("tipo")).toString());
        if (!c.isObject() || !name.isString() || !SqlName::isPortable(name.toString()) || !declared.isString() || !kind
            || snapshot.columnIndex(name.toString()) >= 0)
            badHeader();
        snapshot.mColumns.append({name.toString(), *kind, declared.toString()});
    }
    const QJsonValue key = header.value(QStringLiteral("chave"));
    if (!key.isArray())
        badHeader();
    // The key may be empty; each entry must name a column already read, in any letter case.
    for (const QJsonValue &k : key.toArray()) {
        if (!k.isString() || snapshot.columnIndex(k.toString()) < 0)
            badHeader();
        snapshot.mKey << k.toString();
    }
    const QJsonValue rows = header.value(QStringLiteral("linhas"));
    // Each value takes at least five bytes: a count beyond what the file
    // could hold is refused before anything is reserved for it.
    if (!isWholeJsonNumber(rows, double(end) / (5.0 * snapshot.mColumns.size())))
        badHeader();
    const QJsonValue written = header.value(QStringLiteral("gravado"));
    const QJsonValue program = header.value(QStringLiteral("programa"));
    if (!written.isString() || !program.isString())
        badHeader();
    // Parsed with the same pattern save() used; an invalid result refuses the header.
    snapshot.mWritten = QDateTime::fromString(written.toString(), kSnapshotDateFormat);
    if (!snapshot.mWritten.isValid())
        badHeader();
    snapshot.mProgram = program.toString();

    // Exact after isWholeJsonNumber, and the reserve is bounded by the size check above.
    snapshot.mRowCount = static_cast<qsizetype>(rows.toDouble());
    snapshot.mRowAt.reserve(size_t(snapshot.mRowCount));
    const QByteArrayView body = all.first(end);
    // Offsets are positions in the whole file, because mBody becomes the whole file below; body
    // stops before the digest, so skip cannot read into it.
    qsizetype pos = headStart + headerSize;
    QString why;
    for (qsizetype r = 0; r < snapshot.mRowCount; ++r) {
        snapshot.mRowAt.push_back(pos);
        for (const SnapshotColumn &column : std::as_const(snapshot.mColumns)) {
            // skip advances pos past each value and fills why when a tag or form is bad or a value
            // runs past body; the row is reported counting from 1.
            if (!RowCodec::skip(body, pos, column.kind, &why))
                refuseSnapshot(path, QStringLiteral("%1 na linha %2, coluna %3").arg(why).arg(r + 1).arg(column.name));
        }
    }
    // With an exact row count, every byte between the header and the digest must belong to a row;
    // leftover bytes mean the count and the data disagree.
    if (pos != end)
        refuseSnapshot(path, QStringLiteral("há dados além da última linha"));
    // Keeps the entire file, magic, header and digest included, as mBody; row() reaches the rows
    // through the offsets recorded above.
    snapshot.mBody = bytes;
    return snapshot;
}
