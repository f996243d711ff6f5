// The bank movement tables of the reconciliation, described in the
// dictionary and made beside the sample business, and one movement's lines
// for the reconciliation's tests.
#pragma once

#include "SampleBusinessTables.h"
#include "TestInstallation.h"

#include "common/db/Connection.h"
#include "common/dictionary/DictionaryRows.h"

namespace ReconciliationFixture {

inline TableDef reconciliationTable(const QString &name, const QString &key, qint64 numid, bool statementSide)
{
    using DictionaryRows::field;
    const QString number = QStringLiteral("N");
    const QString alpha = QStringLiteral("A");
    FieldDef keyField = field(key, QStringLiteral("Linha"), number, 10, 0);
    // The key is the only column marked required, and insertLine always supplies it.
    keyField.requerido = QStringLiteral("S");
    QList<FieldDef> fields{keyField,
                           field(QStringLiteral("MOVIMENTO_BANCARIO"), QStringLiteral("Movimento"), number, 10, 0),
                           field(QStringLiteral("ORIGEM_REGISTRO"), QStringLiteral("Registro"), number, 10, 0),
                           field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("D"), 1),
                           field(QStringLiteral("HISTORICO"), QStringLiteral("Histórico"), alpha, 60),
                           field(QStringLiteral("DOCUMENTO"), QStringLiteral("Número"), alpha, 20),
                           field(QStringLiteral("DEBITO"), QStringLiteral("Débito"), number, 15, 2),
                           field(QStringLiteral("CREDITO"), QStringLiteral("Crédito"), number, 15, 2),
                           field(QStringLiteral("SELECAO"), QStringLiteral("Seleção"), alpha, 1)};
    // Only the bank statement table gets ANULACAO and CHAVE_ANULACAO, the columns the store tests
    // read back as a line's annulment and its partner's key.
    if (statementSide) {
        fields << field(QStringLiteral("ANULACAO"), QStringLiteral("Anulação"), alpha, 1)
               << field(QStringLiteral("CHAVE_ANULACAO"), QStringLiteral("Chave"), number, 10, 0);
    }
    // The table's name also serves as its title.
    return DictionaryRows::table(name, name, numid, fields);
}

// Describes the deposit table that a deposit correction writes into: the key, the clearing date
// and the document number. fillMovement leaves the last two empty so the correction can fill them.
inline TableDef depositTable()
{
    using DictionaryRows::field;
    FieldDef key = field(QStringLiteral("DEPOSITO_LOJA"), QStringLiteral("Depósito"), QStringLiteral("N"), 10, 0);
    key.requerido = QStringLiteral("S");
    return DictionaryRows::table(
        QStringLiteral("DEPOSITOS_BANCARIOS_LOJAS_DINH"), QStringLiteral("Depósitos"), 100313,
        {key, field(QStringLiteral("DATA_COMPENSACAO"), QStringLiteral("Compensação"), QStringLiteral("D"), 1),
         field(QStringLiteral("NUMERO_DOCUMENTO"), QStringLiteral("Documento"), QStringLiteral("N"), 15, 0)});
}

// The statement, system and deposit tables.
inline void createTables(Connection &dictionary, Connection &data)
{
    // One call passes both connections, so the dictionary rows and the data tables are made
    // together. Each store test environment does this once per backend.
    SampleBusinessTables::add(dictionary, data,
                              {reconciliationTable(QStringLiteral("MOVIMENTOS_BANCARIOS_BANCO"),
                                                   QStringLiteral("MOVIMENTO_BANCARIO_BANCO"), 100311, true),
                               reconciliationTable(QStringLiteral("MOVIMENTOS_BANCARIOS_SISTEMA"),
                                                   QStringLiteral("MOVIMENTO_BANCARIO_SISTEMA"), 100312, false),
                               depositTable()});
}

