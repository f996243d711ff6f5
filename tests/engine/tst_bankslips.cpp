// A receivables window's bank slips over its connection: the documents a
// final save loads with their nossos números (kept, taken from the
// account's range inside the save, or the title's own), the refusals that
// stop the save, the print that stores each number once, the remittance
// written whole, and a return file read into the return window's details.

#include "BankSlipTables.h"
#include "RecordsFixture.h"

#include "common/Errors.h"
#include "engine/records/FinalSave.h"
#include "engine/slips/BankSlips.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

// Each slot runs once per backend row added by initTestCase_data.
// concurrentSavesTakeDistinctNumbers skips every backend but Postgres.
class TestBankSlips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void ourNumbersAtTheSave_data();
    void ourNumbersAtTheSave();
    void refusalsStopTheSave_data();
    void refusalsStopTheSave();
    void concurrentSavesTakeDistinctNumbers();
    void printStoresEachNumberOnce();
    void remittanceWrittenWhole();
    void traceWithoutThePassword();
    void returnIntoTheWindow();
    void returnLogsEveryRowItStores();
};

namespace {

// A receivable title for slipsSql. The key is used as TITULO_RECEBER and in 'NF key', and the due
// date and amount are text pasted into the SQL as they stand.
struct Title
{
    int key;
    const char *due;
    const char *amount;
};

struct Env : RecordsEnv
{
    // The bank tables and the return form are made once per backend; every
    // test takes a copy of that installation.
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : RecordsEnv(std::move(installation), QStringLiteral("bankslips"),
                     [](Connection &dictionary, Connection &data) { BankSlipTables::create(dictionary, data); })
    {
        // The session gets the installation root. The C:\QMZ\COBRANCA paths used below are found
        // under it, as writeReturn and remittanceWrittenWhole show.
        session.installRoot = inst->root();
        grant(QStringLiteral("RETORNOS"), 1);
    }

    // The final save's text returning `titles` of `account`; `extra`
    // replaces columns by name.
    static QString slipsSql(const QList<Title> &titles, int account, const QMap<QString, QString> &extra = {})
    {
        // These are the columns the final save reads from COBRANCA_BANCARIA. SMTP_SENHA holds the
        // value that traceWithoutThePassword then looks for in the trace.
        QMap<QString, QString> columns = {
            {QStringLiteral("REMESSA"), QStringLiteral("'C:\\QMZ\\COBRANCA\\REMESSA.TXT'")},
            {QStringLiteral("AGENCIA_CEDENTE"), QStringLiteral("'1234'")},
            {QStringLiteral("CONTA_CORRENTE_CEDENTE"), QStringLiteral("'56789-0'")},
            {QStringLiteral("CODIGO_CEDENTE"), QStringLiteral("'123456'")},
            {QStringLiteral("CONTA_BANCARIA"), QString::number(account)},
            {QStringLiteral("BANCO"), QStringLiteral("'341'")},
            {QStringLiteral("CARTEIRA"), QStringLiteral("'109'")},
            {QStringLiteral("NOME_CEDENTE"), QStringLiteral("'Padaria São João Ltda'")},
            {QStringLiteral("ARQUIVO_REMESSA"), QStringLiteral("'CNAB240'")},
            {QStringLiteral("NOME_SACADO"), QStringLiteral("'José Conceição'")},
            {QStringLiteral("CPF_SACADO"), QStringLiteral("'123.456.789-09'")},
            {QStringLiteral("SMTP_SERVIDOR"), QStringLiteral("'smtp.exemplo.com.br'")},
            {QStringLiteral("SMTP_SENHA"), QStringLiteral("'segredo-do-smtp'")},
        };
        // Only a null QString drops a column, which the missing-column refusal uses. Any other
        // value replaces that column's SQL expression.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isNull())
                columns.remove(it.key());
            else
                columns[it.key()] = it.value();
        }
        QString sql = QStringLiteral("CREATE TEMP TABLE COBRANCA_BANCARIA AS ");
        QStringList selects;
        for (const Title &t : titles) {
            QStringList values;
            // QMap iterates in key order, so every SELECT lists the same columns in the same
            // order. UNION ALL lines columns up by position, so it needs that.
            for (auto it = columns.begin(); it != columns.end(); ++it)
                values << it.value() + QStringLiteral(" AS ") + it.key();
            values << QString::number(t.key) + QStringLiteral(" AS TITULO_RECEBER")
                   << QStringLiteral("'NF %1' AS TITULO").arg(t.key)
                   << QStringLiteral("'%1' AS DATA_VENCIMENTO").arg(QString::fromLatin1(t.due))
                   << QStringLiteral("CAST(%1 AS NUMERIC(15,2)) AS VALOR_DOCUMENTO").arg(QString::fromLatin1(t.amount));
            selects << QStringLiteral("SELECT ") + values.join(QStringLiteral(", "));
        }
        // One SELECT per title joined by UNION ALL, so the temporary table holds one row per
        // title.
        return sql + selects.join(QStringLiteral(" UNION ALL "));
    }

