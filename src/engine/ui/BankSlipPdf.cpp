/*
 * Renders bank slips into an A4 PDF, one page per BankSlipPage: a payer's receipt (custom HTML or
 * drawn boxes), a dashed cut line, then the compensation form with typed line, labelled boxes,
 * instructions and an Interleaved 2 of 5 barcode. SlipPainter wraps a QPainter and turns
 * millimetres into device pixels, so all layout is written in mm. write loads the logo and
 * optional receipt HTML once, opens the writer and draws the pages in order. interleaved2of5
 * yields bars in module units that SlipPainter::barcode scales to the requested width.
 */
#include "engine/ui/BankSlipPdf.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

// The compensation form's boxes, left column width and the right one.
constexpr double kSlipLeft = 10.0;
// With kSlipLeft at 10 the form spans 10 to 200 mm of the 210 mm A4 width.
constexpr double kSlipWidth = 190.0;
// Leaves 145 mm for the left column, which slipPage calls leftW.
constexpr double kSlipRightColumn = 45.0;
constexpr double kSlipBoxHeight = 8.0;

QString slipDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString slipMoney(const Decimal &d)
{
    return d.isZero() ? QString() : d.rounded(2).toBrazilian(2);
}

class SlipPainter
{
public:
    // dotsPerMm is device pixels per millimetre; write passes 600/25.4, about 23.62.
    SlipPainter(QPainter &p, double dotsPerMm) : mP(p), mScale(dotsPerMm) {}

    double mm(double v) const { return v * mScale; }
    QRectF rect(double x, double y, double w, double h) const { return QRectF(mm(x), mm(y), mm(w), mm(h)); }

    void font(double heightMm, bool bold = false)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        // Pixel size from the mm height, never below 1; e.g. 2.6 mm × 23.62 gives 61 px.
        f.setPixelSize(std::max(1, int(mm(heightMm))));
        f.setBold(bold);
        mP.setFont(f);
    }

    // A labelled box: the label small at the top, the value below it.
    void box(double x, double y, double w, const QString &label, const QString &value, bool right = false,
             double h = kSlipBoxHeight)
    {
        mP.setPen(QPen(Qt::black, mm(0.2)));
        mP.drawRect(rect(x, y, w, h));
        font(1.8);
        // The label strip sits 0.3 mm down, 2.6 mm high, inset 0.8 mm on both sides.
        mP.drawText(rect(x + 0.8, y + 0.3, w - 1.6, 2.6), Qt::AlignLeft | Qt::AlignTop, label);
        // The same flag makes the value bold and right-aligned.
        font(2.6, right);
        // The value area starts 2.8 mm down and is h − 3.0 high: 5 mm in a default 8 mm box.
        mP.drawText(rect(x + 0.8, y + 2.8, w - 1.6, h - 3.0),
                    (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap, value);
    }

    void text(double x, double y, double w, double h, const QString &value, double size, bool bold = false,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        font(size, bold);
        mP.drawText(rect(x, y, w, h), align | Qt::TextWordWrap, value);
    }

    void logo(const QImage &image, double x, double y, double w, double h)
    {
        // A missing or unreadable logo leaves its slot empty.
        if (image.isNull())
            return;
        // Fits inside w×h mm keeping the aspect ratio, anchored at the top-left corner.
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(mm(w), mm(h)), Qt::KeepAspectRatio);
        mP.drawImage(QRectF(QPointF(mm(x), mm(y)), size), image);
    }

    // The bank's head line: logo or name, bank code, and a text at right.
    void head(double y, const QImage &logo, const QString &bankCode, const QString &right)
    {
        this->logo(logo, kSlipLeft, y, 38, 8);
        mP.setPen(QPen(Qt::black, mm(0.5)));
        // Two thick rules at 40 and 62 mm bracket the 22 mm bank code cell.
        mP.drawLine(QPointF(mm(kSlipLeft + 40), mm(y)), QPointF(mm(kSlipLeft + 40), mm(y + 8)));
        mP.drawLine(QPointF(mm(kSlipLeft + 62), mm(y)), QPointF(mm(kSlipLeft + 62), mm(y + 8)));
        text(kSlipLeft + 40, y, 22, 8, bankCode, 4.2, true, Qt::AlignCenter);
        text(kSlipLeft + 63, y, kSlipWidth - 63, 8, right, 3.3, true, Qt::AlignRight | Qt::AlignVCenter);
    }

    void barcode(const QString &digits, double x, double y, double widthMm, double heightMm)
    {
        // Bars are in units where a narrow element is 1; the rightmost bar edge sets the total
        // span mapped onto widthMm.
        const QList<QRectF> bars = BankSlipPdf::interleaved2of5(digits);
        double units = 0;
        for (const QRectF &b : bars)
            units = std::max(units, b.right());
        // A quiet zone after the last bar, as wide as the start pattern.
        const double unit = mm(widthMm) / units;
        // No pen, so the bars are not widened by an outline; the brush is reset afterwards so
        // later boxes draw unfilled.
        mP.setPen(Qt::NoPen);
        mP.setBrush(Qt::black);
        for (const QRectF &b : bars)
            mP.drawRect(QRectF(mm(x) + b.left() * unit, mm(y), b.width() * unit, mm(heightMm)));
        mP.setBrush(Qt::NoBrush);
    }

