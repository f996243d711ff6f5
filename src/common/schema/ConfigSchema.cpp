// QMZ_CONFIG: the environments of a server and the published program.

#include "common/schema/SchemaCatalogue.h"

// Registers two Config-role steps. Step 2 adds a column to the PACOTES table that step 1 creates,
// so the steps must run in that order.
void addConfigSchema(SchemaCatalogue &catalogue)
{
    catalogue.add({SchemaRole::Config, 1, QStringLiteral("ambientes e versões publicadas"), [](SchemaWriter &w) {
                       // DESCRICAO is the primary key, so each environment name appears once; the
                       // local and remote server, database and dictionary columns may be left
                       // empty.
                       w.createTable(TableSpec(QStringLiteral("ACESSOS"))
                                         .text(QStringLiteral("DESCRICAO"), 60).notNull()
                                         .text(QStringLiteral("SERVIDOR"), 100)
                                         .text(QStringLiteral("BANCO_DE_DADOS"), 100)
                                         .text(QStringLiteral("DICIONARIO"), 100)
                                         .text(QStringLiteral("REMOTO_SERVIDOR"), 100)
                                         .text(QStringLiteral("REMOTO_BANCO_DE_DADOS"), 100)
                                         .text(QStringLiteral("REMOTO_DICIONARIO"), 100)
                                         .primaryKey({QStringLiteral("DESCRICAO")}));
                       // The latest published version, one row, joined into the
                       // environment list.
                       w.createTable(TableSpec(QStringLiteral("VERSAO_PUBLICADA"))
                                         .text(QStringLiteral("VERSAO"), 20).notNull());
                       // Each package row gets an identity REGISTRO and is indexed on application
                       // and version for lookups; the archive itself goes in the PACOTE blob.
                       w.createTable(TableSpec(QStringLiteral("PACOTES"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .text(QStringLiteral("APLICATIVO"), 20).notNull()
                                         .text(QStringLiteral("VERSAO"), 20).notNull()
                                         .blob(QStringLiteral("PACOTE"))
                                         .index(QStringLiteral("IX_PACOTES_VERSAO"),
                                                {QStringLiteral("APLICATIVO"), QStringLiteral("VERSAO")}));
                   }});
    // An update package is installed only when its detached signature
    // verifies, so the signature travels beside the archive.
    catalogue.add({SchemaRole::Config, 2, QStringLiteral("assinatura dos pacotes"), [](SchemaWriter &w) {
                       // The signature is a blob column next to PACOTE in the same row.
                       w.addColumn(QStringLiteral("PACOTES"), {QStringLiteral("ASSINATURA"), ColumnType::Blob});
                   }});
}