    struct Receivables
    {
        Window *window = nullptr;
        std::unique_ptr<FinalSave> finalSave;
        std::unique_ptr<BankSlips> slips;
        // One entry per paint call, holding the pages painted in it.
        QList<QList<BankSlipPage>> printed;
    };

    // The orders window standing for a receivables one, its final save
    // wired to its bank slips as the form window wires them.
    std::unique_ptr<Receivables> openReceivables(const QString &finalSaveSql)
    {
        // The final save text is set before the window opens.
        tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_GRAVACAO_FINAL"), finalSaveSql);
        auto r = std::make_unique<Receivables>();
        r->window = &open(QStringLiteral("PEDIDOS"));
        r->finalSave = std::make_unique<FinalSave>(*r->window->ops);
        r->slips = std::make_unique<BankSlips>(*r->window->form, session);
        // The lambdas capture the raw pointer rather than the unique_ptr, which is moved out on
        // return. The pointee does not move, and it lives as long as the returned object.
        Receivables *raw = r.get();
        // Painting is replaced: the pages are recorded and a stub PDF header is written at the
        // path that print returns.
        r->slips->services().paint = [raw](const BankSlipComponent &, const QList<BankSlipPage> &pages,
                                           const QString &path) {
            raw->printed << pages;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        };
        r->finalSave->loadBankSlips = [raw](const RowSet &rows) { raw->slips->load(rows); };
        SaveServices &services = r->window->save->services();
        // The window's save reaches the final save through this hook, and a rollback is passed on
        // to both the final save and the bank slips.
        services.finalSave = [raw](const QString &text) { return raw->finalSave->run(text); };
        services.rolledBack = [raw] {
            raw->finalSave->rolledBack();
            raw->slips->rolledBack();
        };
        // The robot and replication steps do nothing in these tests.
        services.callRobot = [] {};
        services.replicate = [] {};
        return r;
    }

    // A new order for customer 2, saved through the window so that the final save runs.
    void saveOrder(Receivables &r)
    {
        r.window->ops->insert();
        r.window->master().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
        r.window->save->run();
    }

    // A QVariant() argument stores NULL. ourNumbersAtTheSave uses that for a range whose current
    // number is unset, so the first title gets the range's first number.
    void account(int account, const QVariant &first, const QVariant &last, const QVariant &current)
    {
        session.dados->execute(QStringLiteral("INSERT INTO CONTAS_BANCARIAS_COBRANCAS (CONTA_BANCARIA, "
                                              "NOSSO_NUMERO_INICIAL, NOSSO_NUMERO_FINAL, NOSSO_NUMERO_ATUAL, "
                                              "LAYOUT_UTILIZADO) VALUES (:C, :I, :F, :A, 'CNAB240')"),
                               {{QStringLiteral("C"), account},
                                {QStringLiteral("I"), first},
                                {QStringLiteral("F"), last},
                                {QStringLiteral("A"), current}});
    }

    void storeNumber(int title, const QString &number)
    {
        session.dados->execute(
            QStringLiteral("INSERT INTO TITULOS_RECEBER_NOSSONUMERO (TITULO_RECEBER, NOSSO_NUMERO) VALUES (:T, :N)"),
            {{QStringLiteral("T"), title}, {QStringLiteral("N"), number}});
    }

    // "title=number" of every stored row, in title order.
    QStringList storedNumbers()
    {
        // Ordering by both columns makes the list comparable however the rows were inserted.
        const RowSet rows = session.dados->select(QStringLiteral(
            "SELECT TITULO_RECEBER, NOSSO_NUMERO FROM TITULOS_RECEBER_NOSSONUMERO ORDER BY TITULO_RECEBER, NOSSO_NUMERO"));
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << QStringLiteral("%1=%2").arg(wholeOf(rows.value(i, 0))).arg(rows.value(i, 1).toString());
        return list;
    }

    // One 240-position line of a return file, `fields` placed at their
    // 1-based positions over blanks.
    static QByteArray returnLine(std::initializer_list<std::pair<int, const char *>> fields)
    {
        // Unlike the QString helper in tst_bankfiles, this one builds bytes and ends each line
        // with CR LF, as the line is written to disk.
        QByteArray l(240, ' ');
        for (const auto &[at, text] : fields)
            l.replace(at - 1, qstrlen(text), text);
        return l + "\r\n";
    }