private:
    QPainter &mP;
    double mScale;
};

QImage slipImage(const BankSlipComponent &component, const QString &name)
{
    // An empty name yields a null image, which logo() skips.
    if (name.isEmpty())
        return {};
    // If the file from component.confined(name) cannot be loaded, the QImage stays null.
    QImage image(component.confined(name));
    return image;
}

QString slipPayerLine(const BankSlipDocument &d)
{
    // CNPJ takes precedence over CPF; with neither, only the name is printed.
    QString document = !d.cnpjSacado.isEmpty() ? QStringLiteral("CNPJ: ") + d.cnpjSacado
                                               : (!d.cpfSacado.isEmpty() ? QStringLiteral("CPF: ") + d.cpfSacado : QString());
    return d.nomeSacado + (document.isEmpty() ? QString() : QStringLiteral("    ") + document);
}

// Joins street, district and a city part with " - ", skipping empty ones; a CEP, a city and a
// state give "CEP City - UF" as the last part.
QString slipPayerAddress(const BankSlipDocument &d)
{
    QStringList parts;
    for (const QString &p : {d.enderecoSacado, d.bairroSacado})
        if (!p.isEmpty())
            parts << p;
    QString city = d.cepSacado;
    if (!d.cidadeSacado.isEmpty())
        city += (city.isEmpty() ? QString() : QStringLiteral(" ")) + d.cidadeSacado;
    if (!d.estadoSacado.isEmpty())
        city += QStringLiteral(" - ") + d.estadoSacado;
    if (!city.isEmpty())
        parts << city;
    return parts.join(QStringLiteral(" - "));
}

