#include "engine/edi/EdiFileReader.h"

#include <algorithm>

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/install/PasswordDigest.h"
#include "engine/edi/EdiRowSink.h"

#include <QDate>
#include <QIODevice>

#include <cstring>

namespace {

// Delphi's Copy: 1-based, a start below 1 read as 1, clipped to the line.
QStringView ediCopy(QStringView line, int position, int length)
{
    if (length <= 0)
        return {};
    const qsizetype from = std::max(position, 1) - 1;
    if (from >= line.size())
        return {};
    return line.sliced(from, std::min<qsizetype>(length, line.size() - from));
}

bool ediIsBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

// Two or four ASCII digits as their number; -1 for anything else.
int ediDigits(QStringView text, qsizetype size)
{
    if (text.size() != size)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The text a number field shows once stored: the shortest pt_BR form, as
// the stored value's text reads back ("12,5", "123").
QString storedNumberText(const Decimal &value)
{
    QString text = value.toBrazilian(-1, false);
    if (text.contains(QLatin1Char(','))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

// Whether a layout's TIPO is the one letter `kind`, asked per field of every
// line without a call of the general string comparison.
bool ediTipoIs(const QString &tipo, char16_t kind)
{
    return tipo.size() == 1 && tipo.front() == QChar(kind);
}

struct EdiNumberRead
{
    bool assigns = false;
    Decimal value;
};

// "N": "." read as the decimal comma, a leading "0" before a bare ",", the
// text divided by 10^DECIMAIS exactly. Throws UserError for a text that is
// no number.
EdiNumberRead readEdiNumber(QStringView text, int decimais)
{
    // Most numbers hold neither a point nor a leading comma: read as they
    // stand, without a copy.
    QString edited;
    if (text.contains(QLatin1Char('.')) || text.startsWith(QLatin1Char(','))) {
        edited = text.toString();
        edited.replace(QLatin1Char('.'), QLatin1Char(','));
        if (edited.startsWith(QLatin1Char(',')))
            edited.prepend(QLatin1Char('0'));
        text = edited;
    }
    if (decimais < 0 || decimais > 4)
        return {};
    const std::optional<Decimal> read = Decimal::parseBrazilian(text);
    if (!read)
        throw UserError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return {true, Decimal::fromMantissa(read->mantissa(), read->scale() + decimais)};
}

} // namespace

EdiFileReader::EdiFileReader(const EdiImportLayout &layout, Kind kind) : mLayout(layout), mKind(kind) {}

const EdiImportRecordType *EdiFileReader::recordTypeOf(const QString &line)
{
    const EdiTypePosition *p = mLayout.typePositions;
    if (mLayout.recordTypes.isEmpty())
        return nullptr;
    if (!mCurrentType)
        mCurrentType = &mLayout.recordTypes.first();

    QStringView first;
    if (p[0].posicao > 0 && p[0].tamanho > 0)
        first = ediCopy(line, p[0].posicao, p[0].tamanho);
    // The code is the first segment as it stands unless the pairs after it
    // add to it.
    QString composed;
    if (mKind == Kind::Window && p[1].posicao > 0 && p[1].tamanho > 0) {
        if (first == QLatin1String("1") || first == QLatin1String("2") || first == QLatin1String("4")) {
            composed = first.toString();
            composed += ediCopy(line, p[1].posicao, p[1].tamanho);
        } else if (first == QLatin1String("3")) {
            // Positions 3 and 4 are taken as they stand, set or not.
            const QStringView c3 = ediCopy(line, p[2].posicao, p[2].tamanho);
            const QStringView c4 = ediCopy(line, p[3].posicao, p[3].tamanho);
            composed = first.toString();
            composed += c3;
            if (c3 == QLatin1String("Y") || c3 == QLatin1String("W") || c3 == QLatin1String("J"))
                composed += c4;
            else if (c3 == QLatin1String("I") && c4 == QLatin1String("11"))
                composed += c4;
        }
    }
    const QStringView type = composed.isNull() ? first : QStringView(composed);
    if (type.isEmpty())
        return mCurrentType;
    const EdiImportRecordType *found = mLayout.recordType(type);
    // A code one character longer than its layout says: the character right
    // after the first segment completes it.
    if (!found && mKind == Kind::Window) {
        QString longer = type.toString();
        longer += ediCopy(line, p[0].posicao + p[0].tamanho, 1);
        found = mLayout.recordType(longer);
    }
    if (found)
        mCurrentType = found;
    return found;
}

void EdiFileReader::restart()
{
    mKey.clear();
    mSequence = 0;
    mOrder = 0;
    mGroup.clear();
    mCurrentType = nullptr;
    mCancelled = false;
}

void EdiFileReader::read(const QByteArray &bytes, EdiRowSink &sink, const std::function<bool()> &cancelled)
{
    restart();
    readLines(bytes, sink, cancelled);
}

bool EdiFileReader::read(QIODevice &device, EdiRowSink &sink, const std::function<bool()> &cancelled)
{
    restart();
    // Read a piece at a time into one buffer: a file read whole costs the
    // memory of all of it, and fresh memory costs a page fault per page
    // written and again when first read, more than the reading itself.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    QByteArray buffer;
    qsizetype kept = 0;  // the start of a line whose end is not read yet
    for (;;) {
        buffer.resize(kept + kPiece);
        const qint64 got = device.read(buffer.data() + kept, kPiece);
        if (got < 0)
            return false;
        const qsizetype filled = kept + qsizetype(got);
        const bool last = got == 0;
        const qsizetype complete = last ? filled : QByteArrayView(buffer.constData(), filled).lastIndexOf('\n') + 1;
        readLines(QByteArrayView(buffer.constData(), complete), sink, cancelled);
        if (last || mCancelled)
            return true;
        kept = filled - complete;
        std::memmove(buffer.data(), buffer.constData() + complete, size_t(kept));
    }
}

void EdiFileReader::readLines(QByteArrayView bytes, EdiRowSink &sink, const std::function<bool()> &cancelled)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        const QString line = fromWindows1252(bytes.sliced(start, stop - start));
        start = end + 1;
        if (cancelled && cancelled()) {
            mCancelled = true;
            return;
        }
        if (ediIsBlank(line))
            continue;
        if (mLineObserver)
            mLineObserver(mKey, line);
        const EdiImportRecordType *type = recordTypeOf(line);
        if (!type)
            continue;
        readLine(line, *type, sink, cancelled);
        if (mCancelled)
            return;
    }
}

void EdiFileReader::readLine(const QString &line, const EdiImportRecordType &type, EdiRowSink &sink,
                             const std::function<bool()> &cancelled)
{
    sink.beginRow(type);
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    const bool fixed = mLayout.tipo == int(EdiFileKind::FixedColumns);
    QStringList pieces;
    if (delimited)
        pieces = line.split(mLayout.terminador.isEmpty() ? QString(QChar(0)) : mLayout.terminador.left(1));
    qsizetype piece = 0;
    try {
        for (const EdiImportField &field : type.fields) {
            if (cancelled && cancelled()) {
                mCancelled = true;
                sink.cancelRow();
                return;
            }
            if (!fixed && !delimited)
                continue;
            if (!sink.hasField(field)) {
                if (mKind == Kind::Window)
                    throw UserError(QStringLiteral("Campos %1 do EDI Não Encontrado na Tabela ou Formulário Destino")
                                        .arg(field.campo));
                mLog.append(QStringLiteral("Campo %1 do EDI Não Encontrado na Tabela %2").arg(field.campo, type.tabelaDestino));
                // The piece still belongs to this field: the next one reads its own.
                ++piece;
                continue;
            }
            if (fixed) {
                if (sink.holdsValue(field))
                    continue;
                readField(field, type, line, ediCopy(line, field.posicao, field.tamanho), sink);
            } else {
                readField(field, type, line, piece < pieces.size() ? QStringView(pieces[piece]) : QStringView(), sink);
                ++piece;
            }
        }
    } catch (...) {
        sink.cancelRow();
        throw;
    }
    try {
        sink.endRow();
        ++mRowsStored;
    } catch (const UserError &) {
        sink.cancelRow();
        mErrors.append(storeError(mLayout, type));
    }
}

void EdiFileReader::readField(const EdiImportField &field, const EdiImportRecordType &type, const QString &line,
                              QStringView piece, EdiRowSink &sink)
{
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    const QStringView trimmed = piece.trimmed();
    // Only a field with a marker needs the text the markers see: for a
    // number the text with its points read as commas, or in a delimited
    // layout the stored number's text.
    const bool marked = !field.padrao.isEmpty();
    QString markerText = marked ? trimmed.toString() : QString();
    try {
        if (ediTipoIs(field.tipo, u'N')) {
            if (!trimmed.isEmpty()) {
                if (marked)
                    markerText.replace(QLatin1Char('.'), QLatin1Char(','));
                const EdiNumberRead number = readEdiNumber(trimmed, field.decimais);
                if (number.assigns) {
                    sink.assign(field, QVariant::fromValue(number.value));
                    if (delimited && marked)
                        markerText = storedNumberText(number.value);
                }
            }
        } else if (ediTipoIs(field.tipo, u'A')) {
            if (!trimmed.isEmpty())
                sink.assign(field, marked ? markerText : trimmed.toString());
        } else if (ediTipoIs(field.tipo, u'I') && !delimited) {
            // Read by hand: a date parser per field is most of a large
            // file's reading time.
            const QStringView day = ediCopy(piece, 7, 2), month = ediCopy(piece, 5, 2), year = ediCopy(piece, 1, 4);
            const int d = ediDigits(day, 2), m = ediDigits(month, 2), y = ediDigits(year, 4);
            const QDate date = d >= 0 && m >= 0 && y >= 0 ? QDate(y, m, d) : QDate();
            if (!date.isValid())
                throw UserError(QStringLiteral("'%1/%2/%3' is not a valid date").arg(day, month, year));
            sink.assign(field, date);
        }
        if (marked)
            applyMarker(field, markerText, sink);
    } catch (const UserError &) {
        mErrors.append(fieldError(field, type, line));
    }
}

void EdiFileReader::applyMarker(const EdiImportField &field, const QString &markerText, EdiRowSink &sink)
{
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    const QString &marker = field.padrao;
    if (marker == QLatin1String("[CHAVE]")) {
        if (!markerText.isEmpty())
            mKey = markerText;
    } else if (marker == QLatin1String("=CHAVE")) {
        sink.assign(field, mKey);
    } else if (marker == QLatin1String("[SEQUENCIA]")) {
        sink.assign(field, QString::number(++mSequence));
    } else if (marker == QLatin1String("=SEQUENCIA")) {
        sink.assign(field, QString::number(mSequence));
    } else if (delimited && marker == QLatin1String("[ORDEM]")) {
        if (markerText != mGroup) {
            mOrder = 0;
            mGroup = markerText;
        }
    } else if (delimited && marker == QLatin1String("=ORDEM")) {
        sink.assign(field, QString::number(++mOrder));
    }
}

QString EdiFileReader::storeError(const EdiImportLayout &layout, const EdiImportRecordType &type)
{
    return QStringLiteral("Erro ao Gravar o EDI\nEDI:%1-%2\nTipo Registro:%3").arg(layout.edi, layout.descricao, type.tipoRegistro);
}

QString EdiFileReader::fieldError(const EdiImportField &field, const EdiImportRecordType &type, const QString &line) const
{
    return QStringLiteral("Erro no processamento do EDI\nEDI:%1-%2\nTipo Registro:%3\nCampo:%4\nConteudo:%5\n"
                          "Posição:%6 Tamanho:%7")
        .arg(mLayout.edi, mLayout.descricao, type.tipoRegistro, field.campo,
             ediCopy(line, field.posicao, field.tamanho).toString(), QString::number(field.posicao),
             QString::number(field.tamanho));
}