    // ROOT/COBRANCA/RETORNO.RET holding `lines`.
    void writeReturn(const QList<QByteArray> &lines)
    {
        // The file goes under the installation root's COBRANCA folder, which is where openReturn's
        // C:\QMZ\COBRANCA\RETORNO.RET path is read from.
        const QString folder = QDir(inst->root()).filePath(QStringLiteral("COBRANCA"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(QStringLiteral("RETORNO.RET")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const QByteArray &line : lines)
            file.write(line);
    }

    // A stored return window of account 1 reading RETORNO.RET.
    Window &openReturn()
    {
        // Saving the new return first gives it a stored key. The tests then edit the window and
        // read the file into it.
        Window &w = open(QStringLiteral("RETORNOS"));
        w.ops->insert();
        w.master().fieldByName(QStringLiteral("CONTA_BANCARIA")).setValue(1);
        w.master().fieldByName(QStringLiteral("ARQUIVO")).setValue(QStringLiteral("C:\\QMZ\\COBRANCA\\RETORNO.RET"));
        w.save->run();
        return w;
    }

    QVariant current(int account)
    {
        // NULL until a number has been taken from the range.
        return session.dados->selectValue(
            QStringLiteral("SELECT NOSSO_NUMERO_ATUAL FROM CONTAS_BANCARIAS_COBRANCAS WHERE CONTA_BANCARIA = :C"),
            {{QStringLiteral("C"), account}});
    }
};

// Titles 42 and 43, for 1234.56 and 500.00.
const QList<Title> kTwoTitles = {{42, "2026-02-10", "1234.56"}, {43, "2026-03-10", "500.00"}};

QStringList numbersOf(const BankSlipComponent &c)
{
    QStringList list;
    for (const BankSlipDocument &d : c.documentosCobranca)
        list << d.nossoNumero + (d.calculaDacNossoNumero ? QString() : QStringLiteral(" kept"));
    return list;
}

} // namespace

void TestBankSlips::ourNumbersAtTheSave_data()
{
    QTest::addColumn<QString>("before");   // "" none, "title=number" stored before
    QTest::addColumn<bool>("range");       // account 1 with 100 to 200
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<qint64>("current");   // NOSSO_NUMERO_ATUAL after; -1 none

    // Account 9 has no range row, so each title's key padded to eight digits is used, and nothing
    // is stored at the save.
    QTest::newRow("no range: the title's own number")
        << QString() << false << QStringList{QStringLiteral("00000042"), QStringLiteral("00000043")} << QStringList()
        << qint64(-1);
    // The stored "555" is used as it is, while title 43 falls back to its own key.
    QTest::newRow("a stored number is kept, its digit not computed")
        << QStringLiteral("42=555") << false << QStringList{QStringLiteral("555 kept"), QStringLiteral("00000043")}
        << QStringList{QStringLiteral("42=555")} << qint64(-1);
    // Range 100 to 200 with no current number: 100 and 101 are taken in title order, both are
    // stored, and current is left at 102.
    QTest::newRow("the range gives and stores at the save")
        << QString() << true << QStringList{QStringLiteral("100"), QStringLiteral("101")}
        << QStringList{QStringLiteral("42=100"), QStringLiteral("43=101")} << qint64(102);
    // A stored empty number counts as none and is overwritten with the range's number.
    QTest::newRow("an empty stored number is replaced")
        << QStringLiteral("42=") << true << QStringList{QStringLiteral("100"), QStringLiteral("101")}
        << QStringList{QStringLiteral("42=100"), QStringLiteral("43=101")} << qint64(102);
}

void TestBankSlips::ourNumbersAtTheSave()
{
    QFETCH(QString, before);
    QFETCH(bool, range);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, stored);
    QFETCH(qint64, current);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    if (range)
        env.account(1, 100, 200, QVariant());
    if (!before.isEmpty())
        env.storeNumber(before.section(QLatin1Char('='), 0, 0).toInt(), before.section(QLatin1Char('='), 1));
    // Account 1 when the row has a range, else account 9, which has no range row.
    auto r = env.openReceivables(Env::slipsSql(kTwoTitles, range ? 1 : 9));
    env.saveOrder(*r);
    QCOMPARE(numbersOf(*r->slips->component()), numbers);
    QCOMPARE(env.storedNumbers(), stored);
    if (current >= 0)
        QCOMPARE(wholeOf(env.current(1)), current);

    // A later save of the same titles takes no new number.
    r->window->ops->edit();
    r->window->save->run();
    if (range) {
        QCOMPARE(numbersOf(*r->slips->component()), (QStringList{QStringLiteral("100 kept"), QStringLiteral("101 kept")}));
        QCOMPARE(wholeOf(env.current(1)), current);
    }
    // In every row, the stored numbers are unchanged by the second save.
    QCOMPARE(env.storedNumbers(), stored);
}