QString slipInstructions(const BankSlipComponent &c, const BankSlipDocument &d)
{
    QStringList lines;
    // The document's cashier instructions replace the component's only when non-empty.
    const QString box = d.padroesBoleto.instrucoesCaixa.isEmpty() ? c.padroesBoleto.instrucoesCaixa
                                                                  : d.padroesBoleto.instrucoesCaixa;
    if (!box.isEmpty())
        lines << box;
    for (const QString &i : {d.instrucaoCobranca1, d.instrucaoCobranca2, d.instrucaoCobranca3})
        if (!i.isEmpty())
            lines << i;
    // Interest, fine and protest lines appear only when the value is set and the document's
    // matching suppress flag is off.
    if (!d.valorJurosDiaAtraso.isZero() && !d.naoGerarMensagemJuros)
        lines << QStringLiteral("Após o vencimento cobrar juros de R$ %1 por dia de atraso.")
                     .arg(d.valorJurosDiaAtraso.rounded(2).toBrazilian(2));
    if (!d.valorMultaAtraso.isZero() && !d.naoGerarMensagemMulta)
        lines << QStringLiteral("Após o vencimento cobrar multa de R$ %1.").arg(d.valorMultaAtraso.rounded(2).toBrazilian(2));
    if (d.diasProtesto > 0 && !d.naoGerarMensagemProtesto)
        lines << QStringLiteral("Protestar após %1 dias do vencimento.").arg(d.diasProtesto);
    // The discount line has no suppress flag; its date falls back to the due date when no valid
    // limit date is set.
    if (!d.valorDesconto.isZero())
        lines << QStringLiteral("Desconto de R$ %1 até %2.")
                     .arg(d.valorDesconto.rounded(2).toBrazilian(2), slipDate(d.dataLimiteDesconto.isValid()
                                                                                  ? d.dataLimiteDesconto
                                                                                  : d.dataVencimento));
    return lines.join(QLatin1Char('\n'));
}

