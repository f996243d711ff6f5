/*
 * Reads and writes GED rows on the data connection. documents() lists one origin's rows without
 * their contents, ordered by key. add() inserts one row and gets the new key back from
 * insertReturning(). content() fetches a single row's bytes, turning text into its UTF-8 bytes.
 */
#include "modules/DocumentStore.h"

#include "common/Errors.h"
#include "common/db/Connection.h"


QList<DocumentEntry> DocumentStore::documents(const DocumentOrigin &origin)
{
    // Only the key, file name and notes are selected, so listing an origin never reads the
    // CONTEUDO blobs.
    std::unique_ptr<Cursor> c = mDados.query(
        QStringLiteral("SELECT GED, NOME_ARQUIVO, OBSERVACOES FROM GED WHERE FORMULARIO_ORIGEM = :F AND "
                       "TAB_MASTER_ORIGEM = :T AND REG_MASTER_ORIGEM = :R ORDER BY GED"),
        {{QStringLiteral("F"), origin.formulario}, {QStringLiteral("T"), origin.tabela},
         {QStringLiteral("R"), origin.registro}});
    QList<DocumentEntry> out;
    while (c->next())
        out.append({c->value(0).toLongLong(), c->value(1).toString(), c->value(2).toString()});
    return out;
}

qint64 DocumentStore::add(const NewDocument &d)
{
    // The timestamp is the dialect's SQL expression joined into the statement, so the server's
    // clock stamps the row; every other value, including the fixed 'S' for public view, is bound
    // or literal.
    const QString sql =
        QStringLiteral("INSERT INTO GED (DATA_HORA, USUARIO_LOGADO, ENTIDADE, ACAO, FORMULARIO_ORIGEM, "
                       "TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, VISUALIZACAO_PUBLICA, OBSERVACOES, NOME_ARQUIVO, "
                       "CONTEUDO) VALUES (%1, :USUARIO_LOGADO, :ENTIDADE, :ACAO, :FORMULARIO_ORIGEM, "
                       ":TAB_MASTER_ORIGEM, :REG_MASTER_ORIGEM, 'S', :OBSERVACOES, :NOME_ARQUIVO, :CONTEUDO)")
            .arg(mDados.dialect().currentTimestamp());
    // A null QByteArray would bind as NULL: an empty file is an empty blob.
    const QByteArray content = d.content.isNull() ? QByteArray("") : d.content;
    // The first argument names the table and the last the key column to return; firstValue() is
    // the GED the insert produced.
    const RowSet key = mDados.insertReturning(
        QStringLiteral("GED"), sql,
        {{QStringLiteral("USUARIO_LOGADO"), d.user},
         {QStringLiteral("ENTIDADE"), d.entity},
         {QStringLiteral("ACAO"), d.action},
         {QStringLiteral("FORMULARIO_ORIGEM"), d.origin.formulario},
         {QStringLiteral("TAB_MASTER_ORIGEM"), d.origin.tabela},
         {QStringLiteral("REG_MASTER_ORIGEM"), d.origin.registro},
         {QStringLiteral("OBSERVACOES"), d.identification},
         {QStringLiteral("NOME_ARQUIVO"), d.fileName},
         {QStringLiteral("CONTEUDO"), content}},
        {QStringLiteral("GED")});
    return key.firstValue().toLongLong();
}

QByteArray DocumentStore::content(qint64 ged)
{
    const RowSet row = mDados.select(QStringLiteral("SELECT CONTEUDO FROM GED WHERE GED = :GED"), {{QStringLiteral("GED"), ged}});
    // An empty result means the row is gone, for example deleted after the list was read.
    if (row.isEmpty())
        throw UserError(QStringLiteral("O Documento %1 Não Existe Mais...").arg(ged));
    const QVariant v = row.firstValue();
    // Older rows may hold text; it is taken as its bytes.
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}
