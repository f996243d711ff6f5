// The company-registry lookup at the federal revenue service's public
// CNPJ page, without the network: what is read from the request page (the
// hidden viewstate, the anti-robot image's address), the form posted back,
// what an answer means and the twelve items of a registration it shows.
//
// Every piece of the page's layout the program depends on is written
// here, in one place: a change of the page is mended here alone. Nothing
// read from a page reaches SQL, a file name or a command.
//
// Promises:
// - A piece of text taken from between two tags is empty when either tag
//   is missing; so is an item whose label the answer lacks.
// - The tax number is posted as its digits only, whatever was typed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CnpjRevenueLookup
{
public:
    static const QString &requestPath();  // the request page, under the host
    static const QString &postPath();     // where the query is posted

    // The messages of an answer.
    static const QString &readErrorMessage();    // "Erro durante a leitura ..."
    static const QString &invalidNumberMessage(); // "O número do CNPJ informado não é válido."
    static const QString &requestFailedMessage(); // "Erro Lendo os Dados do Site ..."

    // The hidden input "viewstate" of the request page.
    static QString viewstate(const QString &page);
    // The anti-robot image's address: `host` followed by the path the page
    // gives, every "&amp;" read as "&".
    static QString imageAddress(const QString &page, const QString &host);

    // The digits of a tax number as typed ("12.345.678/0001-95").
    static QString digits(const QString &taxNumber);
    // A value URL form-encoded: letters, digits and * @ . _ - $ ! ' ( )
    // as they are, a space as "+", any other byte (of the value in
    // ISO-8859-1, the page's charset) as "%XX".
    static QByteArray formEncoded(const QString &value);
    // The query's form, its fields in the order the service expects.
    static QByteArray formBody(const QString &viewstate, const QString &taxNumber, const QString &captcha);

    // The messages an answer (its CR LF removed) shows; none for a
    // registration.
    static QStringList answerMessages(const QString &answer);

    // The twelve items of a registration, in the order of labels().
    static QStringList registration(const QString &answer);
    // The captions of the dialog's twelve editors, in that order.
    static const QStringList &labels();
    // One item: the bold text after `label`'s tag, `breaks` line breaks on.
    static QString item(const QString &page, const QString &label, int breaks);
    // An opening date as "DD/MM/YYYY"; empty when it is not a date.
    static QString openingDate(const QString &text);
};
