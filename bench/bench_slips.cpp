// Bank slips and bank files through the program's classes, each beside what
// it is measured against, in the same run:
// - 1,000 slips to a PDF (BankSlipComponent::imprimeBoletos painting with
//   BankSlipPdf) beside the same boxes, texts, lines and bars painted
//   straight on QPdfWriter from texts made before the clock. libzint is not
//   on this machine, so the peer's bars come from the program's own
//   Interleaved 2 of 5 encoder, called per slip inside the peer's clock as
//   the library would be.
// - a remittance of 10,000 titles (BankSlipComponent::gravaArquivoRemessa:
//   the CNAB 240 lines made and written whole) beside the same lines,
//   made before the clock, written with QFile; between them, the lines
//   made by the same layout and written with QFile, and the lines made
//   before written whole through QSaveFile (synced, renamed), to show
//   where the difference goes.
// - a return of 10,000 occurrences with two reasons each read into the
//   demonstration shop's return window and saved (BankSlips::readReturn
//   between the window's edit and its save) beside the same inserts as
//   prepared statements in one transaction through QtSql (the Qt peer) and
//   through sqlite3 or libpq (the limit).
// - auto-matching 10,000 statement lines against 10,000 system lines
//   (BankReconciliationStore::apply with BankReconciliation::autoMatch, the
//   lines read before the clock) beside the same updates through QtSql and
//   the C API in one transaction.
// The file figures touch no database and run once; the database ones run on
// each backend. Inputs are built before the clock, contenders take turns in
// each round, figures are medians.
//
//   bench_slips [--rounds N] [--pg URL] [--pg-only] [--only files|return|match]
//
// With --pg the bench makes a database of its own on that server and drops
// it at the end.

#include "BenchSupport.h"

#include "app/start/DemoContent.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/ServerAddress.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"
#include "engine/form/UnattendedPrompts.h"
#include "engine/records/RecordOperations.h"
#include "engine/records/SavePipeline.h"
#include "engine/slips/BankSlips.h"
#include "engine/slips/Cnab240.h"
#include "engine/ui/BankSlipPdf.h"
#include "modules/BankReconciliationStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlError>
#include <QSaveFile>
#include <QSqlQuery>

#include <memory>

