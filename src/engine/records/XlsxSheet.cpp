/*
 * Reads the first worksheet of an .xlsx file as rows of texts. XlsxArchive opens the zip and
 * returns whole entries. The workbook and its relations name the first sheet's entry. Shared
 * strings and cell styles are parsed up front into lists that cells index by position. The sheet's
 * XML is then streamed row by row, and each cell's text is chosen by its t attribute and, for
 * plain numbers, by whether its style's format shows a date or a time. Every failure throws
 * UserError with the caller's message.
 */
#include "engine/records/XlsxSheet.h"

#include "common/Errors.h"
#include "common/LibZip.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// The workbook's entries, read whole; a failure is the caller's message.
class XlsxArchive
{
public:
    XlsxArchive(const QString &path, const QString &unreadable) : mApi(libZipApi()), mUnreadable(unreadable)
    {
        int code = 0;
        // ZIP_CHECKCONS asks libzip to check the archive's consistency on open; only a null handle
        // is treated as failure, and `code` is not read.
        mZip = mApi.zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!mZip)
            throw UserError(mUnreadable);
    }
    // When the constructor throws, no destructor runs, so mZip here is always an open handle;
    // zip_discard closes it without writing anything back.
    ~XlsxArchive() { mApi.zip_discard(mZip); }
    // Copying is deleted so that two objects never discard the same handle.
    XlsxArchive(const XlsxArchive &) = delete;
    XlsxArchive &operator=(const XlsxArchive &) = delete;

    // Nothing when there is no such entry.
    std::optional<QByteArray> entry(const QString &name) const
    {
        zip_file_t *file = mApi.zip_fopen(mZip, name.toUtf8().constData(), 0);
        if (!file)
            return std::nullopt;
        QByteArray bytes;
        char chunk[64 * 1024];
        zip_int64_t n = 0;
        while ((n = mApi.zip_fread(file, chunk, sizeof chunk)) > 0) {
            // The check comes before the append, so the read stops at the limit with n still
            // positive, which the check after the loop turns into a failure. An entry of exactly
            // kMaxEntryBytes passes: size plus n equals the limit, and the next read returns 0.
            if (bytes.size() + n > XlsxSheet::kMaxEntryBytes)
                break;
            bytes.append(chunk, qsizetype(n));
        }
        const int closed = mApi.zip_fclose(file);
        // A read error, a bad checksum or an entry too large.
        if (n != 0 || closed != 0)
            throw UserError(mUnreadable);
        return bytes;
    }

private:
    const LibZipApi &mApi;
    QString mUnreadable;
    zip_t *mZip = nullptr;
};

// The value of attribute `name` whatever its prefix ("r:id" is "id").
QString xlsxAttribute(const QXmlStreamReader &xml, QStringView name)
{
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        // QXmlStreamAttribute::name() is the local name, so the prefix is ignored.
        if (a.name() == name)
            return a.value().toString();
    }
    return {};
}

// The text of an <si> or <is>: its <t> and its runs' <t>, not the
// phonetic hints (<rPh>).
QString xlsxRichText(QXmlStreamReader &xml)
{
    // The element's own name is kept so that the loop stops at the matching end tag.
    const QString element = xml.name().toString();
    QString text;
    // This is a depth counter, so a <t> anywhere inside <rPh> is skipped.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == element)
                break;
        }
    }
    return text;
}

QStringList xlsxSharedStrings(const QByteArray &bytes)
{
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings << xlsxRichText(xml);
    }
    // After damaged XML the list is empty, so any shared-string cell fails the range check in
    // read() and throws.
    if (xml.hasError())
        strings.clear();
    return strings;
}

// These are bit flags: Date is bit 0 and Time is bit 1, so Both is their union, as built at the
// end of xlsxPartsOfFormat.
enum class XlsxTimeParts { None = 0, Date = 1, Time = 2, Both = 3 };

