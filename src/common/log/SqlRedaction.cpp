/*
 * Decides whether a statement's text may be logged, and strips bound values from messages.
 * loggedText() asks mustMask(), which adds the keyword rule to isSecret(). scrubbed() replaces
 * every text form of the salt and of each bound value with the masked text.
 */
#include "common/log/SqlRedaction.h"

#include "common/log/SecretStatementScope.h"

namespace {

// Shorter values are too common in any text ("S", "N", "10") to be told
// apart from the message around them.
constexpr int kShortestScrubbed = 3;

// Gives each form in which a value might appear in a message; a null or invalid value gives none,
// so nothing is replaced for it.
QStringList valueTexts(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QByteArray) {
        // PostgreSQL quotes binary values in hex.
        const QByteArray bytes = value.toByteArray();
        return {QString::fromLatin1(bytes.toHex()), QString::fromUtf8(bytes)};
    }
    // A text bound to a binary column comes back in hex too.
    const QString text = value.toString();
    // The text "abc", for example, gives both "abc" and "616263".
    return {text, QString::fromLatin1(text.toUtf8().toHex())};
}

} // namespace

const QString &SqlRedaction::maskedText()
{
    static const QString text = QStringLiteral("CONTEUDO CRYPTOGRAFADO");
    return text;
}

bool SqlRedaction::namesPassword(const QString &name)
{
    return name.contains(QLatin1String("SENHA"), Qt::CaseInsensitive)
           || name.contains(QLatin1String("PASSWORD"), Qt::CaseInsensitive);
}

bool SqlRedaction::namesEncryption(const QString &sql)
{
    return sql.contains(QLatin1String("HASHBYTES"), Qt::CaseInsensitive)
           || sql.contains(QLatin1String("DECRYPT"), Qt::CaseInsensitive)
           || sql.contains(QLatin1String("ENCRYPT"), Qt::CaseInsensitive);
}

bool SqlRedaction::isSecret(const QString &sql, const SqlParams &params, bool markedSecret) const
{
    // A caller's mark or a live SecretStatementScope in this thread decides before any text is
    // searched.
    if (markedSecret || SecretStatementScope::isActive())
        return true;
    // An empty salt is skipped, because every text contains the empty string.
    if (!mSalt.isEmpty() && sql.contains(mSalt))
        return true;
    for (const auto &[name, value] : params.items()) {
        if (namesPassword(name))
            return true;
        // Only string values are searched for the salt; values of other types never match it.
        if (!mSalt.isEmpty() && value.typeId() == QMetaType::QString && value.toString().contains(mSalt))
            return true;
    }
    return false;
}

bool SqlRedaction::mustMask(const QString &sql, const SqlParams &params, bool markedSecret) const
{
    return namesEncryption(sql) || isSecret(sql, params, markedSecret);
}

QString SqlRedaction::loggedText(const QString &sql, const SqlParams &params, bool markedSecret) const
{
    return mustMask(sql, params, markedSecret) ? maskedText() : sql;
}

QString SqlRedaction::scrubbed(const QString &message, const SqlParams &params) const
{
    QStringList secrets;
    if (!mSalt.isEmpty())
        secrets << mSalt;
    for (const auto &item : params.items())
        secrets << valueTexts(item.second);
    // Longest first, so that a value holding another is replaced whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString out = message;
    for (const QString &secret : std::as_const(secrets)) {
        if (secret.size() >= kShortestScrubbed)
            out.replace(secret, maskedText());
    }
    return out;
}