// Draws one page top to bottom, with y as the current offset in mm.
void slipPage(SlipPainter &s, QPainter &p, const BankSlipComponent &c, const BankSlipPage &page, const QImage &logo,
              const QString &receiptHtml)
{
    const BankSlipDocument &d = page.document;
    const QString assignor = c.nomeCedente + (c.cnpjCedente.isEmpty() ? QString() : QStringLiteral(" - CNPJ: ") + c.cnpjCedente);
    const QString agencyCode = c.codigoAgencia + QStringLiteral(" / ")
                               + (c.codigoCedente.isEmpty() ? c.numeroContaCorrente : c.codigoCedente);
    const double leftW = kSlipWidth - kSlipRightColumn;
    const double rightX = kSlipLeft + leftW;

    // --- the payer's receipt ---
    double y = 10;
    // A custom receipt replaces the drawn one and is clipped to 95 mm; the cut line then sits at
    // 105 mm.
    if (!receiptHtml.isEmpty()) {
        QTextDocument html;
        html.setDefaultFont(QFont(QStringLiteral("DejaVu Sans")));
        html.setHtml(receiptHtml);
        html.setTextWidth(s.mm(kSlipWidth));
        // drawContents paints from the origin, so the painter is translated and then restored to
        // keep later coordinates absolute.
        p.save();
        p.translate(s.mm(kSlipLeft), s.mm(y));
        html.drawContents(&p, QRectF(0, 0, s.mm(kSlipWidth), s.mm(95)));
        p.restore();
        y = 105;
    } else {
        s.head(y, logo, page.bankCodePrinted, QStringLiteral("Recibo do Sacado"));
        y += 9;
        s.box(kSlipLeft, y, leftW, QStringLiteral("Cedente"), assignor);
        s.box(rightX, y, kSlipRightColumn, QStringLiteral("Vencimento"), slipDate(d.dataVencimento), true);
        y += kSlipBoxHeight;
        s.box(kSlipLeft, y, 45, QStringLiteral("Agência / Código do Cedente"), agencyCode);
        s.box(kSlipLeft + 45, y, 50, QStringLiteral("Nosso Número"), page.ourNumberPrinted);
        s.box(kSlipLeft + 95, y, leftW - 95, QStringLiteral("Número do Documento"), d.numeroDocumento);
        s.box(rightX, y, kSlipRightColumn, QStringLiteral("(=) Valor do Documento"), slipMoney(d.valorDocumento), true);
        y += kSlipBoxHeight;
        s.box(kSlipLeft, y, kSlipWidth, QStringLiteral("Sacado"), slipPayerLine(d));
        y += kSlipBoxHeight;
        if (!c.padroesBoleto.demonstrativo.isEmpty()) {
            s.box(kSlipLeft, y, kSlipWidth, QStringLiteral("Demonstrativo"), c.padroesBoleto.demonstrativo, false, 30);
            y += 30;
        }
        s.text(kSlipLeft, y + 1, kSlipWidth, 4, QStringLiteral("Autenticação Mecânica"), 2.0, false,
               Qt::AlignRight | Qt::AlignVCenter);
        // The boxes end at 43 mm (73 with Demonstrativo), so the max puts the cut line at 105 mm
        // either way, matching the HTML receipt.
        y = std::max(y + 12, 105.0);
    }
    p.setPen(QPen(Qt::black, s.mm(0.2), Qt::DashLine));
    p.drawLine(QPointF(s.mm(kSlipLeft), s.mm(y)), QPointF(s.mm(kSlipLeft + kSlipWidth), s.mm(y)));
    // The compensation form starts 6 mm below the cut, at 111 mm.
    y += 6;

    // --- the compensation form ---
    s.head(y, logo, page.bankCodePrinted, page.typedLine);
    y += 9;
    s.box(kSlipLeft, y, leftW, QStringLiteral("Local de Pagamento"), c.localPagamento);
    s.box(rightX, y, kSlipRightColumn, QStringLiteral("Vencimento"), slipDate(d.dataVencimento), true);
    y += kSlipBoxHeight;
    s.box(kSlipLeft, y, leftW, QStringLiteral("Cedente"), assignor);
    s.box(rightX, y, kSlipRightColumn, QStringLiteral("Agência / Código do Cedente"), agencyCode, true);
    y += kSlipBoxHeight;
    // Five equal cells of 29 mm each (145 / 5).
    const double w5 = leftW / 5;
    s.box(kSlipLeft, y, w5, QStringLiteral("Data do Documento"), slipDate(d.dataDocumento));
    s.box(kSlipLeft + w5, y, w5, QStringLiteral("Nº do Documento"), d.numeroDocumento);
    s.box(kSlipLeft + 2 * w5, y, w5, QStringLiteral("Espécie Doc."), d.tipoDocumentoCobranca);
    s.box(kSlipLeft + 3 * w5, y, w5, QStringLiteral("Aceite"), d.aceite);
    s.box(kSlipLeft + 4 * w5, y, w5, QStringLiteral("Data do Processamento"), slipDate(d.dataProcessamento));
    s.box(rightX, y, kSlipRightColumn, QStringLiteral("Nosso Número"), page.ourNumberPrinted, true);
    y += kSlipBoxHeight;
    s.box(kSlipLeft, y, w5, QStringLiteral("Uso do Banco"), QString());
    s.box(kSlipLeft + w5, y, w5, QStringLiteral("Carteira"), c.carteira);
    s.box(kSlipLeft + 2 * w5, y, w5, QStringLiteral("Espécie"), QStringLiteral("R$"));
    s.box(kSlipLeft + 3 * w5, y, w5, QStringLiteral("Quantidade"), QString());
    s.box(kSlipLeft + 4 * w5, y, w5, QStringLiteral("Valor"), QString());
    s.box(rightX, y, kSlipRightColumn, QStringLiteral("(=) Valor do Documento"), slipMoney(d.valorDocumento), true);
    y += kSlipBoxHeight;
    // The instructions box is as tall as the five right-hand boxes drawn beside it (40 mm).
    s.box(kSlipLeft, y, leftW, QStringLiteral("Instruções (Texto de Responsabilidade do Cedente)"),
          slipInstructions(c, d), false, 5 * kSlipBoxHeight);
    const char *const rightBoxes[] = {"(-) Desconto / Abatimento", "(-) Outras Deduções", "(+) Mora / Multa",
                                      "(+) Outros Acréscimos", "(=) Valor Cobrado"};
    for (int i = 0; i < 5; ++i) {
        QString value;
        // Only the first right box gets a value: discount plus rebate, blank when their sum is
        // zero.
        if (i == 0 && !(d.valorDesconto + d.valorAbatimento).isZero())
            value = slipMoney(d.valorDesconto + d.valorAbatimento);
        s.box(rightX, y + i * kSlipBoxHeight, kSlipRightColumn, QString::fromUtf8(rightBoxes[i]), value, true);
    }
    y += 5 * kSlipBoxHeight;
    QString payer = slipPayerLine(d) + QLatin1Char('\n') + slipPayerAddress(d);
    if (!d.sacadorAvalista.isEmpty())
        payer += QStringLiteral("\nSacador/Avalista: ") + d.sacadorAvalista;
    s.box(kSlipLeft, y, kSlipWidth, QStringLiteral("Sacado"), payer, false, 14);
    // The barcode starts 1 mm below the 14 mm payer box.
    y += 15;
    s.barcode(page.barcode, kSlipLeft, y, 103, 13);
    s.text(kSlipLeft + 110, y, kSlipWidth - 110, 5, QStringLiteral("Autenticação Mecânica - Ficha de Compensação"), 2.0,
           false, Qt::AlignRight | Qt::AlignTop);
}

} // namespace