// What a number format shows of a date: its letters outside quoted text,
// escapes and [colour] or [$-locale] sections ([h], [mm], [ss] are times).
XlsxTimeParts xlsxPartsOfFormat(const QString &code)
{
    bool date = false;
    bool time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        // A quoted literal is skipped to its closing quote; without one, the rest of the code is
        // skipped.
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The character after an escape, a padding mark or a fill mark is skipped.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            // A bracket that repeats one of h, m or s, such as [h] or [mm], is an elapsed time.
            // Any other bracket, such as [Red], is skipped whole.
            if (!inside.isEmpty() && inside.count(inside[0]) == inside.size() &&
                QStringLiteral("hms").contains(inside[0]))
                time = true;
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        }
    }
    return XlsxTimeParts(int(date) | (int(time) << 1));
}

// Per cell style (the s attribute), what its number format shows of a date.
QList<XlsxTimeParts> xlsxStyleParts(const QByteArray &bytes)
{
    // Custom formats are recorded by id. The xf entries of cellXfs are appended in document order,
    // so a cell's s attribute indexes `styles`. The xf entries of cellStyleXfs are ignored because
    // inCellXfs is false there.
    QHash<int, XlsxTimeParts> custom;
    QList<XlsxTimeParts> styles;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(xlsxAttribute(xml, u"numFmtId").toInt(),
                              xlsxPartsOfFormat(xlsxAttribute(xml, u"formatCode")));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xlsxAttribute(xml, u"numFmtId").toInt();
                XlsxTimeParts parts = XlsxTimeParts::None;
                // A custom format wins over the built-in id ranges below, which mark the built-in
                // date, time and combined formats.
                if (custom.contains(id))
                    parts = custom.value(id);
                else if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
                         (id >= 50 && id <= 58))
                    parts = XlsxTimeParts::Date;
                else if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33)
                    parts = XlsxTimeParts::Time;
                else if (id == 22)
                    parts = XlsxTimeParts::Both;
                styles << parts;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    // After damaged XML every cell's style resolves to None, so all numbers come out as numbers.
    if (xml.hasError())
        styles.clear();
    return styles;
}