namespace {

// Sizes of the four workloads. returnFile and the checks in benchReturn and benchAutoMatch derive
// their counts from these.
constexpr int kSlips = 1000;
constexpr int kTitles = 10000;
constexpr int kOccurrences = 10000;
constexpr int kLines = 10000;

// One stdout stream shared by report, the bench functions and main, created on first use.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Reads ms in the order of contenders. The ratio divides the first entry by the last, so each
// caller lists the program's path first and the limit last. For example, 130 ms against 100 ms
// prints 1.30x beside the goal.
void report(const QString &label, const QString &what, const std::vector<BenchSupport::Contender> &contenders,
            const std::vector<double> &ms, double goal, const BenchSupport::Baseline &baseline)
{
    out() << label << " | " << what << ": " << BenchSupport::sideBySide(contenders, ms, baseline)
          << QStringLiteral(" | ours/limit %1x, goal %2x").arg(ms.front() / ms.back(), 0, 'f', 2).arg(goal, 0, 'f', 1)
          << Qt::endl;
}

// The account and `count` documents as a final save loads them: Itaú,
// wallet 109, accented payers, numbers of eight digits.
std::unique_ptr<BankSlipComponent> slipsOf(const QString &root, int count)
{
    // The component is given the COBRANCA folder under root as well as root itself.
    auto c = std::make_unique<BankSlipComponent>(QDir(root).filePath(QStringLiteral("COBRANCA")), root);
    c->banco = QStringLiteral("341");
    c->carteira = QStringLiteral("109");
    c->codigoAgencia = QStringLiteral("1234");
    c->numeroContaCorrente = QStringLiteral("56789-0");
    c->codigoCedente = QStringLiteral("123456");
    c->nomeCedente = QStringLiteral("Padaria São João Ltda");
    c->cnpjCedente = QStringLiteral("12.345.678/0001-95");
    c->localPagamento = QStringLiteral("Pagável em qualquer banco até o vencimento");
    c->padroesBoleto.instrucoesCaixa = QStringLiteral("Não receber após 30 dias do vencimento.");
    c->padroesBoleto.demonstrativo = QStringLiteral("Referente às compras do mês.");
    // The remittance target as the program stores it. benchFiles later reads REMESSA.TXT from
    // root's COBRANCA folder for comparison.
    c->arquivoRemessa = {QStringLiteral("C:\\QMZ\\COBRANCA\\"), QStringLiteral("REMESSA.TXT"), QStringLiteral("CNAB240")};
    const QDate issued(2026, 3, 2);
    // Values vary with i. Due dates fall 30 to 89 days after issue, and addresses run 1 to 900.
    // The amount is 10.00 plus 1.37 per title, so i = 2 gives mantissa 1274, or 12.74. The
    // zero-padded nossoNumero gives "00000001" for i = 0.
    for (int i = 0; i < count; ++i) {
        BankSlipDocument d;
        d.numeroControle = QString::number(i + 1);
        d.numeroDocumento = QStringLiteral("NF %1").arg(i + 1);
        d.nomeSacado = QStringLiteral("José Conceição Araújo %1").arg(i);
        d.cpfSacado = QStringLiteral("123.456.789-09");
        d.enderecoSacado = QStringLiteral("Rua das Acácias, %1").arg(i % 900 + 1);
        d.bairroSacado = QStringLiteral("Jardim São Paulo");
        d.cidadeSacado = QStringLiteral("São Paulo");
        d.estadoSacado = QStringLiteral("SP");
        d.cepSacado = QStringLiteral("02045-000");
        d.aceite = QStringLiteral("N");
        d.dataDocumento = issued;
        d.dataProcessamento = issued;
        d.dataVencimento = issued.addDays(30 + i % 60);
        // The mantissa has two decimals: 1000 + 137i cents. returnFile uses the same formula, so
        // the return's amounts match these titles.
        d.valorDocumento = Decimal::fromMantissa(1000 + i * 137LL, 2);
        d.valorJurosDiaAtraso = Decimal::fromMantissa(33, 2);
        d.valorMultaAtraso = Decimal::fromMantissa(200, 2);
        d.tipoDocumentoCobranca = QStringLiteral("DM");
        d.nossoNumero = QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0'));
        c->documentosCobranca << d;
    }
    return c;
}

// What the straight painter draws: every box, text, line and bar of a slip
// page as BankSlipPdf lays it out, its texts made before the clock.
struct StraightBox
{
    // In millimetres from the page's top-left corner. paintStraight scales it to device units.
    QRectF r;
    QString label;
    QString value;
    // When set, the value is drawn right-aligned and in bold.
    bool right = false;
};
// Free text outside the boxes. Its size is in millimetres and becomes a pixel size when painted.
struct StraightText
{
    QRectF r;
    QString value;
    double size = 2.0;
    bool bold = false;
    Qt::Alignment align;
};
// Everything painted for one slip. The barcode holds digits only; the bars are encoded at paint
// time, inside the clock.
struct StraightPage
{
    std::vector<StraightBox> boxes;
    std::vector<StraightText> texts;
    std::vector<QLineF> thick;
    QLineF dashed;
    QString barcode;
};

// Dates in Brazilian order, e.g. 02/03/2026.
QString straightDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Zero becomes empty text, so the box is left blank. Any other amount is rounded to two places and
// formatted the Brazilian way.
QString straightMoney(const Decimal &d)
{
    return d.isZero() ? QString() : d.rounded(2).toBrazilian(2);
}

// Runs before the clock and produces one StraightPage per BankSlipPage. All text is concatenated
// here, so the painter only draws.
std::vector<StraightPage> straightPages(const BankSlipComponent &c, const QList<BankSlipPage> &pages)
{
    constexpr double left = 10, width = 190, rightW = 45;
    constexpr double h = 8;
    // With width 190 and rightW 45, the left column is 145 mm wide. The right column starts at 155
    // mm, and each fifth is 29 mm.
    const double leftW = width - rightW, rightX = left + leftW, w5 = leftW / 5;
    std::vector<StraightPage> list;
    for (const BankSlipPage &page : pages) {
        const BankSlipDocument &d = page.document;
        const QString assignor = c.nomeCedente + QStringLiteral(" - CNPJ: ") + c.cnpjCedente;
        const QString agency = c.codigoAgencia + QStringLiteral(" / ") + c.codigoCedente;
        const QString payer = d.nomeSacado + QStringLiteral("    CPF: ") + d.cpfSacado;
        StraightPage p;
        // Two thick rules at 50 and 72 mm frame the bank code in a 22 mm cell. The given text is
        // right-aligned across the rest of the row.
        const auto head = [&](double y, const QString &right) {
            p.thick.emplace_back(left + 40, y, left + 40, y + 8);
            p.thick.emplace_back(left + 62, y, left + 62, y + 8);
            p.texts.push_back({QRectF(left + 40, y, 22, 8), page.bankCodePrinted, 4.2, true, Qt::AlignCenter});
            p.texts.push_back({QRectF(left + 63, y, width - 63, 8), right, 3.3, true, Qt::AlignRight | Qt::AlignVCenter});
        };
        // Boxes default to 8 mm tall. Labels are UTF-8 literals because several carry accents.
        const auto box = [&](double x, double y, double w, const char *label, const QString &value, bool right = false,
                             double bh = 8) {
            p.boxes.push_back({QRectF(x, y, w, bh), QString::fromUtf8(label), value, right});
        };
        double y = 10;
        head(y, QStringLiteral("Recibo do Sacado"));
        y += 9;
        box(left, y, leftW, "Cedente", assignor);
        box(rightX, y, rightW, "Vencimento", straightDate(d.dataVencimento), true);
        y += h;
        box(left, y, 45, "Agência / Código do Cedente", agency);
        box(left + 45, y, 50, "Nosso Número", page.ourNumberPrinted);
        box(left + 95, y, leftW - 95, "Número do Documento", d.numeroDocumento);
        box(rightX, y, rightW, "(=) Valor do Documento", straightMoney(d.valorDocumento), true);
        y += h;
        box(left, y, width, "Sacado", payer);
        y += h;
        box(left, y, width, "Demonstrativo", c.padroesBoleto.demonstrativo, false, 30);
        y += 30;
        p.texts.push_back({QRectF(left, y + 1, width, 4), QStringLiteral("Autenticação Mecânica"), 2.0, false,
                           Qt::AlignRight | Qt::AlignVCenter});
        // The receipt part ends at 10+9+8+8+8+30 = 73 mm. Adding 12 gives 85, so the cut line is
        // pushed down to 105 mm. The lower part then starts at 111 mm.
        y = std::max(y + 12, 105.0);
        p.dashed = QLineF(left, y, left + width, y);
        y += 6;
        head(y, page.typedLine);
        y += 9;
        box(left, y, leftW, "Local de Pagamento", c.localPagamento);
        box(rightX, y, rightW, "Vencimento", straightDate(d.dataVencimento), true);
        y += h;
        box(left, y, leftW, "Cedente", assignor);
        box(rightX, y, rightW, "Agência / Código do Cedente", agency, true);
        y += h;
        box(left, y, w5, "Data do Documento", straightDate(d.dataDocumento));
        box(left + w5, y, w5, "Nº do Documento", d.numeroDocumento);
        box(left + 2 * w5, y, w5, "Espécie Doc.", d.tipoDocumentoCobranca);
        box(left + 3 * w5, y, w5, "Aceite", d.aceite);
        box(left + 4 * w5, y, w5, "Data do Processamento", straightDate(d.dataProcessamento));
        box(rightX, y, rightW, "Nosso Número", page.ourNumberPrinted, true);
        y += h;
        box(left, y, w5, "Uso do Banco", QString());
        box(left + w5, y, w5, "Carteira", c.carteira);
        box(left + 2 * w5, y, w5, "Espécie", QStringLiteral("R$"));
        box(left + 3 * w5, y, w5, "Quantidade", QString());
        box(left + 4 * w5, y, w5, "Valor", QString());
        box(rightX, y, rightW, "(=) Valor do Documento", straightMoney(d.valorDocumento), true);
        y += h;
        // Three lines: the cashier instructions, then the daily interest and the fine, both in
        // Brazilian format.
        const QString instructions =
            c.padroesBoleto.instrucoesCaixa
            + QStringLiteral("\nApós o vencimento cobrar juros de R$ %1 por dia de atraso.\nApós o vencimento cobrar "
                             "multa de R$ %2.")
                  .arg(d.valorJurosDiaAtraso.rounded(2).toBrazilian(2), d.valorMultaAtraso.rounded(2).toBrazilian(2));
        // The instructions box is 5 × 8 = 40 mm tall. It stands beside the five right-column
        // boxes, which advance y by 8 each, so both columns end at the same y.
        box(left, y, leftW, "Instruções (Texto de Responsabilidade do Cedente)", instructions, false, 5 * h);
        for (const char *label : {"(-) Desconto / Abatimento", "(-) Outras Deduções", "(+) Mora / Multa",
                                  "(+) Outros Acréscimos", "(=) Valor Cobrado"}) {
            box(rightX, y, rightW, label, QString(), true);
            y += h;
        }
        box(left, y, width, "Sacado",
            payer + QLatin1Char('\n') + d.enderecoSacado + QStringLiteral(" - ") + d.bairroSacado + QStringLiteral(" - ")
                + d.cepSacado + QLatin1Char(' ') + d.cidadeSacado + QStringLiteral(" - ") + d.estadoSacado,
            false, 14);
        // The payer box is 14 mm tall, so advancing 15 leaves a 1 mm gap before the footer text.
        y += 15;
        p.barcode = page.barcode;
        p.texts.push_back({QRectF(left + 110, y, width - 110, 5), QStringLiteral("Autenticação Mecânica - Ficha de Compensação"),
                           2.0, false, Qt::AlignRight | Qt::AlignTop});
        list.push_back(std::move(p));
    }
    return list;
}

// At 600 dpi with zero margins, one millimetre is 600 / 25.4 ≈ 23.6 device units. Every coordinate
// is multiplied by that.
void paintStraight(const std::vector<StraightPage> &pages, const QString &path)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(600);
    QPainter painter(&pdf);
    const double mm = 600 / 25.4;
    const auto scaled = [mm](const QRectF &r) { return QRectF(r.x() * mm, r.y() * mm, r.width() * mm, r.height() * mm); };
    // Converts a millimetre size to pixels, never below 1, and sets the font on the painter at
    // each call.
    const auto font = [&](double size, bool bold) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(std::max(1, int(size * mm)));
        f.setBold(bold);
        painter.setFont(f);
    };
    // The writer starts with one page, so a new page is added only before the second and later
    // slips.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        const StraightPage &p = pages[i];
        painter.setPen(QPen(Qt::black, 0.5 * mm));
        for (const QLineF &l : p.thick)
            painter.drawLine(QLineF(l.p1() * mm, l.p2() * mm));
        for (const StraightBox &b : p.boxes) {
            painter.setPen(QPen(Qt::black, 0.2 * mm));
            painter.drawRect(scaled(b.r));
            font(1.8, false);
            painter.drawText(scaled(QRectF(b.r.x() + 0.8, b.r.y() + 0.3, b.r.width() - 1.6, 2.6)),
                             Qt::AlignLeft | Qt::AlignTop, b.label);
            font(2.6, b.right);
            painter.drawText(scaled(QRectF(b.r.x() + 0.8, b.r.y() + 2.8, b.r.width() - 1.6, b.r.height() - 3.0)),
                             (b.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap, b.value);
        }
        for (const StraightText &t : p.texts) {
            font(t.size, t.bold);
            painter.drawText(scaled(t.r), t.align | Qt::TextWordWrap, t.value);
        }
        painter.setPen(QPen(Qt::black, 0.2 * mm, Qt::DashLine));
        painter.drawLine(QLineF(p.dashed.p1() * mm, p.dashed.p2() * mm));
        // The encoder's output per slip, as a library call would give it.
        const QList<QRectF> bars = BankSlipPdf::interleaved2of5(p.barcode);
        // Scales the bars so the last bar's right edge lands 103 mm from their start. They are
        // drawn from x = 10 mm and y = 262 mm, 13 mm tall.
        const double unit = 103 * mm / bars.back().right();
        const double top = 262 * mm;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const QRectF &b : bars)
            painter.drawRect(QRectF(10 * mm + b.left() * unit, top, b.width() * unit, 13 * mm));
        painter.setBrush(Qt::NoBrush);
    }
}

