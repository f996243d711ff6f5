// Reads back the cells of a spreadsheet written by an export: the first
// sheet's values by reference ("B2"), strings resolved, and the number
// formats of the styles; through libzip and Qt's XML reader.
#pragma once

#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

struct XlsxCell
{
    QString type; // "s", "inlineStr", "n" (empty in the file)
    QString value;
    // Index into the workbook's cellXfs list; 0 when the cell has no "s" attribute.
    int style = 0;
};

class XlsxReader
{
public:
    // If the archive cannot be opened the constructor returns early, leaving ok() false and no
    // cells.
    explicit XlsxReader(const QString &path)
    {
        int error = 0;
        zip_t *z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
        if (!z)
            return;
        // A missing entry reads as empty, so a workbook without shared strings simply yields no
        // strings.
        const QByteArray strings = entry(z, "xl/sharedStrings.xml");
        QXmlStreamReader s(strings);
        while (!s.atEnd()) {
            // Strings are appended in file order, so a list index equals the shared-string index a
            // cell's "s" value refers to.
            if (s.readNext() == QXmlStreamReader::StartElement && s.name() == QLatin1String("t"))
                mStrings << s.readElementText();
        }
        QXmlStreamReader styles(entry(z, "xl/styles.xml"));
        QHash<int, QString> formats;
        // Tracks the cellXfs section so that xf elements elsewhere, such as cellStyleXfs, are not
        // counted as cell styles.
        bool inCellXfs = false;
        while (!styles.atEnd()) {
            styles.readNext();
            if (styles.isStartElement() && styles.name() == QLatin1String("numFmt"))
                formats.insert(styles.attributes().value(QLatin1String("numFmtId")).toInt(),
                               styles.attributes().value(QLatin1String("formatCode")).toString());
            else if (styles.isStartElement() && styles.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (styles.isEndElement() && styles.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && styles.isStartElement() && styles.name() == QLatin1String("xf"))
                mStyleFormats << formats.value(styles.attributes().value(QLatin1String("numFmtId")).toInt(),
                                               styles.attributes().value(QLatin1String("numFmtId")).toString());
        }
        QXmlStreamReader sheet(entry(z, "xl/worksheets/sheet1.xml"));
        QString ref;
        XlsxCell cell;
        while (!sheet.atEnd()) {
            sheet.readNext();
            // Each c element starts a fresh cell, so attributes from the previous cell never carry
            // over.
            if (sheet.isStartElement() && sheet.name() == QLatin1String("c")) {
                ref = sheet.attributes().value(QLatin1String("r")).toString();
                cell = XlsxCell{sheet.attributes().value(QLatin1String("t")).toString(), {},
                                sheet.attributes().value(QLatin1String("s")).toInt()};
            } else if (sheet.isStartElement() && (sheet.name() == QLatin1String("v") || sheet.name() == QLatin1String("t"))) {
                cell.value = sheet.readElementText();
                if (cell.type == QLatin1String("s"))
                    cell.value = mStrings.value(cell.value.toInt());
                mCells.insert(ref, cell);
            }
        }
        zip_close(z);
        // Set only after all three parts are read.
        mOk = true;
    }

    bool ok() const { return mOk; }
    QString text(const QString &ref) const { return mCells.value(ref).value; }
    double number(const QString &ref) const { return mCells.value(ref).value.toDouble(); }
    bool has(const QString &ref) const { return mCells.contains(ref); }
    bool isText(const QString &ref) const
    {
        const QString t = mCells.value(ref).type;
        return t == QLatin1String("s") || t == QLatin1String("inlineStr") || t == QLatin1String("str");
    }
    // An unknown reference falls back to style 0, the first xf's format.
    QString numberFormat(const QString &ref) const { return mStyleFormats.value(mCells.value(ref).style); }

private:
    // Reads the entry in 64 KiB chunks until zip_fread returns 0 or an error; a missing entry
    // gives an empty array.
    static QByteArray entry(zip_t *z, const char *name)
    {
        zip_file_t *f = zip_fopen(z, name, 0);
        if (!f)
            return {};
        QByteArray out;
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        zip_fclose(f);
        return out;
    }

    bool mOk = false;
    QStringList mStrings;
    QStringList mStyleFormats;
    QHash<QString, XlsxCell> mCells;
};
