// Names written for the Windows program, read on this machine: each row is a
// name as a dictionary or a final-save result stores it, and where it must
// land (relative to a scratch install root) or that it must be refused.
#include "common/Errors.h"
#include "common/install/DataPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDataPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mRoot.isValid());
        QVERIFY(QDir(mRoot.path()).mkpath(QStringLiteral("NFE/2026")));
        QVERIFY(QDir(mRoot.path()).mkpath(QStringLiteral("outra")));
        // A link inside the allowed folder that points out of it.
        QVERIFY(QFile::link(mRoot.path() + QStringLiteral("/outra"), mRoot.path() + QStringLiteral("/NFE/atalho")));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");  // under the root; empty: refused

        QTest::newRow("relative") << "35123.xml" << "NFE/35123.xml";
        QTest::newRow("backslashes") << "2026\\12\\35123.xml" << "NFE/2026/12/35123.xml";
        QTest::newRow("windows root") << "C:\\QMZ\\NFE\\35123.xml" << "NFE/35123.xml";
        QTest::newRow("windows root, other case") << "c:\\qmz\\NFE\\2026\\a.xml" << "NFE/2026/a.xml";
        QTest::newRow("dot segments inside") << "2026\\..\\.\\b.xml" << "NFE/b.xml";
        QTest::newRow("climbs out") << "..\\outra\\x.xml" << "";
        QTest::newRow("windows root, other folder") << "C:\\QMZ\\outra\\x.xml" << "";
        QTest::newRow("other drive") << "D:\\NFE\\x.xml" << "";
        QTest::newRow("drive without slash") << "c:x.xml" << "";
        QTest::newRow("network share") << "\\\\servidor\\NFE\\x.xml" << "";
        QTest::newRow("unix absolute") << "/etc/passwd" << "";
        QTest::newRow("link out") << "atalho\\x.xml" << "";
        QTest::newRow("empty") << "  " << "";
    }

    void resolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString root = QDir(mRoot.path()).canonicalPath();
        const QString folder = root + QStringLiteral("/NFE");
        if (expected.isEmpty()) {
            try {
                DataPath::resolve(name, folder, root);
                QFAIL("accepted a name outside the folder");
            } catch (const UserError &error) {
                if (!name.trimmed().isEmpty())
                    QVERIFY2(error.message().contains(name), qPrintable(error.message()));
            }
            return;
        }
        QCOMPARE(DataPath::resolve(name, folder, root), root + u'/' + expected);
    }

private:
    QTemporaryDir mRoot;
};

QTEST_GUILESS_MAIN(TestDataPath)
#include "tst_datapath.moc"
