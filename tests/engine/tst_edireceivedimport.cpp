// A received EDI file read into return tables on both backends: the return
// master with its own key and the file's kind, the rows with that key, the
// final SQL bound from the master row; a row that cannot be stored left out
// alone; a cancel, a failing final SQL or an unusable table keeping nothing.

#include "EdiFixtures.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/schema/TableSpec.h"
#include "engine/edi/EdiReceivedImport.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// One record type '2' into RET_ITENS, whose code is read from column 1 with width 1; PRODUTO takes
// columns 2 to 14, QTD columns 15 to 21 with 3 decimals, NOTA column 22 and has no RET_ITENS
// column, and SEQ has no position and takes its value from the [SEQUENCIA] default.
EdiImportLayout returnLayout()
{
    auto field = [](const char *campo, const char *tipo, int posicao, int tamanho, int decimais = 0,
                    const char *padrao = "") {
        EdiImportField f;
        f.campo = QString::fromLatin1(campo);
        f.tipo = QString::fromLatin1(tipo);
        f.posicao = posicao;
        f.tamanho = tamanho;
        f.decimais = decimais;
        f.padrao = QString::fromLatin1(padrao);
        return f;
    };
    EdiImportLayout l;
    l.edi = QStringLiteral("RET");
    l.descricao = QStringLiteral("Retorno");
    l.tipo = 1;
    // The pair is position then width: the record type sits in column 1, one character wide.
    l.typePositions[0] = {1, 1};
    EdiImportRecordType items;
    items.tipoRegistro = QStringLiteral("2");
    items.tabelaDestino = QStringLiteral("RET_ITENS");
    items.fields = {field("PRODUTO", "A", 2, 13), field("QTD", "N", 15, 7, 3), field("NOTA", "A", 22, 1),
                    field("SEQ", "A", 0, 0, 0, "[SEQUENCIA]")};
    l.recordTypes = {items};
    return l;
}

// Returns an empty path when the file cannot be opened; the QFile closes on return, so the bytes
// are on disk before the import reads them.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

} // namespace

class TestEdiReceivedImport : public QObject
{
    Q_OBJECT

private:
    EdiDatabase mDb;
    QTemporaryDir mFiles;

    // The table name is pasted into the SQL, so this is only called with the fixed names of this
    // test.
    qint64 count(const QString &table)
    {
        return mDb.inst->data().selectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }

