// Numbers in the form window as a user reads and types them, offscreen on
// both backends: the record view's editors and the grid's cells show the
// dictionary's display format the pt_BR way (a format that is none shows
// the value plain); an editor being typed in shows the plain number and
// takes it either way; an amount larger than its column is refused with the
// field's name before anything is written, and decimals beyond the column's
// scale are rounded as the format shows them.

#include "PerBackend.h"
#include "SampleSession.h"
#include "ShownFormWindow.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "common/Decimal.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

struct Env : SampleSession
{
    QStringList reported;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &d = *session.dados;
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        d.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                 "NAVEGACAO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        d.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        d.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (1, 'P1', 1, 0)"));
    }
    ~Env() { session.executionLog.flush(); }

    // The format of the order's total and of its items' price.
    void setFormat(const QString &format)
    {
        session.dicionario->execute(QStringLiteral("UPDATE CAMPOS SET FORMATACAO = :F WHERE CAMPO IN ('TOTAL', 'PRECO')"),
                                    {{QStringLiteral("F"), format}});
    }

    void setAmounts(const QString &plain)
    {
        const QVariant value = QVariant::fromValue(*Decimal::parsePlain(plain));
        session.dados->execute(QStringLiteral("UPDATE PEDIDOS SET TOTAL = :V WHERE PEDIDO = 1"), {{QStringLiteral("V"), value}});
        session.dados->execute(QStringLiteral("UPDATE PEDIDOS_ITENS SET PRECO = :V WHERE PEDIDO = 1"),
                               {{QStringLiteral("V"), value}});
    }

    // Order `order` in the form window, its items in the grid; with none
    // the window opens empty, ready for a new order.
    std::unique_ptr<TFExecute> open(qint64 order = 1)
    {
        reported.clear();
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        OpenRequest o;
        o.currentObjectCode = QStringLiteral("PEDIDOS");
        o.recordKeyToEdit = order;
        return shownActive(std::unique_ptr<TFExecute>(TFExecute::create(session, o)));
    }

    // The order's total as saved, read on a connection of its own.
    QString savedTotal()
    {
        const QVariant v = inst->openData()->selectValue(QStringLiteral("SELECT TOTAL FROM PEDIDOS WHERE PEDIDO = 1"));
        return Decimal::fromVariant(v).value_or(Decimal()).rounded(2).toString();
    }
};

PerBackend<Env> environments;

QLineEdit *totalEdit(TFExecute &w)
{
    return qobject_cast<QLineEdit *>(w.control(QStringLiteral("EDT10_TOTAL")));
}

// The items grid's price cell of the first row.
QModelIndex priceCell(TFExecute &w)
{
    DataGrid *grid = w.grid(QStringLiteral("DBGrid20"));
    if (!grid)
        return {};
    const QAbstractItemModel *m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Preço"))
            return m->index(0, c);
    }
    return {};
}

void click(TFExecute &w, const char *button)
{
    QToolButton *b = w.toolButton(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types `text` over what the editor holds and leaves it with Tab.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

void answerConfirmation(bool yes)
{
    QTimer::singleShot(0, [yes] {
        TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
        QTRY_VERIFY(dialog.isVisible());
        QTest::mouseClick(yes ? dialog.btnSim : dialog.btnNao, Qt::LeftButton);
    });
}

const QString kMoney = QStringLiteral("#,##0.00");

} // namespace

class TestFieldFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void cleanupTestCase() { environments.clear(); }
    void shown_data();
    void shown();
    void typed_data();
    void typed();
    void newRecordShowsItsZero();
    void amountLargerThanItsColumn();
};

void TestFieldFormats::shown_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char *name, const QString &format, const char *stored, const char *shown) {
        QTest::newRow(name) << format << QString::fromLatin1(stored) << QString::fromUtf8(shown);
    };
    row("money", kMoney, "1454.05", "1.454,05");
    row("money zero", kMoney, "0", "0,00");
    row("money negative millions", kMoney, "-1234567.8", "-1.234.567,80");
    row("thousands the short way", QStringLiteral(",0.00"), "1415.06", "1.415,06");
    row("whole, half away from zero", QStringLiteral("#,##0"), "1454.5", "1.455");
    row("three places", QStringLiteral("0.000"), "2.5", "2,500");
    row("currency", QStringLiteral("%m"), "7", "R$ 7,00");
    row("no format", QString(), "1454.05", "1454,05");
    row("not a format: text", QStringLiteral("abc"), "1454.05", "1454,05");
    row("not a format: empty sections", QStringLiteral(";"), "1454.05", "1454,05");
    row("not a format: an edit mask", QStringLiteral("!99999-999;0;_"), "1454.05", "1454,05");
    row("not a format: more places than a number holds", QStringLiteral("0.") + QString(35, QLatin1Char('0')), "1454.05",
        "1454,05");
}