void TestBankSlips::refusalsStopTheSave_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // Range 100 to 100 with current 100, set in refusalsStopTheSave, leaves no number for either
    // of the two titles.
    QTest::newRow("range exhausted")
        << Env::slipsSql(kTwoTitles, 1)
        << QStringLiteral("A Faixa de Nosso Número da Conta Bancária 1 Se Esgotou (100 a 100)");
    // The null value drops NOME_SACADO from the temporary table.
    QTest::newRow("missing column")
        << Env::slipsSql(kTwoTitles, 1, {{QStringLiteral("NOME_SACADO"), QString()}})
        << QStringLiteral("A Gravação Final (COBRANCA_BANCARIA) Não Retornou a Coluna NOME_SACADO, a Gravação Não Foi "
                          "Efetuada...");
    // Account 9 has no range. 123456789 has nine digits, one more than an own-key number may have.
    QTest::newRow("title too long for eight digits")
        << Env::slipsSql({{123456789, "2026-02-10", "10.00"}}, 9)
        << QStringLiteral("O Título 123456789 Tem Mais de 8 Dígitos e Não Cabe Como Nosso Número; Cadastre Uma Faixa "
                          "de Nosso Número para a Conta");
    // Only part of the message is checked, through contains; here that part is the refused path.
    QTest::newRow("remittance outside the bank folder")
        << Env::slipsSql(kTwoTitles, 9, {{QStringLiteral("REMESSA"), QStringLiteral("'/etc/REMESSA.TXT'")}})
        << QStringLiteral("/etc/REMESSA.TXT");
    QTest::newRow("bank without a layout")
        << Env::slipsSql(kTwoTitles, 9, {{QStringLiteral("BANCO"), QStringLiteral("'999'")}})
        << QStringLiteral("O banco 999 não tem layout de boleto neste programa (conhecidos: 237, 341).");
}

void TestBankSlips::refusalsStopTheSave()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Only account 1 has a range row. The other data rows use account 9, so account 1's current
    // number must still be 100 after their refusals too.
    env.account(1, 100, 100, 100);
    auto r = env.openReceivables(sql);
    const QString got = messageOf([&] { env.saveOrder(*r); });
    QVERIFY2(got.contains(message), qPrintable(got));
    // The refused save leaves the window's operation pending and stores no number.
    QVERIFY(r->window->form->operationPending());
    QCOMPARE(env.storedNumbers(), QStringList());
    QCOMPARE(wholeOf(env.current(1)), qint64(100));
}

void TestBankSlips::concurrentSavesTakeDistinctNumbers()
{
    TEST_INSTALLATION(inst);
    if (inst->backend() != Backend::Postgres)
        QSKIP("SQLite has one writer at a time");
    Env env(std::move(inst));
    env.account(1, 100, 200, 100);
    auto r = env.openReceivables(Env::slipsSql(kTwoTitles, 1));
    // The server process of the window's own connection, used to spot its lock wait in
    // pg_stat_activity.
    const qint64 pid = r->window->form->connection().serverProcessId();
    // Another user's save holds the account: it took 100 to 149 and has
    // not committed yet.
    std::unique_ptr<Connection> other = env.inst->openData();
    std::unique_ptr<Connection> watcher = env.inst->openData();
    other->begin();
    // This uncommitted update holds the account row, so the save's own claim on that row has to
    // wait for it.
    other->execute(QStringLiteral("UPDATE CONTAS_BANCARIAS_COBRANCAS SET NOSSO_NUMERO_ATUAL = 150 WHERE CONTA_BANCARIA = 1"));
    std::atomic<bool> waited{false};
    // Polls up to 1200 times, 25 ms apart (about 30 s), for the save's connection to show a Lock
    // wait. It then commits either way, so the save is never left blocked.
    std::thread commitWhenWaitedFor([&] {
        for (int i = 0; i < 1200 && !waited; ++i) {
            waited = !watcher->select(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = :P AND "
                                                     "wait_event_type = 'Lock'"),
                                      {{QStringLiteral("P"), pid}})
                           .isEmpty();
            if (!waited)
                QThread::msleep(25);
        }
        other->commit();
    });
    // Blocks until the other transaction commits; the save then sees 150 as the current number.
    env.saveOrder(*r);
    commitWhenWaitedFor.join();
    // `waited` shows that the save really queued behind the lock instead of reading the old value.
    QVERIFY(waited.load());
    QCOMPARE(numbersOf(*r->slips->component()), (QStringList{QStringLiteral("150"), QStringLiteral("151")}));
    QCOMPARE(wholeOf(env.current(1)), qint64(152));
}