namespace BankSlipPdf {

// Bars get width 1 (narrow) or ratio (wide) and height 1; spaces only advance x. Digits go in
// pairs: the first digit's pattern sets five bars, the second's the five spaces between them. The
// start is narrow bar, space, bar, space and the stop is wide bar, narrow space, narrow bar; an
// odd last digit is skipped. With ratio 3 each pair spans 18 units, so 44 digits give 4 + 22×18 +
// 5 = 405 units.
QList<QRectF> interleaved2of5(const QString &digits, double ratio)
{
    static const char *const patterns[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                             "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    QList<QRectF> bars;
    double x = 0;
    const auto bar = [&](bool wide) {
        const double w = wide ? ratio : 1.0;
        bars << QRectF(x, 0, w, 1);
        x += w;
    };
    const auto space = [&](bool wide) { x += wide ? ratio : 1.0; };
    bar(false);
    space(false);
    bar(false);
    space(false);
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        const char *b = patterns[digits[i].digitValue()];
        const char *sp = patterns[digits[i + 1].digitValue()];
        for (int k = 0; k < 5; ++k) {
            bar(b[k] == 'w');
            space(sp[k] == 'w');
        }
    }
    bar(true);
    space(false);
    bar(false);
    return bars;
}

void write(const BankSlipComponent &component, const QList<BankSlipPage> &pages, const QString &path)
{
    const QImage logo = slipImage(component, component.padroesBoleto.padroesBoletoImpresso.arquivoLogotipo);
    QString receiptHtml;
    // The receipt HTML is read as UTF-8; an unreadable file aborts before the PDF is touched.
    if (const QString name = component.padroesBoleto.padroesBoletoImpresso.htmlReciboPersonalizado; !name.isEmpty()) {
        QFile file(component.confined(name));
        if (!file.open(QIODevice::ReadOnly))
            throw UserError(QStringLiteral("Não Foi Possível Ler o Arquivo %1: %2").arg(file.fileName(), file.errorString()));
        receiptHtml = QString::fromUtf8(file.readAll());
    }
    // The folder is created first; the old file is removed so the size check below cannot see
    // stale content.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1").arg(QFileInfo(path).absolutePath()));
    QFile::remove(path);
    {
        // The inner scope destroys the writer before the size check, so its output is finished on
        // disk.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // 600 dpi matches the 600/25.4 dots-per-mm scale given to SlipPainter.
        pdf.setResolution(600);
        pdf.setTitle(QStringLiteral("Boletos"));
        pdf.setCreator(QStringLiteral("TALVENOR"));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1").arg(path));
        SlipPainter s(painter, 600 / 25.4);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // Every page after the first starts a new PDF page.
            if (i > 0)
                pdf.newPage();
            slipPage(s, painter, component, pages[i], logo, receiptHtml);
        }
        painter.end();
    }
    // An empty file after painting counts as a failed write.
    if (QFileInfo(path).size() == 0)
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1").arg(path));
}

} // namespace BankSlipPdf
