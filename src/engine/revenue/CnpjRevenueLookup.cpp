/*
 * Holds the text matching and encoding for the revenue service's CNPJ page. The request page is
 * searched for its viewstate and anti-robot image, the query is built as a Latin-1 form body, and
 * the answer is scanned for error texts and for the registration's items. Every page search goes
 * through revenueBetween(); item() moves the point where that search starts by a labelled tag and
 * a number of line breaks.
 */
#include "engine/revenue/CnpjRevenueLookup.h"

#include <QDate>

namespace {

// Looks for `from` at or after `start`, then for `to` only after the end of `from`. With markers
// "<b>" and "</b>", "x<b>AB</b>" gives "AB"; a missing marker gives an empty string.
QString revenueBetween(const QString &text, const QString &from, const QString &to, qsizetype start = 0)
{
    const qsizetype begin = text.indexOf(from, start);
    if (begin < 0)
        return {};
    const qsizetype at = begin + from.size();
    const qsizetype end = text.indexOf(to, at);
    if (end < 0)
        return {};
    return text.mid(at, end - at);
}

} // namespace

// Each of these accessors builds its string once, on first call, and returns a reference to that
// same static.
const QString &CnpjRevenueLookup::requestPath()
{
    static const QString path = QStringLiteral("/pessoajuridica/cnpj/cnpjreva/cnpjreva_solicitacao2.asp");
    return path;
}

const QString &CnpjRevenueLookup::postPath()
{
    static const QString path = QStringLiteral("/pessoajuridica/cnpj/cnpjreva/valida.asp");
    return path;
}

const QString &CnpjRevenueLookup::readErrorMessage()
{
    static const QString text = QStringLiteral("Erro durante a leitura dos dados do site da receita federal.");
    return text;
}

const QString &CnpjRevenueLookup::invalidNumberMessage()
{
    static const QString text = QStringLiteral("O número do CNPJ informado não é válido.");
    return text;
}

const QString &CnpjRevenueLookup::requestFailedMessage()
{
    static const QString text = QStringLiteral("Erro Lendo os Dados do Site da Receita Federal...");
    return text;
}

QString CnpjRevenueLookup::viewstate(const QString &page)
{
    // The value runs from after the opening quote of value= to the next single quote.
    return revenueBetween(page, QStringLiteral("<input type=hidden id=viewstate name=viewstate value='"),
                          QStringLiteral("'"));
}

QString CnpjRevenueLookup::imageAddress(const QString &page, const QString &host)
{
    QString path = revenueBetween(
        page, QStringLiteral("alt='Imagem com os caracteres anti robô' src='"), QStringLiteral("'"));
    if (path.isEmpty())
        return {};
    path.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QString base = host;
    // Trailing slashes of the host are dropped and exactly one slash joins it to the path. A host
    // ending in "//" and a path "x.asp" give the host without its slashes followed by "/x.asp".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return path.startsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path;
}

QString CnpjRevenueLookup::digits(const QString &taxNumber)
{
    QString out;
    for (const QChar c : taxNumber) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    }
    return out;
}

QByteArray CnpjRevenueLookup::formEncoded(const QString &value)
{
    static const QByteArray unchanged("*@._-$!'()");
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Characters outside ISO-8859-1 become '?' in toLatin1() and are sent as "%3F". For example,
    // "a b/é" encodes as "a+b%2F%E9".
    for (const char c : value.toLatin1()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || unchanged.contains(c)) {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

QByteArray CnpjRevenueLookup::formBody(const QString &viewstate, const QString &taxNumber, const QString &captcha)
{
    const std::pair<const char *, QString> fields[] = {
        {"origem", QStringLiteral("comprovante")}, {"viewstate", viewstate},
        {"cnpj", digits(taxNumber)},               {"captcha", captcha},
        {"captchaAudio", QString()},               {"submit1", QStringLiteral("Consultar")},
        {"search_type", QStringLiteral("cnpj")}};
    QByteArray body;
    // Field names are written as they are and only values are encoded. The empty captchaAudio
    // value still posts as "captchaAudio=".
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        body += formEncoded(value);
    }
    return body;
}

QStringList CnpjRevenueLookup::answerMessages(const QString &answer)
{
    QStringList messages;
    // In bold or not, the service failed to answer: never an empty success.
    if (answer.contains(QLatin1String("Erro na Consulta")))
        messages << readErrorMessage();
    // Both checks run, so an answer carrying both texts yields both messages. An empty list means
    // neither text was found.
    if (answer.contains(QStringLiteral("O número do CNPJ não é válido")))
        messages << invalidNumberMessage();
    return messages;
}

const QStringList &CnpjRevenueLookup::labels()
{
    static const QStringList captions = {
        QStringLiteral("Razão Social"), QStringLiteral("Nome Fantasia"), QStringLiteral("Tipo da Empresa"),
        QStringLiteral("Data da Abertura"), QStringLiteral("Endereço"), QStringLiteral("Número"),
        QStringLiteral("Complemento"), QStringLiteral("CEP"), QStringLiteral("Bairro"),
        QStringLiteral("Cidade"), QStringLiteral("Estado"), QStringLiteral("Situação")};
    return captions;
}

QString CnpjRevenueLookup::item(const QString &page, const QString &label, int breaks)
{
    // The tabs and the closing </font> around the label make the match exact, so the label
    // "NÚMERO" does not hit the tag of "NÚMERO DE INSCRIÇÃO".
    const QString tag = QStringLiteral("<font face=\"Arial\" style=\"font-size: 6pt\">\t\t") + label
                        + QStringLiteral("\t\t</font>");
    qsizetype at = page.indexOf(tag);
    if (at < 0)
        return {};
    at += tag.size();
    // Each pass moves past the next "<br>", which is four characters long. With breaks 0, the
    // value is the first bold text after the tag.
    for (int i = 0; i < breaks; ++i) {
        const qsizetype br = page.indexOf(QLatin1String("<br>"), at);
        if (br < 0)
            return {};
        at = br + 4;
    }
    return revenueBetween(page, QStringLiteral("<b>"), QStringLiteral("</b>"), at).trimmed();
}

QString CnpjRevenueLookup::openingDate(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    // A text that does not parse as dd/MM/yyyy, such as "31/02/2020", gives an empty string
    // instead of the page's text.
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QStringList CnpjRevenueLookup::registration(const QString &answer)
{
    const struct
    {
        const char *label;
        int breaks;
    } items[] = {{"NOME EMPRESARIAL", 1},
                 {"TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)", 1},
                 {"NÚMERO DE INSCRIÇÃO", 2},
                 {"DATA DE ABERTURA", 0},
                 {"LOGRADOURO", 1},
                 {"NÚMERO", 1},
                 {"COMPLEMENTO", 1},
                 {"CEP", 1},
                 {"BAIRRO/DISTRITO", 1},
                 {"MUNICÍPIO", 1},
                 {"UF", 1},
                 {"SITUAÇÃO CADASTRAL", 1}};
    QStringList out;
    for (const auto &i : items) {
        const QString value = item(answer, QString::fromUtf8(i.label), i.breaks);
        // Only the opening date, the one item read with zero breaks, goes through openingDate();
        // the other items are kept as read.
        out << (i.breaks == 0 ? openingDate(value) : value);
    }
    return out;
}
