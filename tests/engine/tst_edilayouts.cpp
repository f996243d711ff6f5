// A form's EDI layouts read back from the dictionary tables the schema
// makes, on both backends: record types by code, fields by order, each
// layout with its own details only, import and export layouts apart even
// under one code; and the EDI robot's data tables where the transfers
// expect them.

#include "TestInstallation.h"

#include "common/Decimal.h"
#include "engine/edi/EdiLayouts.h"

#include <QTest>

// Every slot runs once per backend row, against the dictionary and data tables the schema created.
class TestEdiLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // addBackendRows adds one global data row per backend, so each slot below runs on each
    // backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void layoutsOfAForm()
    {
        TEST_INSTALLATION(inst);
        auto dictionary = inst->openDictionary();
        Connection &d = *dictionary;
        // TIPO_POSICAO/TIPO_TAMANHO fill the first type position and the _3 columns the third,
        // leaving the second null so it reads back as position 0; IDENTIFICADOR_CAMPO is padded
        // with spaces and must come back trimmed.
        d.execute(QStringLiteral("INSERT INTO EDI (EDI, DESCRICAO, TIPO, TIPO_POSICAO, TIPO_TAMANHO, TIPO_POSICAO_3, "
                                 "TIPO_TAMANHO_3, FORMULARIO, TERMINADOR, IDENTIFICADOR_CAMPO, IDENTIFICADOR_CHAVE) "
                                 "VALUES ('PED', 'Pedido', 1, 1, 1, 5, 2, 'COMPRAS', NULL, ' FORNECEDOR ', '10')"));
        // CSV has a terminator but no EDI_TXT rows, so its one record type reads back with an
        // empty field list.
        d.execute(QStringLiteral("INSERT INTO EDI (EDI, TIPO, FORMULARIO, TERMINADOR) VALUES ('CSV', 4, 'COMPRAS', ';')"));
        // OUTRO belongs to the VENDAS form, so neither it nor its record type or field may appear
        // among the COMPRAS layouts.
        d.execute(QStringLiteral("INSERT INTO EDI (EDI, TIPO, FORMULARIO) VALUES ('OUTRO', 1, 'VENDAS')"));
        // Record types are inserted '2' before '1'; the reader must return them sorted by code, so
        // PEDIDOS comes first.
        for (const char *row : {"('PED', '2', 'Itens', 'ITENS')", "('PED', '1', 'Cabeçalho', 'PEDIDOS')",
                                "('CSV', '1', 'Linha', 'ITENS')", "('OUTRO', '1', 'Outro', 'X')"})
            d.execute(QStringLiteral("INSERT INTO EDI_REGISTROS (EDI, TIPO_REGISTRO, DESCRICAO, TABELA_DESTINO) VALUES %1")
                          .arg(QLatin1String(row)));
        // Fields of PED '2' are inserted ORDEM 2 before ORDEM 1 and QTD's type in lower case; they
        // must come back ordered by ORDEM, PRODUTO first, and the type upper-cased to 'N'.
        for (const char *row : {"('PED', '2', 2, 'QTD', 'n', 15, 7, 3, NULL)", "('PED', '2', 1, 'PRODUTO', 'A', 2, 13, NULL, NULL)",
                                "('PED', '1', 1, 'NUMERO', 'N', 2, 6, 0, '[CHAVE]')", "('OUTRO', '1', 1, 'Y', 'A', 1, 1, 0, NULL)"})
            d.execute(QStringLiteral("INSERT INTO EDI_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, POSICAO, TAMANHO, "
                                     "DECIMAIS, PADRAO) VALUES %1")
                          .arg(QLatin1String(row)));
        // Two value maps share one field and ORDEM, inserted B then A; they read back with A
        // first.
        d.execute(QStringLiteral("INSERT INTO EDI_DE_PARA (EDI, TIPO_REGISTRO, ORDEM, DE, PARA) VALUES ('PED', '2', 1, 'B', 'b')"));
        d.execute(QStringLiteral("INSERT INTO EDI_DE_PARA (EDI, TIPO_REGISTRO, ORDEM, DE, PARA) VALUES ('PED', '2', 1, 'A', 'a')"));
        // An export layout may share the code of an import one.
        d.execute(QStringLiteral("INSERT INTO EDI_EXPORT (EDI, TIPO, FORMULARIO, ARQUIVO) VALUES ('PED', 1, 'COMPRAS', 'SQL=NOME')"));
        // Export record types are inserted '9' before '0'; the reader returns '0' first, the one
        // whose SQL is 'SELECT 1'.
        d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_REGISTROS (EDI, TIPO_REGISTRO, SQL) VALUES ('PED', '9', 'SELECT 2')"));
        d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_REGISTROS (EDI, TIPO_REGISTRO, SQL) VALUES ('PED', '0', 'SELECT 1')"));
        d.execute(QStringLiteral("INSERT INTO EDI_EXPORT_TXT (EDI, TIPO_REGISTRO, ORDEM, CAMPO, TIPO, TAMANHO, FORMATACAO) "
                                 "VALUES ('PED', '0', 1, 'NUMERO', 10, 2, '000')"));

        // Import layouts of COMPRAS come sorted by code, CSV before PED, and OUTRO is left out.
        const QList<EdiImportLayout> imports = EdiLayouts::importLayouts(d, QStringLiteral("COMPRAS"));
        QCOMPARE(imports.size(), 2);
        QCOMPARE(imports[0].edi, QStringLiteral("CSV"));
        QCOMPARE(imports[0].terminador, QStringLiteral(";"));
        QCOMPARE(imports[0].recordTypes.size(), 1);
        QVERIFY(imports[0].recordTypes[0].fields.isEmpty());
        const EdiImportLayout &ped = imports[1];
        QCOMPARE(ped.tipo, 1);
        QCOMPARE(ped.typePositions[0].posicao, 1);
        QCOMPARE(ped.typePositions[1].posicao, 0);
        QCOMPARE(ped.typePositions[2].tamanho, 2);
        QCOMPARE(ped.identificadorCampo, QStringLiteral("FORNECEDOR"));
        QCOMPARE(ped.recordTypes.size(), 2);
        QCOMPARE(ped.recordTypes[0].tipoRegistro, QStringLiteral("1"));
        QCOMPARE(ped.recordTypes[0].tabelaDestino, QStringLiteral("PEDIDOS"));
        QCOMPARE(ped.recordTypes[0].fields[0].padrao, QStringLiteral("[CHAVE]"));
        const EdiImportRecordType *items = ped.recordType(QStringLiteral("2"));
        QVERIFY(items);
        QCOMPARE(items->fields.size(), 2);
        QCOMPARE(items->fields[0].campo, QStringLiteral("PRODUTO"));
        QCOMPARE(items->fields[1].tipo, QStringLiteral("N"));
        QCOMPARE(items->fields[1].decimais, 3);
        QCOMPARE(items->valueMaps.size(), 2);
        QCOMPARE(items->valueMaps[0].de, QStringLiteral("A"));

        // Looking up PED among export layouts finds the EDI_EXPORT row with its own ARQUIVO and
        // record types, not the import layout of the same code.
        const std::optional<EdiExportLayout> exported = EdiLayouts::exportLayout(d, QStringLiteral("PED"));
        QVERIFY(exported);
        QCOMPARE(exported->arquivo, QStringLiteral("SQL=NOME"));
        QCOMPARE(exported->recordTypes.size(), 2);
        QCOMPARE(exported->recordTypes[0].sql, QStringLiteral("SELECT 1"));
        QCOMPARE(exported->recordTypes[0].fields[0].posicao, 10);
        QCOMPARE(exported->recordTypes[0].fields[0].formatacao, QStringLiteral("000"));
        // A form with no export layout gives an empty list, and an unknown import code gives an
        // empty optional rather than throwing.
        QVERIFY(EdiLayouts::exportLayouts(d, QStringLiteral("VENDAS")).isEmpty());
        QVERIFY(!EdiLayouts::importLayout(d, QStringLiteral("NADA")));

        // A duplicate value map of one field is one key.
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            d.execute(QStringLiteral("INSERT INTO EDI_DE_PARA (EDI, TIPO_REGISTRO, ORDEM, DE) VALUES ('PED', '2', 1, 'A')")));
    }

    // The robot's data tables must exist in the data database with the columns the transfers
    // write.
    void robotTables()
    {
        TEST_INSTALLATION(inst);
        Connection &data = inst->data();
        // The doubled backslash in C++ puts one backslash into the SQL text, so a Windows-style
        // return path is stored as given.
        data.execute(QStringLiteral("INSERT INTO ENTIDADES_EDI_ROBO (ENTIDADE, EDI_EXPORT, FTP, TIPO, CAMINHO_RETORNO) "
                                    "VALUES (10, 'PED', 'ftp.fornecedor', 2, 'EDI\\RETORNO')"));
        data.execute(QStringLiteral("INSERT INTO ENTIDADES_EDI_ROBO (ENTIDADE, FTP) VALUES (11, 'outro')"));
        // Neither insert names ENTIDADE_ROBO_EDI, so the table numbers it itself: the two rows
        // give a maximum of 2.
        QCOMPARE(data.selectValue(QStringLiteral("SELECT MAX(ENTIDADE_ROBO_EDI) FROM ENTIDADES_EDI_ROBO")).toInt(), 2);
        data.execute(QStringLiteral("INSERT INTO OPERADORES_LOGISTICO (OPERADOR_LOGISTICO, FTP, TIPO) VALUES (1, 'op', 3)"));
        data.execute(QStringLiteral("INSERT INTO EDI_ENVIADOS (EDI_EXPORT, REGISTRO) VALUES ('PED', 123)"));
        data.execute(QStringLiteral("INSERT INTO EDI_ROBO_RETORNADOS (PEDIDO_COMPRA) VALUES (123)"));
        data.execute(QStringLiteral("INSERT INTO LOG_EDI_ENVIADOS (EDI_EXPORT, ARQUIVOS, REGISTROS, TEMPO_GERACAO, "
                                    "TEMPO_TRANSMISSAO) VALUES ('PED', 1, 3, 1.5, 0.25)"));
        // 1.5 + 0.25 is summed by the database and read back as a Decimal, so the comparison with
        // mantissa 175 at scale 2 (1.75) is exact rather than a float compare.
        const auto hours = Decimal::fromVariant(
            data.selectValue(QStringLiteral("SELECT TEMPO_GERACAO + TEMPO_TRANSMISSAO FROM LOG_EDI_ENVIADOS")));
        QVERIFY(hours);
        QCOMPARE(*hours, Decimal::fromMantissa(175, 2));
    }
};

QTEST_GUILESS_MAIN(TestEdiLayouts)
#include "tst_edilayouts.moc"