// The PDF and remittance figures. They touch no database, and main runs them once.
void benchFiles(const QString &root, int rounds)
{
    const QString folder = QDir(root).filePath(QStringLiteral("COBRANCA"));
    // The folder must exist before either contender writes into it.
    QDir().mkpath(folder);

    const std::unique_ptr<BankSlipComponent> slips = slipsOf(root, kSlips);
    // pages() is called once here, so the peer's texts are made outside the clock.
    const std::vector<StraightPage> straight = straightPages(*slips, slips->pages());
    const QString oursPdf = QDir(folder).filePath(QStringLiteral("ours.pdf"));
    const QString peerPdf = QDir(folder).filePath(QStringLiteral("peer.pdf"));
    // The program's path comes first and the plain painter last, as report's ratio expects.
    std::vector<BenchSupport::Contender> pdf{
        {QStringLiteral("imprimeBoletos+BankSlipPdf"), {}, [&] { slips->imprimeBoletos(BankSlipPdf::write, oursPdf); }},
        {QStringLiteral("QPdfWriter straight"), {}, [&] { paintStraight(straight, peerPdf); }}};
    report(QStringLiteral("files"), QStringLiteral("%1 slips to PDF").arg(kSlips), pdf,
           BenchSupport::interleaved(pdf, rounds), 1.3,
           BenchSupport::Baseline::notTheCApi(QStringLiteral("the same boxes, texts, lines and bars painted on QPdfWriter")));
    // Sizes of the files left by the last round's writes.
    out() << "  PDF sizes: ours " << QFileInfo(oursPdf).size() / 1024 << " KiB, peer " << QFileInfo(peerPdf).size() / 1024
          << " KiB" << Qt::endl;

    const std::unique_ptr<BankSlipComponent> titles = slipsOf(root, kTitles);
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    // The "made before" lines use the same arguments as gravaArquivoRemessa below. The byte
    // comparison at the end depends on that.
    const QStringList lines = Cnab240::remittance(*titles, now, 1);
    const QString peerFile = QDir(folder).filePath(QStringLiteral("PEER.TXT"));
    // Truncates, then writes each line as Latin-1 followed by CRLF. Failing to open aborts the
    // whole bench.
    const auto writeLines = [&peerFile](const QStringList &made) {
        QFile file(peerFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("peer remittance");
        for (const QString &line : made) {
            file.write(line.toLatin1());
            file.write("\r\n", 2);
        }
    };
    // The middle peer makes the lines with the same layout and writes them
    // with QFile: what ours adds to that is its whole-or-nothing write.
    std::vector<BenchSupport::Contender> remittance{
        {QStringLiteral("gravaArquivoRemessa"), {}, [&] { titles->gravaArquivoRemessa(now, 1); }},
        {QStringLiteral("Cnab240 lines + QFile"), {}, [&] { writeLines(Cnab240::remittance(*titles, now, 1)); }},
        // The whole-or-nothing write alone: a temporary file synced and
        // renamed over the old one.
        {QStringLiteral("QSaveFile, lines made before"), {}, [&] {
             // QSaveFile writes to a temporary file, and commit replaces PEER.TXT. If any step
             // fails, the run aborts.
             QSaveFile file(peerFile);
             const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
             if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                 qFatal("peer remittance");
         }},
        {QStringLiteral("QFile, lines made before"), {}, [&] { writeLines(lines); }}};
    // The order is ours, layout plus QFile, QSaveFile, then the QFile limit. Index 1 below is the
    // layout-plus-QFile peer.
    const std::vector<double> remittanceMs = BenchSupport::interleaved(remittance, rounds);
    report(QStringLiteral("files"), QStringLiteral("remittance of %1 titles (%2 lines)").arg(kTitles).arg(lines.size()),
           remittance, remittanceMs, 1.2,
           BenchSupport::Baseline::notTheCApi(QStringLiteral("the same lines, made before the clock, written with QFile")));
    // Separates the write cost from the line-making cost: both sides here make the lines inside
    // the clock.
    out() << QStringLiteral("  ours / the same lines made and written with QFile: %1x")
                 .arg(remittanceMs[0] / remittanceMs[1], 0, 'f', 2)
          << Qt::endl;
    // Byte equality holds ours to the same fields, order and CRLF line ends as the peers.
    QFile ours(QDir(folder).filePath(QStringLiteral("REMESSA.TXT")));
    QFile peer(peerFile);
    if (!ours.open(QIODevice::ReadOnly) || !peer.open(QIODevice::ReadOnly) || ours.readAll() != peer.readAll())
        qFatal("the remittance and its peer differ");
}

// A CNAB 240 return of `count` occurrences ("03", entry refused) with two
// reasons each.
QByteArray returnFile(int count)
{
    // Each record is 240 characters. Fields are placed at 1-based columns. The file holds a file
    // header (type 0), a batch header (1), a T and a U detail (3) per occurrence, a batch trailer
    // (5) and a file trailer (9).
    QByteArray file;
    const auto line = [&](std::initializer_list<std::pair<int, QByteArray>> fields) {
        // Replacing text.size() bytes with text of the same size keeps the line at 240 characters
        // when the field fits.
        QByteArray l(240, ' ');
        for (const auto &[at, text] : fields)
            l.replace(at - 1, text.size(), text);
        file += l + "\r\n";
    };
    // Right-justified with zeros: number(5, 5) gives "00005".
    const auto number = [](qint64 v, int width) { return QByteArray::number(v).rightJustified(width, '0'); };
    line({{1, "341"}, {4, "0000"}, {8, "0"}, {143, "2"}});
    line({{1, "341"}, {4, "0001"}, {8, "1"}, {34, "123456"}});
    int sequence = 0;
    for (int i = 0; i < count; ++i) {
        // The same amount formula as slipsOf. For i = 0 the title is 10.00, U records paid 10.12
        // and a credit of 7.62, and T records a 2.50 fee.
        const qint64 cents = 1000 + i * 137LL;
        line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, number(++sequence, 5)}, {14, "T"}, {16, "03"}, {18, "01234"},
              {24, "000000056789"}, {36, "0"}, {38, number(i + 1, 8)}, {58, "1"}, {59, "NF " + QByteArray::number(i + 1)},
              {74, "02042026"}, {82, number(cents, 15)}, {106, QByteArray::number(i + 1)}, {199, number(250, 15)},
              {214, "0848"}});
        line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, number(++sequence, 5)}, {14, "U"}, {16, "03"}, {18, number(12, 15)},
              {33, number(0, 15)}, {48, number(0, 15)}, {63, number(0, 15)}, {78, number(cents + 12, 15)},
              {93, number(cents - 238, 15)}, {108, number(0, 15)}, {123, number(0, 15)}, {138, "03042026"},
              {146, "04042026"}});
    }
    // Batch count: the 2 × count detail lines plus the batch header and trailer, so 10,000
    // occurrences give 20,002.
    line({{1, "341"}, {4, "0001"}, {8, "5"}, {18, number(2 * count + 2, 6)}});
    // File count: the batch total plus the file header and trailer, so 20,004 for 10,000
    // occurrences.
    line({{1, "341"}, {4, "9999"}, {8, "9"}, {18, "000001"}, {24, number(2 * count + 4, 6)}});
    return file;
}