QString xlsxNumberText(double value)
{
    // With 'f' and FloatingPointShortest, the number is written with the fewest digits that
    // round-trip and no exponent. For example, 1234.5 becomes "1234,5" and 1e20 becomes
    // "100000000000000000000".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString xlsxDateText(double serial, XlsxTimeParts parts, bool base1904)
{
    // Rounding to whole seconds first lets a fraction just below one day carry into the next day.
    // For example, 45000.5 gives 45000 days and 43200 seconds, which is 12:00:00.
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    qint64 days = seconds / 86400;
    seconds -= days * 86400;
    // Day 60 of the 1900 count is a 29 February that never was.
    QDate base = base1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    // Negative serials never reach here, so `seconds` stays within 0 to 86399.
    const QDateTime when(base.addDays(days), QTime(0, 0).addSecs(int(seconds)));
    switch (parts) {
    case XlsxTimeParts::Time:
        return when.time().toString(QStringLiteral("HH:mm:ss"));
    case XlsxTimeParts::Both:
        return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return when.date().toString(QStringLiteral("dd/MM/yyyy"));
    }
}

// "C12" -> 2; -1 without letters.
int xlsxColumnOf(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        // Letters count in base 26 with A as 1, so "AB" is 1*26+2 = 28, which is column 27.
        column = column * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
        // 16384 columns is the sheet's width (XFD); a longer reference yields -1 before the sum
        // can grow further.
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

} // namespace

// Every failure, from the zip open to the last XML token, throws `unreadable`; no partial rows are
// returned.
QList<QStringList> XlsxSheet::read(const QString &path, const QString &unreadable)
{
    const XlsxArchive archive(path, unreadable);
    const std::optional<QByteArray> workbook = archive.entry(QStringLiteral("xl/workbook.xml"));
    const std::optional<QByteArray> relations = archive.entry(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !relations)
        throw UserError(unreadable);

    // The first sheet of the workbook, through its relation.
    QString firstId;
    bool base1904 = false;
    {
        // The first <sheet> element is the first sheet tab. Its r:id is found through
        // xlsxAttribute's prefix-free match.
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString flag = xlsxAttribute(xml, u"date1904");
                base1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet") && firstId.isEmpty()) {
                firstId = xlsxAttribute(xml, u"id");
            }
        }
        if (xml.hasError() || firstId.isEmpty())
            throw UserError(unreadable);
    }
    QString target;
    {
        QXmlStreamReader xml(*relations);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
                xlsxAttribute(xml, u"Id") == firstId)
                target = xlsxAttribute(xml, u"Target");
        }
        if (xml.hasError() || target.isEmpty())
            throw UserError(unreadable);
    }
    // A relation target is relative to xl/ unless it starts at the package root. For example,
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    const std::optional<QByteArray> sheet = archive.entry(target);
    if (!sheet)
        throw UserError(unreadable);
    // A workbook without shared strings or styles is read with empty lists, although a damaged
    // entry still throws from entry().
    const QStringList shared = xlsxSharedStrings(archive.entry(QStringLiteral("xl/sharedStrings.xml")).value_or(QByteArray()));
    const QList<XlsxTimeParts> styles = xlsxStyleParts(archive.entry(QStringLiteral("xl/styles.xml")).value_or(QByteArray()));

    QList<QStringList> rows;
    QStringList row;
    // A cell without an r reference goes right after the previous cell.
    int nextColumn = 0;
    QXmlStreamReader xml(*sheet);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            row.clear();
            nextColumn = 0;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            // A row whose cells are all empty texts, or that has no cells, is left out.
            bool empty = true;
            for (const QString &cell : std::as_const(row))
                empty = empty && cell.isEmpty();
            if (!empty)
                rows << row;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QString reference = xlsxAttribute(xml, u"r");
            const int column = reference.isEmpty() ? nextColumn : xlsxColumnOf(reference);
            if (column < 0)
                throw UserError(unreadable);
            const QString type = xlsxAttribute(xml, u"t");
            const int style = xlsxAttribute(xml, u"s").toInt();
            QString value;
            bool hasValue = false;
            QString inlineText;
            // This loop consumes the cell's children through </c>, skipping formulas (<f>) and
            // anything else, so the outer loop resumes after the cell.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
                    inlineText = xlsxRichText(xml);
                } else if (xml.isStartElement()) {
                    xml.skipCurrentElement();
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            QString text;
            // An inline string takes its text from <is> whatever <v> holds.
            if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (!hasValue) {
            } else if (type == QLatin1String("s")) {
                bool ok = false;
                const int at = value.toInt(&ok);
                if (!ok || at < 0 || at >= shared.size())
                    throw UserError(unreadable);
                text = shared[at];
            } else if (type == QLatin1String("b")) {
                text = value.trimmed() == QLatin1String("1") ? QStringLiteral("Sim") : QStringLiteral("Não");
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (!ok)
                    throw UserError(unreadable);
                // A missing s attribute reads as style 0, and an index beyond the list falls back
                // to None.
                const XlsxTimeParts parts = styles.value(style, XlsxTimeParts::None);
                // Negative numbers are never read as dates.
                text = parts == XlsxTimeParts::None || number < 0 ? xlsxNumberText(number)
                                                                  : xlsxDateText(number, parts, base1904);
            }
            // Empty texts pad the row up to the cell's column. For example, a C cell after an A
            // cell adds one empty text and then its own text. A column already filled is
            // overwritten.
            while (row.size() < column)
                row << QString();
            if (row.size() == column)
                row << text;
            else
                row[column] = text;
            nextColumn = column + 1;
        }
    }
    // A parse error anywhere in the sheet discards the rows already read.
    if (xml.hasError())
        throw UserError(unreadable);
    return rows;
}