void TestBankSlips::printStoresEachNumberOnce()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto r = env.openReceivables(Env::slipsSql(kTwoTitles, 9));
    // Printing before any save is refused because nothing is loaded yet.
    QCOMPARE(messageOf([&] { r->slips->print(); }),
             QStringLiteral("Boletos Indisponíveis...\nNão Há Boletos Carregados Nesta Janela; Grave o Registro Primeiro"));
    env.saveOrder(*r);
    // On account 9 the own-key numbers are stored at the first print. The second print adds no
    // rows.
    const QString path = r->slips->print();
    r->slips->print();
    QCOMPARE(env.storedNumbers(), (QStringList{QStringLiteral("42=00000042"), QStringLiteral("43=00000043")}));
    // The PDF goes under usuarios/ADMIN/ of the installation.
    QVERIFY(path.startsWith(QDir(env.inst->root()).filePath(QStringLiteral("usuarios/ADMIN/"))));
    // Two print calls, each painting both titles.
    QCOMPARE(r->printed.size(), 2);
    const QList<BankSlipPage> &pages = r->printed[0];
    QCOMPARE(pages.size(), 2);
    // Worked out apart from the program: Itaú, wallet 109, agency 1234,
    // account 56789.
    QCOMPARE(pages[0].barcode, QStringLiteral("34191135300001234561090000004241234567897000"));
    QCOMPARE(pages[0].typedLine, QStringLiteral("34191.09008 00004.241238 45678.970000 1 13530000123456"));
    // The printed nosso número and bank code each carry one check digit after a dash.
    QCOMPARE(pages[0].ourNumberPrinted, QStringLiteral("00000042-4"));
    QCOMPARE(pages[0].bankCodePrinted, QStringLiteral("341-7"));
    QCOMPARE(pages[1].barcode, QStringLiteral("34195138100000500001090000004321234567897000"));
    QCOMPARE(pages[1].typedLine, QStringLiteral("34191.09008 00004.321238 45678.970000 5 13810000050000"));
}

void TestBankSlips::remittanceWrittenWhole()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto r = env.openReceivables(Env::slipsSql(kTwoTitles, 9));
    env.saveOrder(*r);
    const QString folder = QDir(env.inst->root()).filePath(QStringLiteral("COBRANCA"));
    // A folder that cannot be made: nothing is written.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(messageOf([&] { r->slips->writeRemittance(); }),
             QStringLiteral("Boleto Indisponível...\nNão Foi Possível Criar a Pasta ") + folder);
    QVERIFY(QFile::remove(folder));

    // Once the blocker is removed, the same call writes the file.
    r->slips->writeRemittance();
    QFile file(QDir(folder).filePath(QStringLiteral("REMESSA.TXT")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Eight records: two headers, a P and a Q for each title (no R, as neither has a fine), and
    // two trailers. Each record is 240 positions plus the CR before its LF, 241 bytes.
    QCOMPARE(lines.size(), 9); // 8 records and the empty rest after the last break
    for (qsizetype i = 0; i < 8; ++i) {
        QCOMPARE(lines[i].size(), 241);
        QVERIFY(lines[i].endsWith('\r'));
    }
    // Index 37 is position 38: the nosso número padded with blanks to 20.
    QCOMPARE(lines[2].mid(37, 20), QByteArray("00000042            "));
    // Index 33 is position 34 of the Q segment: the payer name in plain uppercase, padded to 40.
    QCOMPARE(lines[3].mid(33, 40), QByteArray("JOSE CONCEICAO                          "));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("REMESSA.TXT")});
}

void TestBankSlips::traceWithoutThePassword()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QObject owner;
    QStringList lines;
    env.session.sqlTrace.setSink(&owner, [&lines](const QString &line) { lines << line; });
    auto r = env.openReceivables(Env::slipsSql(kTwoTitles, 9));
    env.saveOrder(*r);
    QVERIFY(lines.contains(BankSlips::kTraceInstance));
    // The trace names the password field as it is filled, but its value never appears in it; the
    // component still receives the value.
    QVERIFY(lines.contains(QStringLiteral("Preenchendo PadroesBoleto.PadroesBoletoEmail.SMTP.Senha")));
    QVERIFY(lines.contains(QStringLiteral("Preenchendo DocumentosCobranca[1]")));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("segredo-do-smtp")));
    QCOMPARE(r->slips->component()->padroesBoleto.padroesBoletoEmail.smtp.senha, QStringLiteral("segredo-do-smtp"));
}