// These orders must match the push order in occurrenceValues, since each value is bound by
// position.
const char *const kTextColumns[] = {"AGENCIA", "BANCO", "CARTEIRA", "CODIGO_CEDENTE", "CODIGO_OCORRENCIA",
                                    "CONTA_CORRENTE", "NOSSO_NUMERO", "NUMERO_CONTROLE", "NUMERO_DOCUMENTO", "PAGAMENTO"};
const char *const kMoneyColumns[] = {"VALOR_CREDITO", "VALOR_DESCONTO", "VALOR_JUROS_PAGO", "VALOR_MULTA_PAGA",
                                     "VALOR_OUTROS_ACRESCIMOS", "VALOR_PAGO", "VALOR_TAXA_COBRANCA",
                                     "VALOR_ABATIMENTO", "VALOR_OUTRAS_DESPESAS", "VALOR_IOF"};

// One occurrence's values as the raw sides bind them, in the column order
// of occurrenceInsert(): the return's key first.
std::vector<QByteArray> occurrenceValues(const BankSlipOccurrence &o, const QByteArray &returnKey)
{
    // An invalid date becomes an empty value, which the raw sides bind as NULL.
    const auto date = [](const QDate &d) {
        return d.isValid() ? QDateTime(d, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()
                           : QByteArray();
    };
    // The return's key first, then 10 texts, 2 dates and 10 amounts: 23 values in
    // occurrenceInsert's column order.
    std::vector<QByteArray> v{returnKey};
    for (const QString &text : {o.agencia, o.banco, o.carteira, o.codigoCedente, o.codigoOcorrencia, o.contaCorrente,
                                o.nossoNumero, o.numeroControle, o.numeroDocumento, o.pagamento})
        v.push_back(text.toUtf8());
    v.push_back(date(o.dataCredito));
    v.push_back(date(o.dataOcorrencia));
    for (const Decimal &d : {o.valorCredito, o.valorDesconto, o.valorJurosPago, o.valorMultaPaga, o.valorOutrosAcrescimos,
                             o.valorPago, o.valorTaxaCobranca, o.valorAbatimento, o.valorOutrasDespesas, o.valorIOF})
        v.push_back(d.toString().toLatin1());
    return v;
}

// PostgreSQL gets numbered placeholders $1..$23 and a RETURNING clause for the new key. Otherwise
// every placeholder is "?".
QByteArray occurrenceInsert(bool postgres)
{
    QList<QByteArray> columns{"COBRANCA_BANCARIA_RETORNO"};
    for (const char *c : kTextColumns)
        columns << c;
    columns << "DATA_CREDITO" << "DATA_OCORRENCIA";
    for (const char *c : kMoneyColumns)
        columns << c;
    QList<QByteArray> marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << (postgres ? "$" + QByteArray::number(i + 1) : QByteArray("?"));
    return "INSERT INTO COBRANCAS_BANCARIAS_RETORNOS_OC (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")"
           + (postgres ? " RETURNING COBRANCA_BANCARIA_RETORNO_OCORR" : "");
}

