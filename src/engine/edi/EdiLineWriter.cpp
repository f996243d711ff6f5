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

// Delphi's Format("%-Ns"): padded with blanks to the width, then cut to it.
QString padded(const QString &text, int width)
{
    if (width <= 0)
        return {};
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// padded() of a text the driver holds as UTF-8: an ASCII one is copied
// straight into the padded text, with no text of its own made first.
QString paddedUtf8(const char *utf8, int size, int width)
{
    if (width <= 0)
        return {};
    if (std::any_of(utf8, utf8 + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return padded(QString::fromUtf8(utf8, size), width);
    QString text(width, QLatin1Char(' '));
    QChar *to = text.data();
    for (int i = 0, n = std::min(size, width); i < n; ++i)
        to[i] = QLatin1Char(utf8[i]);
    return text;
}

// Whether the code page may lack one of the text's characters: only a
// text beyond ASCII needs to be asked.
bool ediBeyondAscii(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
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
    mPlanWidth = 0;
    for (const EdiExportField &field : type.fields) {
        mPlanWidth = std::clamp(field.posicao + field.tamanho - 1, mPlanWidth, int(kLineColumns));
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
    const bool fixed = mLayout.tipo == int(EdiFileKind::FixedColumns);
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    const std::vector<FieldPlan> &plans = planFor(type, cells.columns());
    // A fixed line is its blank buffer of kLineColumns columns cut to the
    // highest one filled: it grows in blanks only as far as its fields go.
    QString text;
    if (fixed)
        text.reserve(mPlanWidth);
    int highest = 0;
    bool first = true;
    for (qsizetype f = 0; f < type.fields.size(); ++f) {
        const EdiExportField &field = type.fields.at(f);
        if (!fixed && !delimited)
            break;
        QString value;
        bool read = true;
        try {
            value = fieldText(field, plans[size_t(f)], cells);
        } catch (const UserError &) {
            mLog.append(fieldError(field, type));
            read = false;
        }
        // The file is Windows-1252: a character it cannot hold goes as "?",
        // as a text file of that code page gets it, and is said.
        if (ediBeyondAscii(value) && toWindows1252(value).count('?') != value.count(QLatin1Char('?')))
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
            if (text.size() < end)
                text.resize(end, QLatin1Char(' '));
            text.replace(field.posicao - 1, value.size(), value);
            highest = std::max(highest, int(field.posicao + value.size() - 1));
        } else {
            if (!first)
                text += mLayout.terminador;
            text += value.left(std::max(field.tamanho, 0)).trimmed();
            highest = int(text.size());
        }
        first = false;
    }
    text.truncate(highest);
    return text;
}

QString EdiLineWriter::fieldText(const EdiExportField &field, const FieldPlan &plan, const EdiResultCells &cells)
{
    if (plan.source == FieldPlan::Order)
        return DisplayFormat::number(Decimal(++mOrder), field.formatacao);
    if (plan.source == FieldPlan::TypeCount)
        return DisplayFormat::number(Decimal(mTypeCounts.value(plan.typeCode)), field.formatacao);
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
                return DisplayFormat::number(Decimal(0), field.formatacao);
            return padded(QString(), field.tamanho);
        case EdiResultCells::Cell::Text:
            return paddedUtf8(cell.utf8, cell.size, field.tamanho);
        case EdiResultCells::Cell::Number: {
            QString text = field.formatacao.isEmpty() ? padded(DisplayFormat::number(cell.number, {}), field.tamanho)
                                                      : DisplayFormat::number(cell.number, field.formatacao);
            if (delimited && cell.floating)
                text.replace(QLatin1Char(','), QLatin1Char('.'));
            return text;
        }
        case EdiResultCells::Cell::DateTime:
            if (field.formatacao.isEmpty())
                return padded(DisplayFormat::wallClock(cell.parts), field.tamanho);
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
    return valueText(field, value);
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

void EdiLineWriter::appendBytes(QByteArray &out, const QString &line)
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
            out += toWindows1252(line);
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