void TestBankSlips::returnIntoTheWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.account(1, 100, 200, QVariant());
    // A pointer to the static helper, to keep the calls below short.
    const auto line = &Env::returnLine;
    // One T/U pair with occurrence 03, nosso número "100" and control 42. "0848" at position 214
    // gives two reasons.
    env.writeReturn(
        {line({{1, "341"}, {4, "0000"}, {8, "0"}, {143, "2"}}), line({{1, "341"}, {4, "0001"}, {8, "1"}, {34, "123456"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00001"}, {14, "T"}, {16, "03"}, {18, "01234"},
               {24, "000000056789"}, {36, "0"}, {38, "100"}, {58, "1"}, {59, "NF 42"}, {106, "42"},
               {199, "000000000000000"}, {214, "0848"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00002"}, {14, "U"}, {16, "03"}, {18, "000000000000000"},
               {33, "000000000000000"}, {48, "000000000000000"}, {63, "000000000000000"}, {78, "000000000000000"},
               {93, "000000000000000"}, {108, "000000000000000"}, {123, "000000000000000"}, {138, "11022026"},
               {146, "00000000"}}),
         line({{1, "341"}, {4, "0001"}, {8, "5"}, {18, "000004"}}),
         line({{1, "341"}, {4, "9999"}, {8, "9"}, {18, "000001"}, {24, "000006"}})});

    RecordsEnv::Window &w = env.openReturn();
    BankSlips slips(*w.form, env.session);
    // The window is put in edit before the read and saved after it, so that the read's rows are
    // stored with that save.
    w.ops->edit();
    slips.readReturn();
    w.save->run();

    const RowSet occurrences = env.session.dados->select(QStringLiteral(
        "SELECT COBRANCA_BANCARIA_RETORNO_OCORR, COBRANCA_BANCARIA_RETORNO, CODIGO_OCORRENCIA, NOSSO_NUMERO, "
        "NUMERO_CONTROLE, DATA_OCORRENCIA FROM COBRANCAS_BANCARIAS_RETORNOS_OC"));
    QCOMPARE(occurrences.rowCount(), 1);
    const qint64 returnKey = wholeOf(env.session.dados->selectValue(
        QStringLiteral("SELECT MAX(COBRANCA_BANCARIA_RETORNO) FROM COBRANCAS_BANCARIAS_RETORNOS")));
    // The occurrence belongs to the newest return, the one openReturn saved.
    QCOMPARE(wholeOf(occurrences.value(0, 1)), returnKey);
    QCOMPARE(occurrences.value(0, 2).toString(), QStringLiteral("03"));
    QCOMPARE(occurrences.value(0, 3).toString(), QStringLiteral("100"));
    QCOMPARE(occurrences.value(0, 4).toString(), QStringLiteral("42"));
    const RowSet reasons = env.session.dados->select(QStringLiteral(
        "SELECT COBRANCA_BANCARIA_RETORNO, COBRANCA_BANCARIA_RETORNO_OCORR, NUMERO_CONTROLE, NOSSO_NUMERO, "
        "MOTIVO_OCORRENCIA_CODIGO, MOTIVO_OCORRENCIA_DESCRICAO FROM COBRANCAS_BANCARIAS_RETORNOS_MO "
        "ORDER BY COBRANCA_BANCARIA_RETORNO_MOTIVO"));
    // Reasons 08 and 48 come from "0848". Each repeats the return key, the occurrence key, the
    // control number and the nosso número, and ordering by their own key follows the file order.
    QCOMPARE(reasons.rowCount(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        QCOMPARE(wholeOf(reasons.value(i, 0)), returnKey);
        QCOMPARE(wholeOf(reasons.value(i, 1)), wholeOf(occurrences.value(0, 0)));
        QCOMPARE(reasons.value(i, 2).toString(), QStringLiteral("42"));
        QCOMPARE(reasons.value(i, 3).toString(), QStringLiteral("100"));
    }
    QCOMPARE(reasons.value(0, 4).toString(), QStringLiteral("08"));
    QCOMPARE(reasons.value(0, 5).toString(), QStringLiteral("Nosso Número Inválido"));
    QCOMPARE(reasons.value(1, 4).toString(), QStringLiteral("48"));
    QCOMPARE(reasons.value(1, 5).toString(), QStringLiteral("CEP Inválido"));
}

// Every row a return stores is in the change log once, field by field, and
// a return read and then cancelled leaves neither rows nor log behind. On
// SQLite the read takes the window's write lock and posts its rows at once;
// the log of a save there is written after its commit.
void TestBankSlips::returnLogsEveryRowItStores()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.account(1, 100, 200, QVariant());
    const auto line = &Env::returnLine;
    // Three occurrences: the first with interest, a payment and two
    // reasons, the second with none, the third with one.
    const char *const zero = "000000000000000";
    // The lot trailer counts 8 lines (header, six segments and trailer) and the file trailer
    // counts 10.
    env.writeReturn(
        {line({{1, "341"}, {4, "0000"}, {8, "0"}, {143, "2"}}), line({{1, "341"}, {4, "0001"}, {8, "1"}, {34, "123456"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00001"}, {14, "T"}, {16, "06"}, {18, "01234"},
               {24, "000000056789"}, {36, "0"}, {38, "100"}, {58, "1"}, {59, "NF 42"}, {106, "42"}, {199, zero},
               {214, "0102"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00002"}, {14, "U"}, {16, "06"}, {18, "000000000000012"},
               {33, zero}, {48, zero}, {63, zero}, {78, "000000000123456"}, {93, zero}, {108, zero}, {123, zero},
               {138, "11022026"}, {146, "00000000"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00003"}, {14, "T"}, {16, "02"}, {18, "01234"},
               {24, "000000056789"}, {36, "0"}, {38, "101"}, {58, "1"}, {59, "NF 43"}, {106, "43"}, {199, zero},
               {214, "00"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00004"}, {14, "U"}, {16, "02"}, {18, zero}, {33, zero},
               {48, zero}, {63, zero}, {78, zero}, {93, zero}, {108, zero}, {123, zero}, {138, "12022026"},
               {146, "00000000"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00005"}, {14, "T"}, {16, "03"}, {18, "01234"},
               {24, "000000056789"}, {36, "0"}, {38, "102"}, {58, "1"}, {59, "NF 44"}, {106, "44"}, {199, zero},
               {214, "48"}}),
         line({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00006"}, {14, "U"}, {16, "03"}, {18, zero}, {33, zero},
               {48, zero}, {63, zero}, {78, zero}, {93, zero}, {108, zero}, {123, zero}, {138, "13022026"},
               {146, "00000000"}}),
         line({{1, "341"}, {4, "0001"}, {8, "5"}, {18, "000008"}}),
         line({{1, "341"}, {4, "9999"}, {8, "9"}, {18, "000001"}, {24, "000010"}})});

    RecordsEnv::Window &w = env.openReturn();
    // The first master field holds the return's key.
    const QString returnKey = QString::number(wholeOf(w.master().field(0).value()));
    // Each entry reads "CAMPO ANTERIOR|ATUAL [CHAVE FORMULARIO]". The list is sorted because the
    // order of the log rows is not relied on.
    const auto logged = [&env](const char *table) {
        const RowSet rows = env.session.dados->select(
            QStringLiteral("SELECT CAMPO, ANTERIOR, ATUAL, CHAVE, FORMULARIO FROM QMZ_LOG_DADOS.LOG_DADOS "
                           "WHERE TABELA = :T"),
            {{QStringLiteral("T"), QString::fromLatin1(table)}});
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            list << QStringLiteral("%1 %2|%3 [%4 %5]")
                        .arg(rows.value(i, 0).toString(), rows.value(i, 1).toString(), rows.value(i, 2).toString(),
                             rows.value(i, 3).toString(), rows.value(i, 4).toString());
        }
        list.sort();
        return list;
    };
    const QStringList masterLog = logged("COBRANCAS_BANCARIAS_RETORNOS");
    // openReturn's own save logged five fields of the return.
    QCOMPARE(masterLog.size(), 5);

    BankSlips slips(*w.form, env.session);
    w.ops->edit();
    slips.readReturn();
    w.save->run();

    // The keys the tables gave, in the file's order.
    QStringList occurrenceKeys;
    // Ordering by NUMERO_CONTROLE (42, 43, 44) gives the file's order.
    const RowSet stored = env.session.dados->select(QStringLiteral(
        "SELECT COBRANCA_BANCARIA_RETORNO_OCORR FROM COBRANCAS_BANCARIAS_RETORNOS_OC ORDER BY NUMERO_CONTROLE"));
    for (qsizetype i = 0; i < stored.rowCount(); ++i)
        occurrenceKeys << QString::number(wholeOf(stored.value(i, 0)));
    QCOMPARE(occurrenceKeys.size(), 3);
    // 01 and 02 for the first occurrence, none for "00", and 48 for the third.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM COBRANCAS_BANCARIAS_RETORNOS_MO")), 3);

    // Every occurrence and reason row is logged under the return's key and the RETORNOS form, not
    // under a key of its own.
    const QString tail = QStringLiteral(" [%1 RETORNOS]").arg(returnKey);
    // Every row's origin: the form, the return's table and the return. A
    // row's own key comes from its insert, after the row was logged.
    const QStringList stamps = {QStringLiteral("FORMULARIO_ORIGEM |200101"),
                                QStringLiteral("TAB_MASTER_ORIGEM |100103"),
                                QStringLiteral("REG_MASTER_ORIGEM |") + returnKey};
    QStringList occurrenceLog;
    const struct
    {
        // Amounts are logged with a decimal comma: interest 12 cents as "0,12" and paid 123456 as
        // "1234,56". Dates are logged as day/month/year.
        const char *code, *number, *control, *date, *interest, *paid;
    } occurrences[] = {{"06", "100", "42", "11/02/2026", "0,12", "1234,56"},
                       {"02", "101", "43", "12/02/2026", "0", "0"},
                       {"03", "102", "44", "13/02/2026", "0", "0"}};
    for (int i = 0; i < 3; ++i) {
        const auto &o = occurrences[i];
        // Each row is an insert, so every previous value is empty. These 22 fields plus the 3
        // stamps make 25 log lines per occurrence.
        const QStringList fields = {
            QStringLiteral("COBRANCA_BANCARIA_RETORNO |") + returnKey,
            QStringLiteral("AGENCIA |1234"),
            QStringLiteral("BANCO |341"),
            QStringLiteral("CARTEIRA |1"),
            QStringLiteral("CODIGO_CEDENTE |123456"),
            QStringLiteral("CODIGO_OCORRENCIA |") + QLatin1String(o.code),
            QStringLiteral("CONTA_CORRENTE |56789-0"),
            QStringLiteral("NOSSO_NUMERO |") + QLatin1String(o.number),
            QStringLiteral("NUMERO_CONTROLE |") + QLatin1String(o.control),
            QStringLiteral("NUMERO_DOCUMENTO |NF ") + QLatin1String(o.control),
            QStringLiteral("PAGAMENTO |"),
            QStringLiteral("DATA_OCORRENCIA |") + QLatin1String(o.date),
            QStringLiteral("VALOR_JUROS_PAGO |") + QLatin1String(o.interest),
            QStringLiteral("VALOR_PAGO |") + QLatin1String(o.paid),
            QStringLiteral("VALOR_CREDITO |0"),
            QStringLiteral("VALOR_DESCONTO |0"),
            QStringLiteral("VALOR_MULTA_PAGA |0"),
            QStringLiteral("VALOR_OUTROS_ACRESCIMOS |0"),
            QStringLiteral("VALOR_TAXA_COBRANCA |0"),
            QStringLiteral("VALOR_ABATIMENTO |0"),
            QStringLiteral("VALOR_OUTRAS_DESPESAS |0"),
            QStringLiteral("VALOR_IOF |0"),
        };
        for (const QString &f : fields + stamps)
            occurrenceLog << f + tail;
    }
    occurrenceLog.sort();
    QCOMPARE(logged("COBRANCAS_BANCARIAS_RETORNOS_OC"), occurrenceLog);

    QStringList reasonLog;
    const struct
    {
        int occurrence;
        const char *control, *number, *code, *description;
    } reasons[] = {{0, "42", "100", "01", "Por Saldo"},
                   {0, "42", "100", "02", "Por Conta"},
                   {2, "44", "102", "48", "CEP Inválido"}};
    for (int i = 0; i < 3; ++i) {
        const auto &r = reasons[i];
        // 6 fields plus 3 stamps make 9 log lines per reason.
        const QStringList fields = {
            QStringLiteral("COBRANCA_BANCARIA_RETORNO |") + returnKey,
            QStringLiteral("COBRANCA_BANCARIA_RETORNO_OCORR |") + occurrenceKeys[r.occurrence],
            QStringLiteral("NUMERO_CONTROLE |") + QLatin1String(r.control),
            QStringLiteral("NOSSO_NUMERO |") + QLatin1String(r.number),
            QStringLiteral("MOTIVO_OCORRENCIA_CODIGO |") + QLatin1String(r.code),
            QStringLiteral("MOTIVO_OCORRENCIA_DESCRICAO |") + QString::fromUtf8(r.description),
        };
        for (const QString &f : fields + stamps)
            reasonLog << f + tail;
    }
    reasonLog.sort();
    QCOMPARE(logged("COBRANCAS_BANCARIAS_RETORNOS_MO"), reasonLog);
    // The return itself did not change.
    QCOMPARE(logged("COBRANCAS_BANCARIAS_RETORNOS"), masterLog);

    // The same file read again and cancelled: nothing more is stored or
    // logged, and the window's lock is given back.
    w.ops->edit();
    slips.readReturn();
    w.ops->cancelConfirmed();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM COBRANCAS_BANCARIAS_RETORNOS_OC")), 3);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM COBRANCAS_BANCARIAS_RETORNOS_MO")), 3);
    // 5 + 3 × 25 + 3 × 9 = 107, the same count as before the cancel, so the cancelled read logged
    // nothing.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS WHERE FORMULARIO = 'RETORNOS'")),
             qint64(5 + 75 + 27));
    // A write through the session's data connection after the cancel must go through and touch the
    // one account row.
    QCOMPARE(env.session.dados->execute(QStringLiteral("UPDATE CONTAS_BANCARIAS_COBRANCAS SET LAYOUT_UTILIZADO = "
                                                       "'CNAB240' WHERE CONTA_BANCARIA = 1")),
             qint64(1));
}

QTEST_GUILESS_MAIN(TestBankSlips)
#include "tst_bankslips.moc"
