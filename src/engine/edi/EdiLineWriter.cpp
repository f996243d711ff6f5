#include "engine/edi/EdiLineWriter.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/db/Cursor.h"
#include "common/install/PasswordDigest.h"
#include "engine/edi/EdiResultCells.h"

#include <algorithm>

namespace {

// A value written with a decimal part: a binary floating value, or a decimal
// read from a column with a scale.
bool isFloating(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return true;
    return value.metaType() == QMetaType::fromType<Decimal>() && value.value<Decimal>().scale() > 0;
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

// Delphi's Format("%-Ns") of the text already in `text`: padded with
// blanks to the width, then cut to it, in place.
void fitTo(QString &text, int width)
{
    if (width <= 0)
        text.resize(0);
    else if (text.size() < width)
        text.resize(width, QLatin1Char(' '));
    else
        text.truncate(width);
}

// fitTo() of a text the driver holds as UTF-8, made in `to`: an ASCII one
// is copied straight in, with no text of its own made first.
void setPaddedUtf8(QString &to, const char *utf8, int size, int width)
{
    if (width <= 0) {
        to.resize(0);
        return;
    }
    if (std::any_of(utf8, utf8 + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        to = QString::fromUtf8(utf8, size);
        fitTo(to, width);
        return;
    }
    const int copied = std::min(size, width);
    to.resize(width);
    QChar *at = to.data();
    for (int i = 0; i < copied; ++i)
        at[i] = QLatin1Char(utf8[i]);
    std::fill(at + copied, at + width, QLatin1Char(' '));
}

// Whether the code page may lack one of the text's characters: only a
// text beyond ASCII needs to be asked.
bool ediBeyondAscii(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

// Delphi's Format("%-Ns"): padded with blanks to the width, then cut to it.
QString padded(const QString &text, int width)
{
    QString out = text;
    fitTo(out, width);
    return out;
}

QString formattedNumber(const QVariant &value, const QString &format)
{
    const std::optional<Decimal> d = value.isNull() ? std::optional<Decimal>(Decimal(0)) : Decimal::fromVariant(value);
    if (!d)
        throw UserError(QStringLiteral("'%1' is not a number").arg(value.toString()));
    return DisplayFormat::number(*d, format);
}

} // namespace

EdiLineWriter::EdiLineWriter(const EdiExportLayout &layout)
    : mLayout(layout), mEndsWithoutBreak(layout.edi.trimmed().toUpper() == QLatin1String("ARQUIVOS_SDESEMPREGO"))
{
}

void EdiLineWriter::restore(const State &state)
{
    mOrder = state.order;
    mNumber = state.number;
    mTypeCounts = state.typeCounts;
    mLinesInFile = state.linesInFile;
    mLines = state.lines;
    mLog = mLog.mid(0, state.logged);
}

void EdiLineWriter::startFile()
{
    mOrder = 0;
    mNumber = QVariant();
    mTypeCounts.clear();
    mLinesInFile = 0;
}

const std::vector<EdiLineWriter::FieldPlan> &EdiLineWriter::planFor(const EdiExportRecordType &type,
                                                                     const QStringList &columns)
{
    // The rows of one query come one after another: their result's column
    // list is the same list each time, compared without reading its names.
    if (mPlanType == &type && mPlanColumns == columns)
        return mPlan;
    mPlanType = &type;
    mPlanColumns = columns;
    mPlan.clear();
    for (const EdiExportField &field : type.fields) {
        FieldPlan plan;
        plan.campo = field.campo.toUpper();
        if (plan.campo == QLatin1String("ORDEM")) {
            plan.source = FieldPlan::Order;
        } else if (plan.campo.startsWith(QLatin1String("[TIPO_"))) {
            // "[TIPO_" + a code of up to four characters + "]".
            plan.source = FieldPlan::TypeCount;
            plan.typeCode = plan.campo.mid(6, 5);
            plan.typeCode.chop(plan.typeCode.endsWith(QLatin1Char(']')) ? 1 : 0);
        } else {
            plan.column = int(columns.indexOf(plan.campo));
            plan.source = plan.column >= 0 ? FieldPlan::Column : FieldPlan::Missing;
            plan.counts = plan.campo == QLatin1String("NUMERO") || plan.campo == QLatin1String("TIPO_REGISTRO");
        }
        mPlan.push_back(std::move(plan));
    }
    return mPlan;
}

QString EdiLineWriter::line(const EdiExportRecordType &type, const RowSet &rows, qsizetype row)
{
    return line(type, EdiResultCells(rows, row));
}

QString EdiLineWriter::line(const EdiExportRecordType &type, const EdiResultCells &cells)
{
    makeLine(type, cells);
    return mLine;
}

void EdiLineWriter::appendLine(QByteArray &out, const EdiExportRecordType &type, const EdiResultCells &cells)
{
    makeLine(type, cells);
    appendBytes(out, mLine);
}

void EdiLineWriter::makeLine(const EdiExportRecordType &type, const EdiResultCells &cells)
{
    const bool fixed = mLayout.tipo == int(EdiFileKind::FixedColumns);
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    const std::vector<FieldPlan> &plans = planFor(type, cells.columns());
    // A fixed line is its blank buffer of kLineColumns columns cut to the
    // highest one filled: it grows in blanks only as far as its fields go.
    mLine.resize(0);
    int highest = 0;
    bool first = true;
    for (qsizetype f = 0; f < type.fields.size(); ++f) {
        const EdiExportField &field = type.fields.at(f);
        if (!fixed && !delimited)
            break;
        bool read = true;
        try {
            fieldText(field, plans[size_t(f)], cells);
        } catch (const UserError &) {
            mLog.append(fieldError(field, type));
            mField.resize(0);
            read = false;
        }
        const QStringView value(mField);
        // The file is Windows-1252: a character it cannot hold goes as "?",
        // as a text file of that code page gets it, and is said.
        if (ediBeyondAscii(value) && toWindows1252(mField).count('?') != value.count(QLatin1Char('?')))
            mLog.append(QStringLiteral("Caractere Inválido Gravado como \"?\" no Campo %1 Registro %2")
                            .arg(field.campo, type.tipoRegistro));
        if (fixed) {
            if (!read)
                continue;
            if (field.posicao < 1 || field.posicao + value.size() - 1 > kLineColumns) {
                mLog.append(fieldError(field, type));
                continue;
            }
            const qsizetype end = field.posicao - 1 + value.size();
            if (mLine.size() < end)
                mLine.resize(end, QLatin1Char(' '));
            std::copy(value.begin(), value.end(), mLine.data() + field.posicao - 1);
            highest = std::max(highest, int(end));
        } else {
            if (!first)
                mLine += mLayout.terminador;
            mLine += value.left(std::max(field.tamanho, 0)).trimmed();
            highest = int(mLine.size());
        }
        first = false;
    }
    mLine.truncate(highest);
}

void EdiLineWriter::fieldText(const EdiExportField &field, const FieldPlan &plan, const EdiResultCells &cells)
{
    mField.resize(0);
    if (plan.source == FieldPlan::Order) {
        DisplayFormat::appendNumber(mField, Decimal(++mOrder), field.formatacao);
        return;
    }
    if (plan.source == FieldPlan::TypeCount) {
        DisplayFormat::appendNumber(mField, Decimal(mTypeCounts.value(plan.typeCode)), field.formatacao);
        return;
    }
    if (plan.source == FieldPlan::Missing)
        throw UserError(QStringLiteral("no column %1").arg(plan.campo));
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    // Most cells are formatted from the driver's own form: a QVariant of
    // every cell cost more than the rest of the line. Each case gives what
    // valueText() gives of value().
    EdiResultCells::Cell cell;
    if (!plan.counts && cells.cell(plan.column, &cell)) {
        switch (cell.kind) {
        case EdiResultCells::Cell::Null:
            if (!field.formatacao.isEmpty())
                DisplayFormat::appendNumber(mField, Decimal(0), field.formatacao);
            else
                fitTo(mField, field.tamanho);
            return;
        case EdiResultCells::Cell::Text:
            setPaddedUtf8(mField, cell.utf8, cell.size, field.tamanho);
            return;
        case EdiResultCells::Cell::Number:
            DisplayFormat::appendNumber(mField, cell.number, field.formatacao);
            if (field.formatacao.isEmpty())
                fitTo(mField, field.tamanho);
            if (delimited && cell.floating)
                mField.replace(QLatin1Char(','), QLatin1Char('.'));
            return;
        case EdiResultCells::Cell::DateTime:
            if (field.formatacao.isEmpty()) {
                DisplayFormat::appendWallClock(mField, cell.parts);
                fitTo(mField, field.tamanho);
                return;
            }
            break;
        }
    }
    const QVariant value = cells.value(plan.column);
    if (plan.campo == QLatin1String("NUMERO") && value != mNumber) {
        mOrder = 0;
        mNumber = value;
    }
    if (plan.campo == QLatin1String("TIPO_REGISTRO"))
        ++mTypeCounts[value.toString().left(5)];
    mField = valueText(field, value);
}

QString EdiLineWriter::valueText(const EdiExportField &field, const QVariant &value) const
{
    if (isText(value))
        return padded(value.toString(), field.tamanho);
    QString text;
    if (!field.formatacao.isEmpty())
        text = formattedNumber(value, field.formatacao);
    else
        text = padded(DisplayFormat::value(value, {}), field.tamanho);
    if (mLayout.tipo == int(EdiFileKind::Delimited) && isFloating(value))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

QByteArray EdiLineWriter::bytes(const QString &line)
{
    QByteArray out;
    appendBytes(out, line);
    return out;
}

void EdiLineWriter::appendBytes(QByteArray &out, QStringView line)
{
    if (mEndsWithoutBreak && mLinesInFile > 0)
        out += "\r\n";
    // An ASCII line is its own bytes; any other goes through the code page.
    const qsizetype at = out.size();
    out.resize(at + line.size());
    char *to = out.data() + at;
    for (const QChar c : line) {
        if (c.unicode() >= 0x80) {
            out.truncate(at);
            out += toWindows1252(line.toString());
            break;
        }
        *to++ = char(c.unicode());
    }
    if (!mEndsWithoutBreak)
        out += "\r\n";
    ++mLinesInFile;
    ++mLines;
}

QString EdiLineWriter::fieldError(const EdiExportField &field, const EdiExportRecordType &type) const
{
    return QStringLiteral("Erro Lendo o Campo %1 Registro %2").arg(field.campo, type.tipoRegistro);
}
