// Remote names as the EDI robot takes them: the mask matched on our side and
// the names that are never downloaded.

#include "engine/edi/EdiRemoteNames.h"

#include <QTest>

class TestEdiRemoteNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a mask and the names expected back from the fixed listing in matching(); the
    // expected lists are in code-unit order (upper case before lower), not in listing order, and
    // "*.*" also takes NOTA, which has no dot.
    void matching_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("extension, any case") << "*.txt" << QStringList{"B.TXT", "a.txt"};
        QTest::newRow("every name") << "*.*" << QStringList{"B.TXT", "NOTA", "a.txt", "ped1.not"};
        // The upper-case mask picks the lower-case name, and '?' stands for the single digit.
        QTest::newRow("prefix and one character") << "PED?.NOT" << QStringList{"ped1.not"};
        QTest::newRow("no match") << "*.zip" << QStringList{};
    }

    void matching()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, expected);
        const QStringList listed = {"a.txt", "ped1.not", "NOTA", "B.TXT"};
        QCOMPARE(EdiRemoteNames::matching(listed, mask), expected);
    }

    void safeNames()
    {
        // The expected result is true for the first two and false for "a..b": a name holding ".."
        // is refused even with no separator, while spaces and mixed case pass.
        for (const char *name : {"PEDIDO1.txt", "retorno 2.NOT", "a..b"})
            QCOMPARE(EdiRemoteNames::isSafe(QString::fromLatin1(name)), QByteArray(name) != "a..b");
        // Either separator, a newline, the empty name, "." and ".." must each be refused; the name
        // is printed if one gets through.
        for (const char *name : {"../x", "..", "dir/x", "dir\\x", "x\ny", "", "."})
            QVERIFY2(!EdiRemoteNames::isSafe(QString::fromLatin1(name)), name);
    }
};

QTEST_GUILESS_MAIN(TestEdiRemoteNames)
#include "tst_ediremotenames.moc"
