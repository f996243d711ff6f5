// The object designer's CRM page without widgets, on both backends: a new
// column row under the current tab's ORDEM, save and delete of a tab (its
// columns kept), stamps and log rows, and the one CRM row of the special
// forms, made when absent and never logged.
#include "TestInstallation.h"

#include "common/dataset/Dataset.h"
#include "designer/CrmTabDefinitions.h"
#include "designer/DesignerWrites.h"

#include <QTest>

namespace {

qint64 crmCount(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toLongLong();
}

} // namespace

class TestCrmTabDefinitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void tabsAndTheirColumns();
    void specialFormsRow();
};

void TestCrmTabDefinitions::tabsAndTheirColumns()
{
    TEST_INSTALLATION(inst);
    std::unique_ptr<Connection> dic = inst->openDictionary();
    DesignerWrites writes(*dic, QStringLiteral("ANA"));
    CrmTabDefinitions store(writes);
    store.open();
    QCOMPARE(store.currentCode(), QString());

    store.newTab();
    store.tabs().fieldByName(QStringLiteral("ORDEM")).setValue(5);
    store.tabs().fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Pedidos"));
    store.tabs().fieldByName(QStringLiteral("ACIONAMENTO")).setValue(QStringLiteral("PEDIDOS"));
    store.save();
    QCOMPARE(store.currentCode(), QStringLiteral("5"));
    QCOMPARE(dic->selectValue(QStringLiteral("SELECT LOGIN_CRIACAO FROM CRM_PARAMS WHERE ORDEM = 5")).toString(),
             QStringLiteral("ANA"));

    // A column row takes the current tab's ORDEM; ORDEM_CAMPO is typed.
    store.columns().append();
    store.columns().fieldByName(QStringLiteral("ORDEM_CAMPO")).setValue(3);
    store.columns().fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("PEDIDO"));
    store.save();
    QCOMPARE(crmCount(*dic, QStringLiteral("SELECT COUNT(*) FROM CRM_CAMPOS WHERE ORDEM = 5 AND ORDEM_CAMPO = 3")), 1);
    QVERIFY(crmCount(*dic, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO "
                                          "WHERE TABELA = 'CRM_CAMPOS'")) > 0);

    // A second tab, then the first deleted without asking: its columns stay.
    store.newTab();
    store.tabs().fieldByName(QStringLiteral("ORDEM")).setValue(7);
    store.save();
    store.showCode(QStringLiteral("5"));
    QCOMPARE(store.currentCode(), QStringLiteral("5"));
    QCOMPARE(store.columns().rowCount(), 1);
    store.deleteTab();
    QCOMPARE(crmCount(*dic, QStringLiteral("SELECT COUNT(*) FROM CRM_PARAMS")), 1);
    QCOMPARE(crmCount(*dic, QStringLiteral("SELECT COUNT(*) FROM CRM_CAMPOS WHERE ORDEM = 5")), 1);
    QCOMPARE(store.tabs().rowCount(), 1);
    QVERIFY(!store.hasUnsavedWork());
}

void TestCrmTabDefinitions::specialFormsRow()
{
    TEST_INSTALLATION(inst);
    std::unique_ptr<Connection> dic = inst->openDictionary();
    DesignerWrites writes(*dic, QStringLiteral("ANA"));
    CrmTabDefinitions store(writes);
    QCOMPARE(store.specialForms().pessoaFisica, QString());
    store.saveSpecialForms({QStringLiteral("PF"), QStringLiteral("PJ"), QStringLiteral("PEDIDOS"), QString(),
                            QStringLiteral("COBRANCAS")});
    store.saveSpecialForms({QStringLiteral("PESSOAS_FISICAS"), QStringLiteral("PJ"), QStringLiteral("PEDIDOS"),
                            QStringLiteral("SAC"), QStringLiteral("COBRANCAS")});
    QCOMPARE(crmCount(*dic, QStringLiteral("SELECT COUNT(*) FROM CRM")), 1);
    const CrmSpecialForms back = store.specialForms();
    QCOMPARE(back.pessoaFisica, QStringLiteral("PESSOAS_FISICAS"));
    QCOMPARE(back.sac, QStringLiteral("SAC"));
    QCOMPARE(back.cobranca, QStringLiteral("COBRANCAS"));
    QCOMPARE(crmCount(*dic, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE TABELA = 'CRM'")),
             0);
}

QTEST_GUILESS_MAIN(TestCrmTabDefinitions)
#include "tst_crmtabdefinitions.moc"