// key, movement, form, origin record, document, debit, credit, ticked
inline void insertLine(Connection &data, const QString &table, const QString &keyColumn, const QVariantList &v)
{
    // The table and key column are spliced in with arg because only values can be bound. v must
    // hold the eight values named above, in that order. Every line gets the same date and the
    // history 'Linha', so the store tests expect 2026-03-02 on any line read back and as a
    // deposit's clearing date.
    data.execute(QStringLiteral("INSERT INTO %1 (%2, MOVIMENTO_BANCARIO, FORMULARIO_ORIGEM, ORIGEM_REGISTRO, DATA, "
                                "HISTORICO, DOCUMENTO, DEBITO, CREDITO, SELECAO) "
                                "VALUES (:K, :M, :F, :O, :D, 'Linha', :DOC, :DEB, :CRED, :S)")
                     .arg(table, keyColumn),
                 {{QStringLiteral("K"), v[0]},
                  {QStringLiteral("M"), v[1]},
                  {QStringLiteral("F"), v[2]},
                  {QStringLiteral("O"), v[3]},
                  {QStringLiteral("D"), QDate(2026, 3, 2)},
                  {QStringLiteral("DOC"), v[4]},
                  {QStringLiteral("DEB"), v[5]},
                  {QStringLiteral("CRED"), v[6]},
                  {QStringLiteral("S"), v[7]}});
}

// Movement 1: statement 1 (debit 1234.56), 2 (credit 1234.56), 3 (a
// deposit of 250); system 10 (debit 1234.56), 11 (the deposit, wrongly
// numbered). Movement 2 has one line a side.
inline void fillMovement(Connection &data)
{
    // Empties all three tables first, since every test on a backend shares them, and earlier tests
    // leave ticks, annulments and committed corrections behind.
    for (const char *table : {"MOVIMENTOS_BANCARIOS_BANCO", "MOVIMENTOS_BANCARIOS_SISTEMA", "DEPOSITOS_BANCARIOS_LOJAS_DINH"})
        data.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    const QString bank = QStringLiteral("MOVIMENTOS_BANCARIOS_BANCO");
    const QString bankKey = QStringLiteral("MOVIMENTO_BANCARIO_BANCO");
    const QString system = QStringLiteral("MOVIMENTOS_BANCARIOS_SISTEMA");
    const QString systemKey = QStringLiteral("MOVIMENTO_BANCARIO_SISTEMA");
    // Key 3 is inserted before keys 1 and 2, so reading the movement back as 1, 2, 3 shows the
    // store sorts by key rather than returning rows in insertion order.
    insertLine(data, bank, bankKey, {3, 1, 0, 0, QStringLiteral("98765"), QStringLiteral("0"), QStringLiteral("250.00"), QStringLiteral("N")});
    insertLine(data, bank, bankKey, {1, 1, 0, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    insertLine(data, bank, bankKey, {2, 1, 0, 0, QStringLiteral("501"), QStringLiteral("0"), QStringLiteral("1234.56"), QStringLiteral("N")});
    // Statement key 4 and system key 12 belong to movement 2. Reading movement 1 must leave them
    // out, giving three statement lines and two system lines.
    insertLine(data, bank, bankKey, {4, 2, 0, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    // System key 11 carries origin form 469520, the value tst_bankreconciliation passes as its
    // deposit form, with origin record 77 and document 1. Its credit of 250 equals the statement's
    // 250.00 as a decimal, so correcting statement row 2 against system row 1 passes every check.
    insertLine(data, system, systemKey, {11, 1, 469520, 77, QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("250"), QStringLiteral("N")});
    insertLine(data, system, systemKey, {10, 1, 5, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    insertLine(data, system, systemKey, {12, 2, 5, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    // Deposit 77 starts with no clearing date and no document number. A correction fills them from
    // statement key 3, giving 2026-03-02 and 98765.
    data.execute(QStringLiteral("INSERT INTO DEPOSITOS_BANCARIOS_LOJAS_DINH (DEPOSITO_LOJA, NUMERO_DOCUMENTO) VALUES (77, 1)"));
}

} // namespace ReconciliationFixture