// The record view's editor, away from the focus, and the grid's cell show
// the same text.
void TestFieldFormats::shown()
{
    QFETCH(QString, format);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    PER_BACKEND(env, environments);
    env->setFormat(format);
    env->setAmounts(stored);
    auto w = env->open();
    QLineEdit *total = totalEdit(*w);
    QVERIFY(total);
    QVERIFY(!total->hasFocus());
    QCOMPARE(total->text(), shown);
    const QModelIndex price = priceCell(*w);
    QVERIFY(price.isValid());
    QCOMPARE(price.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(env->reported, QStringList());
}

void TestFieldFormats::typed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("as the format shows it") << QStringLiteral("2.345,60") << QStringLiteral("2345.60") << QStringLiteral("2.345,60");
    QTest::newRow("plain, decimal comma") << QStringLiteral("2345,6") << QStringLiteral("2345.60") << QStringLiteral("2.345,60");
    QTest::newRow("plain, decimal point") << QStringLiteral("2345.6") << QStringLiteral("2345.60") << QStringLiteral("2.345,60");
    QTest::newRow("thousands without decimals") << QStringLiteral("1.234") << QStringLiteral("1234.00") << QStringLiteral("1.234,00");
    QTest::newRow("a half with its point") << QStringLiteral("0.5") << QStringLiteral("0.50") << QStringLiteral("0,50");
    QTest::newRow("beyond the scale, half away from zero") << QStringLiteral("1,005") << QStringLiteral("1.01")
                                                           << QStringLiteral("1,01");
    QTest::newRow("negative") << QStringLiteral("-7") << QStringLiteral("-7.00") << QStringLiteral("-7,00");
}

// Typing in the record view: the editor with the focus holds the plain
// number; what is typed, either way, is saved and shown formatted.
void TestFieldFormats::typed()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, shown);
    PER_BACKEND(env, environments);
    env->setFormat(kMoney);
    env->setAmounts(QStringLiteral("1454.05"));
    auto w = env->open();
    QLineEdit *total = totalEdit(*w);
    QVERIFY(total);
    QCOMPARE(total->text(), QStringLiteral("1.454,05"));
    click(*w, "SpeedButton8");
    QCOMPARE(w->session().mode(), QLatin1Char('A'));
    total->setFocus();
    QCOMPARE(total->text(), QStringLiteral("1454,05"));
    typeInto(total, typed);
    QVERIFY(!total->hasFocus());
    QCOMPARE(total->text(), shown);
    // The grid's editor starts from the plain number too.
    const QModelIndex price = priceCell(*w);
    QCOMPARE(price.data(Qt::EditRole).toString(), QStringLiteral("1454,05"));
    click(*w, "SpeedButton3");
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(env->savedTotal(), saved);
}

void TestFieldFormats::newRecordShowsItsZero()
{
    PER_BACKEND(env, environments);
    env->setFormat(kMoney);
    auto w = env->open(0);
    click(*w, "SpeedButton1");
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    QCOMPARE(totalEdit(*w)->text(), QStringLiteral("0,00"));
    answerConfirmation(true);
    click(*w, "SpeedButton17");
    QVERIFY(!w->session().operationPending());
    QCOMPARE(env->reported, QStringList());
}

// NUMERIC(15,2): thirteen integer digits at most. A longer amount, typed
// into the record view or the grid or given by code, is refused with the
// field's title and the field keeps what it had; nothing of it reaches the
// table, where SQLite would keep 1.0e+32 and PostgreSQL refuse in English.
void TestFieldFormats::amountLargerThanItsColumn()
{
    PER_BACKEND(env, environments);
    env->setFormat(kMoney);
    env->setAmounts(QStringLiteral("10"));
    auto w = env->open();
    QLineEdit *total = totalEdit(*w);
    QVERIFY(total);
    click(*w, "SpeedButton8");
    Field &totalField = w->session().model().masterDataSet().fieldByName(QStringLiteral("TOTAL"));

    const struct
    {
        const char *typed;
        const char *message;
    } refused[] = {
        {"12345678901234567890123456789012", "Valor Acima do Tamanho do Campo Total..."},
        {"10000000000000", "Valor Acima do Tamanho do Campo Total..."},
        // Rounded to the scale it needs a fourteenth digit.
        {"9999999999999,995", "Valor Acima do Tamanho do Campo Total..."},
    };
    for (const auto &r : refused) {
        env->reported.clear();
        typeInto(total, QString::fromLatin1(r.typed));
        QCOMPARE(env->reported, QStringList{QString::fromUtf8(r.message)});
        QCOMPARE(totalField.asDecimal().toString(), QStringLiteral("10"));
        QCOMPARE(total->text(), QStringLiteral("10,00"));
    }

    // The grid's cell and a value given by code are refused alike.
    env->reported.clear();
    const QModelIndex price = priceCell(*w);
    QVERIFY(price.isValid());
    QVERIFY(!w->grid(QStringLiteral("DBGrid20"))->model()->setData(price, QStringLiteral("123456789012345678"), Qt::EditRole));
    QCOMPARE(env->reported, QStringList{QStringLiteral("Valor Acima do Tamanho do Campo Preço...")});
    QString thrown;
    try {
        totalField.setValue(QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("100000000000000000000"))));
    } catch (const UserError &e) {
        thrown = e.message();
    }
    QCOMPARE(thrown, QStringLiteral("Valor Acima do Tamanho do Campo Total..."));

    // The largest amount the column holds is kept to the cent.
    env->reported.clear();
    typeInto(total, QStringLiteral("9.999.999.999.999,99"));
    QCOMPARE(env->reported, QStringList());
    click(*w, "SpeedButton3");
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(env->savedTotal(), QStringLiteral("9999999999999.99"));
    const QVariant itemPrice =
        env->inst->openData()->selectValue(QStringLiteral("SELECT PRECO FROM PEDIDOS_ITENS WHERE PEDIDO = 1"));
    QCOMPARE(Decimal::fromVariant(itemPrice).value_or(Decimal(-1)).rounded(2).toString(), QStringLiteral("10.00"));
}

QTEST_MAIN(TestFieldFormats)
#include "tst_fieldformats.moc"