// Six columns. The second is the occurrence's key, which callers bind from the occurrence insert
// just made.
QByteArray reasonInsert(bool postgres)
{
    return postgres ? QByteArray("INSERT INTO COBRANCAS_BANCARIAS_RETORNOS_MO (COBRANCA_BANCARIA_RETORNO, "
                                 "COBRANCA_BANCARIA_RETORNO_OCORR, NUMERO_CONTROLE, NOSSO_NUMERO, "
                                 "MOTIVO_OCORRENCIA_CODIGO, MOTIVO_OCORRENCIA_DESCRICAO) VALUES ($1, $2, $3, $4, $5, $6)")
                    : QByteArray("INSERT INTO COBRANCAS_BANCARIAS_RETORNOS_MO (COBRANCA_BANCARIA_RETORNO, "
                                 "COBRANCA_BANCARIA_RETORNO_OCORR, NUMERO_CONTROLE, NOSSO_NUMERO, "
                                 "MOTIVO_OCORRENCIA_CODIGO, MOTIVO_OCORRENCIA_DESCRICAO) VALUES (?, ?, ?, ?, ?, ?)");
}

// The return's rows through libpq or sqlite3: one transaction, prepared
// inserts, each reason carrying its occurrence's key.
void rawReturn(sqlite3 *lite, PGconn *pg, const std::vector<std::vector<QByteArray>> &occurrences,
               const std::vector<std::vector<std::vector<QByteArray>>> &reasons)
{
    // PostgreSQL path. Empty values become null pointers, which libpq sends as NULL. "oc" returns
    // the new key as a one-row result.
    if (pg) {
        BenchSupport::pgExec(pg, "BEGIN");
        for (size_t i = 0; i < occurrences.size(); ++i) {
            const std::vector<QByteArray> &o = occurrences[i];
            std::vector<const char *> values;
            for (const QByteArray &v : o)
                values.push_back(v.isEmpty() ? nullptr : v.constData());
            PGresult *r = PQexecPrepared(pg, "oc", int(values.size()), values.data(), nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                qFatal("libpq: %s", PQerrorMessage(pg));
            // The key is copied before PQclear frees the result, then bound as the second
            // parameter of each reason.
            const QByteArray key(PQgetvalue(r, 0, 0));
            PQclear(r);
            for (const std::vector<QByteArray> &m : reasons[i]) {
                const char *mv[6] = {m[0].constData(), key.constData(), m[1].constData(), m[2].constData(),
                                     m[3].constData(), m[4].constData()};
                PGresult *rr = PQexecPrepared(pg, "mo", 6, mv, nullptr, nullptr, 0);
                if (PQresultStatus(rr) != PGRES_COMMAND_OK)
                    qFatal("libpq: %s", PQerrorMessage(pg));
                PQclear(rr);
            }
        }
        BenchSupport::pgExec(pg, "COMMIT");
        return;
    }
    // BEGIN IMMEDIATE takes the write lock up front. SQLITE_STATIC needs the bound buffers to
    // outlive each step, and the caller's vectors do.
    BenchSupport::sqliteExec(lite, "BEGIN IMMEDIATE");
    sqlite3_stmt *oc = BenchSupport::sqlitePrepare(lite, occurrenceInsert(false).constData());
    sqlite3_stmt *mo = BenchSupport::sqlitePrepare(lite, reasonInsert(false).constData());
    for (size_t i = 0; i < occurrences.size(); ++i) {
        const std::vector<QByteArray> &o = occurrences[i];
        // Every column is rebound for each row, so values from the previous row never linger after
        // reset.
        for (size_t c = 0; c < o.size(); ++c) {
            if (o[c].isEmpty())
                sqlite3_bind_null(oc, int(c + 1));
            else
                sqlite3_bind_text(oc, int(c + 1), o[c].constData(), int(o[c].size()), SQLITE_STATIC);
        }
        if (sqlite3_step(oc) != SQLITE_DONE)
            qFatal("sqlite3: %s", sqlite3_errmsg(lite));
        sqlite3_reset(oc);
        // The rowid of the occurrence row just inserted serves as its key for the reasons.
        const sqlite3_int64 key = sqlite3_last_insert_rowid(lite);
        for (const std::vector<QByteArray> &m : reasons[i]) {
            sqlite3_bind_text(mo, 1, m[0].constData(), int(m[0].size()), SQLITE_STATIC);
            sqlite3_bind_int64(mo, 2, key);
            // The reason's remaining four values go to parameters 3 to 6.
            for (int c = 1; c < 5; ++c)
                sqlite3_bind_text(mo, c + 2, m[c].constData(), int(m[c].size()), SQLITE_STATIC);
            if (sqlite3_step(mo) != SQLITE_DONE)
                qFatal("sqlite3: %s", sqlite3_errmsg(lite));
            sqlite3_reset(mo);
        }
    }
    sqlite3_finalize(oc);
    sqlite3_finalize(mo);
    BenchSupport::sqliteExec(lite, "COMMIT");
}

void qtReturn(QSqlDatabase &db, bool postgres, const std::vector<std::vector<QByteArray>> &occurrences,
              const std::vector<std::vector<std::vector<QByteArray>>> &reasons)
{
    db.transaction();
    // The "?" form of occurrenceInsert is used on both backends. For PostgreSQL, RETURNING is
    // appended.
    QSqlQuery oc(db);
    // QPSQL gives no key of its own: the insert returns it.
    oc.prepare(QString::fromLatin1(occurrenceInsert(false))
               + (postgres ? QStringLiteral(" RETURNING COBRANCA_BANCARIA_RETORNO_OCORR") : QString()));
    QSqlQuery mo(db);
    mo.prepare(QString::fromLatin1(reasonInsert(false)));
    for (size_t i = 0; i < occurrences.size(); ++i) {
        const std::vector<QByteArray> &o = occurrences[i];
        for (size_t c = 0; c < o.size(); ++c)
            oc.bindValue(int(c), o[c].isEmpty() ? QVariant() : QVariant(QString::fromUtf8(o[c])));
        if (!oc.exec())
            qFatal("QtSql: %s", qPrintable(oc.lastError().text()));
        // On PostgreSQL the key is read from the RETURNING row; elsewhere from lastInsertId. No
        // key aborts the run.
        const QVariant key = postgres ? (oc.next() ? oc.value(0) : QVariant()) : oc.lastInsertId();
        if (!key.isValid())
            qFatal("QtSql: no key");
        for (const std::vector<QByteArray> &m : reasons[i]) {
            mo.bindValue(0, QString::fromUtf8(m[0]));
            mo.bindValue(1, key);
            for (int c = 1; c < 5; ++c)
                mo.bindValue(c + 1, QString::fromUtf8(m[c]));
            if (!mo.exec())
                qFatal("QtSql: %s", qPrintable(mo.lastError().text()));
        }
    }
    db.commit();
}

void logIn(SessionState &session, const QString &root, const QString &server)
{
    // Opens the session as ADMIN, sets up its execution log, and loads user 1's record into
    // session.user.
    BenchSupport::openWindowSession(session, root, server, QStringLiteral("ADMIN"));
    session.configureExecutionLog();
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
}

void benchReturn(const QString &label, const QString &root, const QString &server, int rounds)
{
    const bool postgres = ServerAddress::parse(server).backend() == Backend::Postgres;
    SessionState session;
    logIn(session, root, server);
    Connection &data = *session.dados;
    // Delete, then insert, so user 1 has exactly one rights row for the return window with every
    // right granted, whatever earlier runs left.
    data.execute(QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = 1 AND FORMULARIO = 'RETORNOS_COBRANCA'"));
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                "NAVEGACAO) VALUES (1, 'RETORNOS_COBRANCA', 'S', 'S', 'S', 'S')"));
    const QString folder = QDir(root).filePath(QStringLiteral("COBRANCA"));
    QDir().mkpath(folder);
    // The return file is written once, under root's COBRANCA folder. The master below names it by
    // its stored Windows path.
    const QByteArray bytes = returnFile(kOccurrences);
    {
        QFile file(QDir(folder).filePath(QStringLiteral("RETORNO.RET")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("return file");
    }

    // The return's master, stored once; every round reads the file into it.
    UnattendedPrompts prompts;
    // One window stays open for all rounds. Master rules are installed before the insert, and the
    // master is saved once with bank account 1.
    OpenRequest opening;
    opening.currentObjectCode = QStringLiteral("RETORNOS_COBRANCA");
    std::unique_ptr<FormSession> form = FormSession::open(session, opening, &prompts);
    RecordOperations ops(session, *form, prompts);
    ops.installMasterRules();
    SavePipeline save(ops);
    ops.insert();
    Dataset &master = form->model().masterDataSet();
    master.fieldByName(QStringLiteral("CONTA_BANCARIA")).setValue(1);
    master.fieldByName(QStringLiteral("ARQUIVO")).setValue(QStringLiteral("C:\\QMZ\\COBRANCA\\RETORNO.RET"));
    save.run();
    // After the save, the master's first field is the key. The raw sides store it as each row's
    // COBRANCA_BANCARIA_RETORNO.
    const QByteArray returnKey = master.field(0).asString().toLatin1();
    BankSlips slips(*form, session);

    // The raw sides' values, from the same file read by the same reader.
    QStringList fileLines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    const QList<BankSlipOccurrence> read = Cnab240::readReturn(fileLines);
    std::vector<std::vector<QByteArray>> occurrences;
    std::vector<std::vector<std::vector<QByteArray>>> reasons;
    for (const BankSlipOccurrence &o : read) {
        occurrences.push_back(occurrenceValues(o, returnKey));
        std::vector<std::vector<QByteArray>> own;
        // Per reason: return key, control number, our number, code and description. The raw sides
        // insert the occurrence key as the second bound value.
        for (const BankSlipReason &m : o.motivosOcorrencia)
            own.push_back({returnKey, o.numeroControle.toUtf8(), o.nossoNumero.toUtf8(), m.codigo.toUtf8(),
                           m.descricao.toUtf8()});
        reasons.push_back(std::move(own));
    }

    // Exactly one of lite and pg is opened, by backend. rawReturn branches on pg.
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;
    if (pg) {
        // Registers the "oc" and "mo" statements that rawReturn executes by name.
        BenchSupport::pgPrepare(pg, "oc", occurrenceInsert(true).constData(), 25);
        BenchSupport::pgPrepare(pg, "mo", reasonInsert(true).constData(), 6);
    }
    QSqlDatabase qt = BenchSupport::rawDatabase(server);
    // Runs before every contender's turn. It deletes reasons before occurrences, then refreshes
    // the window's two lists so they start empty.
    const auto empty = [&] {
        data.execute(QStringLiteral("DELETE FROM COBRANCAS_BANCARIAS_RETORNOS_MO"));
        data.execute(QStringLiteral("DELETE FROM COBRANCAS_BANCARIAS_RETORNOS_OC"));
        // The window's lists start empty each round, as a new return's do.
        form->model().dataSet(1).refresh();
        form->model().dataSet(2).refresh();
    };
    std::vector<BenchSupport::Contender> contenders{
        {QStringLiteral("readReturn+save"), empty, [&] {
             // Ours: put the saved master into edit, read the file into its lists, and save
             // through the pipeline.
             ops.edit();
             slips.readReturn();
             save.run();
         }},
        {QStringLiteral("QtSql prepared"), empty, [&] { qtReturn(qt, postgres, occurrences, reasons); }},
        {postgres ? QStringLiteral("libpq prepared") : QStringLiteral("sqlite3 prepared"), empty,
         [&] { rawReturn(lite, pg, occurrences, reasons); }}};
    const auto logged = [&data] {
        return data.selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS")).toLongLong();
    };
    const qint64 loggedBefore = logged();
    report(label, QStringLiteral("return of %1 occurrences, 2 reasons each").arg(kOccurrences), contenders,
           BenchSupport::interleaved(contenders, rounds), 1.5,
           BenchSupport::Baseline::otherStatements(QStringLiteral("the same inserts as prepared statements, without the change log")));
    // What ours writes beyond the same inserts: the window's change log.
    out() << QStringLiteral("  ours also wrote %1 change-log rows (LOG_DADOS) a round")
                 .arg((logged() - loggedBefore) / rounds)
          << Qt::endl;
    // Rows left by the last contender to run must be two reasons per occurrence, or the bench
    // aborts.
    const qint64 stored = data.selectValue(QStringLiteral("SELECT COUNT(*) FROM COBRANCAS_BANCARIAS_RETORNOS_MO")).toLongLong();
    if (stored != 2 * kOccurrences)
        qFatal("the last round stored %lld reasons", stored);
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

void benchAutoMatch(const QString &label, const QString &root, const QString &server, int rounds)
{
    const bool postgres = ServerAddress::parse(server).backend() == Backend::Postgres;
    SessionState session;
    logIn(session, root, server);
    Connection &data = *session.dados;
    // Movement 2: statement lines in document order, the system's in the
    // reverse order, every one with a match; keys above the demonstration's
    // own lines.
    data.execute(QStringLiteral("INSERT INTO MOVIMENTOS_BANCARIOS (MOVIMENTO_BANCARIO, CONTA_BANCARIA, DESCRICAO) "
                                "VALUES (2, 1, 'Extrato grande')"));
    // The 20,000 setup inserts run in one transaction, outside any clock.
    data.begin();
    for (int i = 0; i < kLines; ++i) {
        // Every third line is a debit. For example, i = 3 gives mantissa 1111, a debit of 11.11.
        // Dates cycle over 28 days, and documents are 100000 + i.
        const bool debit = i % 3 == 0;
        const Decimal amount = Decimal::fromMantissa(1000 + i * 37LL, 2);
        const SqlParams values{{QStringLiteral("K"), 1001 + i},
                               {QStringLiteral("DOC"), QString::number(100000 + i)},
                               {QStringLiteral("DATA"), QDate(2026, 3, 1).addDays(i % 28)},
                               {QStringLiteral("DEB"), QVariant::fromValue(debit ? amount : Decimal())},
                               {QStringLiteral("CRED"), QVariant::fromValue(debit ? Decimal() : amount)}};
        data.execute(QStringLiteral("INSERT INTO MOVIMENTOS_BANCARIOS_BANCO (MOVIMENTO_BANCARIO_BANCO, MOVIMENTO_BANCARIO, "
                                    "DATA, HISTORICO, DOCUMENTO, DEBITO, CREDITO, SELECAO) VALUES (:K, 2, :DATA, "
                                    "'Extrato', :DOC, :DEB, :CRED, 'N')"),
                     values);
    }
    // System keys run opposite: i = 9999 gets key 1001. The match cannot pair lines by key order.
    for (int i = kLines - 1; i >= 0; --i) {
        const bool debit = i % 3 == 0;
        const Decimal amount = Decimal::fromMantissa(1000 + i * 37LL, 2);
        data.execute(QStringLiteral("INSERT INTO MOVIMENTOS_BANCARIOS_SISTEMA (MOVIMENTO_BANCARIO_SISTEMA, "
                                    "MOVIMENTO_BANCARIO, DATA, HISTORICO, DOCUMENTO, DEBITO, CREDITO, SELECAO) VALUES "
                                    "(:K, 2, :DATA, 'Sistema', :DOC, :DEB, :CRED, 'N')"),
                     {{QStringLiteral("K"), 1001 + (kLines - 1 - i)},
                      {QStringLiteral("DOC"), QString::number(100000 + i)},
                      {QStringLiteral("DATA"), QDate(2026, 3, 1).addDays(i % 28)},
                      {QStringLiteral("DEB"), QVariant::fromValue(debit ? amount : Decimal())},
                      {QStringLiteral("CRED"), QVariant::fromValue(debit ? Decimal() : amount)}});
    }
    data.commit();

    BankReconciliationStore store(data);
    BankReconciliation lines;
    // Unticks both sides of movement 2, so every contender starts from the same state.
    const auto reset = [&] {
        data.execute(QStringLiteral("UPDATE MOVIMENTOS_BANCARIOS_BANCO SET SELECAO = 'N' WHERE MOVIMENTO_BANCARIO = 2"));
        data.execute(QStringLiteral("UPDATE MOVIMENTOS_BANCARIOS_SISTEMA SET SELECAO = 'N' WHERE MOVIMENTO_BANCARIO = 2"));
    };
    // The updates the match makes, worked out before the clock: each
    // statement line's key, each system line's key, date and document.
    BankReconciliation matched = store.read(2);
    const BankReconciliation::Outcome outcome = matched.autoMatch();
    if (outcome.statementChanged.size() != kLines || outcome.systemChanged.size() != kLines)
        qFatal("the match paired %lld lines", qint64(outcome.statementChanged.size()));
    struct SystemUpdate
    {
        QByteArray key, date, document;
    };
    std::vector<QByteArray> statementKeys;
    std::vector<SystemUpdate> systemUpdates;
    for (int row : outcome.statementChanged)
        statementKeys.push_back(matched.statementLines().at(row).key.toString().toLatin1());
    for (int row : outcome.systemChanged) {
        const BankReconciliation::Line &l = matched.systemLines().at(row);
        systemUpdates.push_back({l.key.toString().toLatin1(),
                                 QDateTime(l.date, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1(),
                                 l.document.toLatin1()});
    }
    // The guards on SELECAO and the cancellation columns let each update hit exactly one untouched
    // row. The raw sides check that.
    const char *statementSql = "UPDATE MOVIMENTOS_BANCARIOS_BANCO SET SELECAO = 'S', ANULACAO = NULL, "
                               "CHAVE_ANULACAO = NULL WHERE MOVIMENTO_BANCARIO_BANCO = %1 AND SELECAO = 'N' "
                               "AND ANULACAO IS NULL AND CHAVE_ANULACAO IS NULL";
    // %4 repeats the document as a guard. PostgreSQL and sqlite3 reuse parameter 2 there; QtSql
    // binds the document twice.
    const char *systemSql = "UPDATE MOVIMENTOS_BANCARIOS_SISTEMA SET SELECAO = 'S', DATA = %1, DOCUMENTO = %2 "
                            "WHERE MOVIMENTO_BANCARIO_SISTEMA = %3 AND SELECAO = 'N' AND DOCUMENTO = %4";
    sqlite3 *lite = postgres ? nullptr : BenchSupport::rawSqlite(server);
    PGconn *pg = postgres ? BenchSupport::rawPg(server) : nullptr;
    if (pg) {
        BenchSupport::pgPrepare(pg, "b", QString::fromLatin1(statementSql).arg(QStringLiteral("$1")).toLatin1().constData(), 1);
        BenchSupport::pgPrepare(pg, "s",
                                QString::fromLatin1(systemSql)
                                    .arg(QStringLiteral("$1"), QStringLiteral("$2"), QStringLiteral("$3"), QStringLiteral("$2"))
                                    .toLatin1()
                                    .constData(),
                                3);
    }
    QSqlDatabase qt = BenchSupport::rawDatabase(server);
    // Runs after each contender's timed work: all 10,000 system lines of movement 2 must be
    // ticked.
    const auto check = [&] {
        const qint64 ticked = data.selectValue(QStringLiteral("SELECT COUNT(*) FROM MOVIMENTOS_BANCARIOS_SISTEMA "
                                                              "WHERE MOVIMENTO_BANCARIO = 2 AND SELECAO = 'S'"))
                                  .toLongLong();
        if (ticked != kLines)
            qFatal("%lld system lines ticked", ticked);
    };
    std::vector<BenchSupport::Contender> contenders{
        {QStringLiteral("store.apply(autoMatch)"), [&] {
             reset();
             lines = store.read(2);
         },
         [&] { store.apply(lines, [](BankReconciliation &r) { return r.autoMatch(); }); }},
        {QStringLiteral("QtSql prepared"), reset, [&] {
             qt.transaction();
             QSqlQuery b(qt);
             b.prepare(QString::fromLatin1(statementSql).arg(QLatin1Char('?')));
             QSqlQuery s(qt);
             s.prepare(QString::fromLatin1(systemSql).arg(QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"),
                                                          QStringLiteral("?")));
             for (const QByteArray &k : statementKeys) {
                 b.bindValue(0, QString::fromLatin1(k));
                 if (!b.exec())
                     qFatal("QtSql: %s", qPrintable(b.lastError().text()));
             }
             for (const SystemUpdate &u : systemUpdates) {
                 s.bindValue(0, QString::fromLatin1(u.date));
                 s.bindValue(1, QString::fromLatin1(u.document));
                 s.bindValue(2, QString::fromLatin1(u.key));
                 s.bindValue(3, QString::fromLatin1(u.document));
                 if (!s.exec())
                     qFatal("QtSql: %s", qPrintable(s.lastError().text()));
             }
             qt.commit();
         }},
        {postgres ? QStringLiteral("libpq prepared") : QStringLiteral("sqlite3 prepared"), reset, [&] {
             if (pg) {
                 BenchSupport::pgExec(pg, "BEGIN");
                 for (const QByteArray &k : statementKeys) {
                     const char *v[1] = {k.constData()};
                     PGresult *r = PQexecPrepared(pg, "b", 1, v, nullptr, nullptr, 0);
                     // PQcmdTuples must be "1", so an update that matches no row aborts the run.
                     if (PQresultStatus(r) != PGRES_COMMAND_OK || QByteArray(PQcmdTuples(r)) != "1")
                         qFatal("libpq: %s", PQerrorMessage(pg));
                     PQclear(r);
                 }
                 for (const SystemUpdate &u : systemUpdates) {
                     const char *v[3] = {u.date.constData(), u.document.constData(), u.key.constData()};
                     PGresult *r = PQexecPrepared(pg, "s", 3, v, nullptr, nullptr, 0);
                     if (PQresultStatus(r) != PGRES_COMMAND_OK || QByteArray(PQcmdTuples(r)) != "1")
                         qFatal("libpq: %s", PQerrorMessage(pg));
                     PQclear(r);
                 }
                 BenchSupport::pgExec(pg, "COMMIT");
                 return;
             }
             BenchSupport::sqliteExec(lite, "BEGIN IMMEDIATE");
             sqlite3_stmt *b = BenchSupport::sqlitePrepare(lite, QString::fromLatin1(statementSql).arg(QLatin1Char('?')).toLatin1().constData());
             sqlite3_stmt *s = BenchSupport::sqlitePrepare(
                 lite, QString::fromLatin1(systemSql).arg(QStringLiteral("?1"), QStringLiteral("?2"), QStringLiteral("?3"),
                                                          QStringLiteral("?2")).toLatin1().constData());
             for (const QByteArray &k : statementKeys) {
                 sqlite3_bind_text(b, 1, k.constData(), int(k.size()), SQLITE_STATIC);
                 // sqlite3_changes must be 1 after each update, which is the same rule as the
                 // PostgreSQL side.
                 if (sqlite3_step(b) != SQLITE_DONE || sqlite3_changes(lite) != 1)
                     qFatal("sqlite3: %s", sqlite3_errmsg(lite));
                 sqlite3_reset(b);
             }
             for (const SystemUpdate &u : systemUpdates) {
                 sqlite3_bind_text(s, 1, u.date.constData(), int(u.date.size()), SQLITE_STATIC);
                 sqlite3_bind_text(s, 2, u.document.constData(), int(u.document.size()), SQLITE_STATIC);
                 sqlite3_bind_text(s, 3, u.key.constData(), int(u.key.size()), SQLITE_STATIC);
                 if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(lite) != 1)
                     qFatal("sqlite3: %s", sqlite3_errmsg(lite));
                 sqlite3_reset(s);
             }
             sqlite3_finalize(b);
             sqlite3_finalize(s);
             BenchSupport::sqliteExec(lite, "COMMIT");
         }}};
    // Its own loop, so check runs after each contender, outside timeMs. Figures are still the
    // median per contender.
    std::vector<double> ms;
    {
        std::vector<std::vector<double>> times(contenders.size());
        for (int r = 0; r < rounds; ++r) {
            for (size_t i = 0; i < contenders.size(); ++i) {
                contenders[i].prepare();
                times[i].push_back(BenchSupport::timeMs(contenders[i].work));
                check();
            }
        }
        for (const auto &t : times)
            ms.push_back(BenchSupport::median(t));
    }
    report(label, QStringLiteral("auto-match %1 statement lines against %1 system lines").arg(kLines), contenders, ms,
           1.5, BenchSupport::Baseline::sameStatements(QStringLiteral("written out: the same updates in one transaction")));
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // A database of the bench's own on the server named, dropped at the end.
    QString ownDatabase;
    PGconn *admin = nullptr;
    const qsizetype pgAt = args.indexOf(QStringLiteral("--pg"));
    // The database name carries the process id. The --pg argument is rewritten to point at it, and
    // it is dropped with FORCE at the end.
    if (pgAt > 0 && pgAt + 1 < args.size()) {
        const ServerAddress server = ServerAddress::parse(args[pgAt + 1]);
        admin = BenchSupport::rawPg(args[pgAt + 1]);
        ownDatabase = QStringLiteral("bench_slips_%1").arg(QCoreApplication::applicationPid());
        BenchSupport::pgExec(admin, ("CREATE DATABASE " + ownDatabase.toLatin1()).constData());
        args[pgAt + 1] = QStringLiteral("pg://%1@%2:%3/%4").arg(server.user(), server.host()).arg(server.port()).arg(ownDatabase);
    }
    // --only files|return|match: one figure, for a profiler.
    const QString only = BenchSupport::textOption(args, QStringLiteral("--only"));
    // No --only runs every figure.
    const auto wanted = [&only](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    // The callback runs once per backend, but the file figures touch no database, so they run only
    // the first time.
    bool filesDone = false;
    const int code = BenchSupport::onEachBackend(
        args, QStringLiteral("--rounds"), 7, [&](const QString &label, const QString &root, const QString &server, int rounds) {
            out() << label << ": " << rounds << " rounds, medians" << Qt::endl;
            if (!filesDone && wanted("files")) {
                benchFiles(root, rounds);
                filesDone = true;
            }
            // Demonstration content is installed before the return and match figures, which use
            // its account 1 and user 1.
            DemoContent::installInto(root, server);
            if (wanted("return"))
                benchReturn(label, root, server, rounds);
            if (wanted("match"))
                benchAutoMatch(label, root, server, rounds);
        });
    if (admin) {
        // The "raw-pg" connection is removed before the database is dropped.
        QSqlDatabase::removeDatabase(QStringLiteral("raw-pg"));
        BenchSupport::pgExec(admin, ("DROP DATABASE IF EXISTS " + ownDatabase.toLatin1() + " WITH (FORCE)").constData());
        PQfinish(admin);
    }
    return code;
}
