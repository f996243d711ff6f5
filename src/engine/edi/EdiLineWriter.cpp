#include "engine/edi/EdiLineWriter.h"

#include "common/Decimal.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/db/Cursor.h"
#include "common/install/PasswordDigest.h"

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

void EdiLineWriter::startFile()
{
    mOrder = 0;
    mNumber = QVariant();
    mTypeCounts.clear();
    mLinesInFile = 0;
}

QString EdiLineWriter::line(const EdiExportRecordType &type, const RowSet &rows, qsizetype row)
{
    const bool fixed = mLayout.tipo == int(EdiFileKind::FixedColumns);
    const bool delimited = mLayout.tipo == int(EdiFileKind::Delimited);
    // A fixed line is its blank buffer of kLineColumns columns cut to the
    // highest one filled: it grows in blanks only as far as its fields go.
    QString text;
    int highest = 0;
    bool first = true;
    for (const EdiExportField &field : type.fields) {
        if (!fixed && !delimited)
            break;
        QString value;
        bool read = true;
        try {
            value = fieldText(field, rows, row);
        } catch (const UserError &) {
            mLog.append(fieldError(field, type));
            read = false;
        }
        // The file is Windows-1252: a character it cannot hold goes as "?",
        // as a text file of that code page gets it, and is said.
        if (toWindows1252(value).count('?') != value.count(QLatin1Char('?')))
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

QString EdiLineWriter::fieldText(const EdiExportField &field, const RowSet &rows, qsizetype row)
{
    const QString campo = field.campo.toUpper();
    if (campo == QLatin1String("ORDEM"))
        return DisplayFormat::number(Decimal(++mOrder), field.formatacao);
    if (campo.startsWith(QLatin1String("[TIPO_"))) {
        // "[TIPO_" + a code of up to four characters + "]".
        QString code = campo.mid(6, 5);
        code.chop(code.endsWith(QLatin1Char(']')) ? 1 : 0);
        return DisplayFormat::number(Decimal(mTypeCounts.value(code)), field.formatacao);
    }

    const int column = rows.columnIndex(campo);
    if (column < 0)
        throw UserError(QStringLiteral("no column %1").arg(campo));
    const QVariant value = rows.value(row, column);
    if (campo == QLatin1String("NUMERO") && value != mNumber) {
        mOrder = 0;
        mNumber = value;
    }
    if (campo == QLatin1String("TIPO_REGISTRO"))
        ++mTypeCounts[value.toString().left(5)];

    QString text;
    if (isText(value))
        return padded(value.toString(), field.tamanho);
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
    if (mEndsWithoutBreak && mLinesInFile > 0)
        out += "\r\n";
    out += toWindows1252(line);
    if (!mEndsWithoutBreak)
        out += "\r\n";
    ++mLinesInFile;
    ++mLines;
    return out;
}

QString EdiLineWriter::fieldError(const EdiExportField &field, const EdiExportRecordType &type) const
{
    return QStringLiteral("Erro Lendo o Campo %1 Registro %2").arg(field.campo, type.tipoRegistro);
}