    // The return tables, described in the dictionary and made in the data
    // database; the final SQL totals the items into the master.
    bool prepare()
    {
        // When the installation for the current backend row cannot be opened, prepare returns
        // false and the calling slot skips.
        if (!mDb.open())
            return false;
        Connection &data = mDb.inst->data();
        // Both tables are made in the data database's schema, where the import writes its rows.
        const QString schema = data.schemaOf(mDb.inst->environment().dataDatabase);
        // RETORNO is an identity column; its generated value is the returnKey the import hands
        // back and writes into every item row.
        data.execute(TableSpec(QStringLiteral("RET_MASTER"))
                         .identity(QStringLiteral("RETORNO"))
                         .dateTime(QStringLiteral("DATA_HORA"))
                         .integer(QStringLiteral("USUARIO_LOGADO"))
                         .text(QStringLiteral("ARQUIVO"), 255)
                         .text(QStringLiteral("TIPO"), 1)
                         .numeric(QStringLiteral("TOTAL"), 15, 3)
                         .createStatement(data.dialect(), schema));
        data.execute(TableSpec(QStringLiteral("RET_ITENS"))
                         .integer(QStringLiteral("RETORNO"))
                         .text(QStringLiteral("PRODUTO"), 13)
                         .numeric(QStringLiteral("QTD"), 15, 3)
                         .text(QStringLiteral("SEQ"), 10)
                         .createStatement(data.dialect(), schema));
        // The unique index on PRODUTO is what makes a repeated product fail to store in
        // rowThatCannotBeStoredStaysOut.
        data.execute(data.dialect().createIndex(schema, QStringLiteral("UX_RET_ITENS"), QStringLiteral("RET_ITENS"),
                                                {QStringLiteral("PRODUTO")}, true));
        // The dictionary rows are what the import looks fields up in; NOTA has none, which is why
        // it is logged and skipped.
        TableDef master = DictionaryRows::table(
            QStringLiteral("RET_MASTER"), QStringLiteral("Retornos"), 900001,
            {DictionaryRows::field(QStringLiteral("RETORNO"), QStringLiteral("Retorno"), QStringLiteral("N"), 10, 0),
             DictionaryRows::field(QStringLiteral("DATA_HORA"), QStringLiteral("Data"), QStringLiteral("D"), 10),
             DictionaryRows::field(QStringLiteral("USUARIO_LOGADO"), QStringLiteral("Usuário"), QStringLiteral("N"), 10, 0),
             DictionaryRows::field(QStringLiteral("ARQUIVO"), QStringLiteral("Arquivo"), QStringLiteral("A"), 255),
             DictionaryRows::field(QStringLiteral("TIPO"), QStringLiteral("Tipo"), QStringLiteral("A"), 1),
             DictionaryRows::field(QStringLiteral("TOTAL"), QStringLiteral("Total"), QStringLiteral("N"), 15, 3)});
        // The final SQL binds :RETORNO from the master row, so TOTAL becomes the sum of QTD over
        // that file's items only.
        master.sqlGravacaoFinal = QStringLiteral("UPDATE RET_MASTER SET TOTAL = (SELECT SUM(QTD) FROM RET_ITENS "
                                                 "WHERE RETORNO = :RETORNO) WHERE RETORNO = :RETORNO");
        DictionaryRows::writeTable(*mDb.dictionary, master);
        DictionaryRows::writeTable(
            *mDb.dictionary,
            DictionaryRows::table(
                QStringLiteral("RET_ITENS"), QStringLiteral("Itens"), 900002,
                {DictionaryRows::field(QStringLiteral("RETORNO"), QStringLiteral("Retorno"), QStringLiteral("N"), 10, 0),
                 DictionaryRows::field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 13),
                 DictionaryRows::field(QStringLiteral("QTD"), QStringLiteral("Qtd"), QStringLiteral("N"), 15, 3),
                 DictionaryRows::field(QStringLiteral("SEQ"), QStringLiteral("Seq"), QStringLiteral("A"), 10)}));
        return true;
    }

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void importsWholeFile()
    {
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        const EdiImportLayout layout = returnLayout();
        // Two type-2 lines, a '9' line with no record type in the layout, and a blank line; only
        // the type-2 lines are stored, and the SEQ values checked below show the '9' line is not
        // counted.
        const QString path = writeFile(mFiles, QStringLiteral("R1.NOT"),
                                       "2MEIA         0001500X\r\n"
                                       "9TRAILER\r\n"
                                       "2CAMISA       0000250 \r\n"
                                       "\r\n");
        EdiReceivedImport import(mDb.inst->data(), *mDb.dictionary, *mDb.sql);
        const EdiReceivedImport::Outcome out =
            import.importFile(layout, QStringLiteral("ret_master"), path, QStringLiteral("EDI\\RETORNO\\R1.NOT"), 7);
        QCOMPARE(out.errors, QStringList());
        QCOMPARE(out.rowsStored, 2);
        // The unknown NOTA field is logged once for each stored row, so two rows give two
        // identical lines.
        QCOMPARE(out.log, (QStringList{QStringLiteral("Campo NOTA do EDI Não Encontrado na Tabela RET_ITENS"),
                                       QStringLiteral("Campo NOTA do EDI Não Encontrado na Tabela RET_ITENS")}));
        const RowSet master = mDb.inst->data().select(
            QStringLiteral("SELECT RETORNO, USUARIO_LOGADO, ARQUIVO, TIPO, TOTAL, DATA_HORA FROM RET_MASTER"));
        QCOMPARE(master.rowCount(), 1);
        QCOMPARE(master.value(0, 0), out.returnKey);
        QCOMPARE(master.value(0, 1).toInt(), 7);
        QCOMPARE(master.value(0, 2).toString(), QStringLiteral("EDI\\RETORNO\\R1.NOT"));
        // The file's kind comes from its extension: ".NOT" stores 'N'.
        QCOMPARE(master.value(0, 3).toString(), QStringLiteral("N"));
        // QTD "0001500" with 3 decimals is 1.500 and "0000250" is 0.250; the final SQL sums them
        // to 1.750.
        QCOMPARE(*Decimal::fromVariant(master.value(0, 4)), Decimal::fromMantissa(1750, 3));
        QVERIFY(!master.value(0, 5).isNull());
        const RowSet items =
            mDb.inst->data().select(QStringLiteral("SELECT RETORNO, PRODUTO, SEQ FROM RET_ITENS ORDER BY SEQ"));
        QCOMPARE(items.rowCount(), 2);
        QCOMPARE(items.value(0, 0).toLongLong(), out.returnKey.toLongLong());
        QCOMPARE(items.value(1, 1).toString(), QStringLiteral("CAMISA"));
        // CAMISA is on the third line of the file but gets SEQ 2, because the '9' line between the
        // two items is not counted.
        QCOMPARE(items.value(1, 2).toString(), QStringLiteral("2"));

        // A second file gets its own master row and key; ".FAL" gives 'F'.
        const QString second = writeFile(mFiles, QStringLiteral("R2.FAL"), "2BONE         0000001 \n");
        const auto again = import.importFile(layout, QStringLiteral("RET_MASTER"), second, QStringLiteral("R2.FAL"), 7);
        QVERIFY(again.returnKey != out.returnKey);
        QCOMPARE(mDb.inst->data()
                     .selectValue(QStringLiteral("SELECT TIPO FROM RET_MASTER WHERE RETORNO = :K"), {{QStringLiteral("K"), again.returnKey}})
                     .toString(),
                 QStringLiteral("F"));
    }

    void rowThatCannotBeStoredStaysOut_data()
    {
        QTest::addColumn<int>("chunkSize");
        // Five rows with the bad one second: chunks of 2 give [1,2][3,4][5], chunks of 5 put all
        // in one, chunks of 3 give [1,2,3][4,5].
        QTest::newRow("three chunks of two, the bad row last in the first") << 2;
        QTest::newRow("one chunk, the bad row in its middle") << 5;
        QTest::newRow("two chunks of three, rows on both sides of the bad one") << 3;
    }

    void rowThatCannotBeStoredStaysOut()
    {
        QFETCH(int, chunkSize);
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        // The second row repeats the first's product.
        const QString path = writeFile(mFiles, QStringLiteral("R3.txt"),
                                       "2MEIA         0001000 \n2MEIA         0002000 \n2LUVA         0003000 \n"
                                       "2BOTA         0004000 \n2CINTO        0005000 \n");
        EdiReceivedImport import(mDb.inst->data(), *mDb.dictionary, *mDb.sql);
        import.setChunkSize(chunkSize);
        const auto out = import.importFile(returnLayout(), QStringLiteral("RET_MASTER"), path, QStringLiteral("R3.txt"), 1);
        // However the rows are chunked, the one failed row yields one error naming the layout as
        // code-description and its record type.
        QCOMPARE(out.errors, QStringList{QStringLiteral("Erro ao Gravar o EDI\nEDI:RET-Retorno\nTipo Registro:2")});
        QCOMPARE(out.rowsStored, 4);
        QCOMPARE(count(QStringLiteral("RET_ITENS")), 4);
        // The others stay, with the line numbers they were read at.
        const RowSet items =
            mDb.inst->data().select(QStringLiteral("SELECT SEQ, PRODUTO, QTD FROM RET_ITENS ORDER BY SEQ"));
        QStringList kept;
        for (int row = 0; row < items.rowCount(); ++row)
            kept << items.value(row, 0).toString() + QLatin1Char(' ') + items.value(row, 1).toString() + QLatin1Char(' ')
                        + Decimal::fromVariant(items.value(row, 2))->rounded(3).toString();
        QCOMPARE(kept, (QStringList{QStringLiteral("1 MEIA 1.000"), QStringLiteral("3 LUVA 3.000"),
                                    QStringLiteral("4 BOTA 4.000"), QStringLiteral("5 CINTO 5.000")}));
        // The final SQL still runs over the kept rows: 1 + 3 + 4 + 5 = 13.
        QCOMPARE(*Decimal::fromVariant(mDb.inst->data().selectValue(QStringLiteral("SELECT TOTAL FROM RET_MASTER"))),
                 Decimal(13));
    }

    void nothingKeptWhenTheFileDoesNotComplete_data()
    {
        // Each row gives the master table, a final SQL to store in the dictionary (empty keeps the
        // one from prepare), whether to cancel, and the expected message, where "*" accepts any
        // non-empty one.
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("finalSql");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "RET_MASTER" << QString() << true << QString();
        QTest::newRow("final SQL fails") << "RET_MASTER" << "UPDATE RET_MASTER SET NADA = 1" << false << "*";
        QTest::newRow("table not in the dictionary") << "ENTIDADES_EDI_ROBO" << QString() << false
                                                     << "Tabela ENTIDADES_EDI_ROBO Não Encontrada no Dicionário";
        QTest::newRow("not a plain name") << "RET_MASTER; DROP TABLE X" << QString() << false
                                          << "Nome de tabela inválido: RET_MASTER; DROP TABLE X";
    }

    void nothingKeptWhenTheFileDoesNotComplete()
    {
        QFETCH(QString, master);
        QFETCH(QString, finalSql);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        if (!prepare())
            QSKIP("PostgreSQL não disponível neste teste");
        // The failing final SQL is written into the dictionary's TABELAS row of RET_MASTER, where
        // the import reads it.
        if (!finalSql.isEmpty())
            mDb.dictionary->execute(QStringLiteral("UPDATE TABELAS SET SQL_GRAVACAO_FINAL = :S WHERE TABELA = 'RET_MASTER'"),
                                 {{QStringLiteral("S"), finalSql}});
        const QString path = writeFile(mFiles, QStringLiteral("R4.txt"), "2MEIA         0001000 \n2LUVA         0003000 \n");
        EdiReceivedImport import(mDb.inst->data(), *mDb.dictionary, *mDb.sql);
        import.setChunkSize(1);
        int asked = 0;
        QString thrown;
        try {
            const auto out = import.importFile(returnLayout(), master, path, QStringLiteral("R4.txt"), 1,
                                               [&] { return cancel && ++asked > 6; });
            // When nothing is thrown, the outcome must report the cancel exactly when one was
            // asked for.
            QCOMPARE(out.cancelled, cancel);
        } catch (const UserError &e) {
            thrown = e.message();
        }
        if (message == QLatin1String("*"))
            QVERIFY(!thrown.isEmpty());
        else
            QCOMPARE(thrown, message);
        // In every row neither the master nor the items keep anything: a cancel, a failing final
        // SQL or a rejected table leaves both tables empty.
        QCOMPARE(count(QStringLiteral("RET_MASTER")), 0);
        QCOMPARE(count(QStringLiteral("RET_ITENS")), 0);
    }
};

QTEST_GUILESS_MAIN(TestEdiReceivedImport)
#include "tst_edireceivedimport.moc"
