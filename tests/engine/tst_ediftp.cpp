// The EDI robot's FTP client against a real FTP server: the login checked
// at connect and its connection kept, an upload under a temporary name
// moved to its final one, a listing, a download byte for byte, a delete,
// and the faults told apart (a refused login, a dropped connection, a
// refused delete or rename).
#include "TestFtpServer.h"

#include "engine/edi/EdiFtp.h"

#include <QTemporaryDir>
#include <QTest>

// Each slot starts its own TestFtpServer in its own subfolder of mDir, so the cases share no files
// or server state, only the temporary folder.
class TestEdiFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    // An unreadable or missing file gives an empty array, so a download that never arrived fails
    // the byte comparison instead of stopping the helper.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void uploadRenameListDownloadDelete()
    {
        TestFtpServer server(mDir.filePath(QStringLiteral("srv1")), QStringLiteral("edi"), QStringLiteral("s3gredo"));
        QVERIFY(server.port() > 0);
        QDir().mkpath(server.root() + QStringLiteral("/OUT"));
        QByteArray bytes("1000123\r\n2ABC\xe7\r\n");
        // The 70000 filler bytes after the CRLF lines make the file large enough that a cut-short
        // transfer or any line-end translation shows in the byte-for-byte comparison after the
        // download.
        bytes.append(QByteArray(70000, 'x'));
        const QString local = mDir.filePath(QStringLiteral("PEDIDO1.txt"));
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();

        CurlFtpClient ftp;
        ftp.connect(server.host(), QStringLiteral("edi"), QStringLiteral("s3gredo"));
        QVERIFY(ftp.isConnected());
        // The upload, rename, listing, download and delete below all use names relative to OUT,
        // which is why the listing holds just the one file.
        ftp.changeFolder(QStringLiteral("OUT"));
        // The upload goes under the TMP name and only the rename gives the final name; the event
        // list checked below expects STOR of the temporary name followed by RNTO to the final one.
        ftp.put(local, QStringLiteral("PEDIDO1.txtTMP"));
        ftp.rename(QStringLiteral("PEDIDO1.txtTMP"), QStringLiteral("PEDIDO1.txt"));
        QCOMPARE(ftp.listNames(), QStringList{QStringLiteral("PEDIDO1.txt")});
        const QString back = mDir.filePath(QStringLiteral("back.txt"));
        ftp.get(QStringLiteral("PEDIDO1.txt"), back);
        QCOMPARE(readAll(back), bytes);
        // A finished download must leave no ".part" file beside the target.
        QVERIFY(!QFile::exists(back + QStringLiteral(".part")));
        ftp.remove(QStringLiteral("PEDIDO1.txt"));
        // After the delete the folder lists empty, not an error.
        QCOMPARE(ftp.listNames(), QStringList());
        // One login: every operation went over the control connection kept
        // from the connect.
        QCOMPARE(server.events(), (QStringList{QStringLiteral("LOGIN edi"), QStringLiteral("STOR PEDIDO1.txtTMP"),
                                               QStringLiteral("RNTO PEDIDO1.txt"), QStringLiteral("DELE PEDIDO1.txt")}));
        // A name with a line break would smuggle a command of its own.
        QVERIFY_THROWS_EXCEPTION(EdiFtpError, ftp.remove(QStringLiteral("a\r\nDELE b")));
        // After disconnect the client reports itself not connected.
        ftp.disconnect();
        QVERIFY(!ftp.isConnected());
    }

    void refusedLoginIsNotALostConnection()
    {
        TestFtpServer server(mDir.filePath(QStringLiteral("srv2")), QStringLiteral("edi"), QStringLiteral("s3gredo"));
        CurlFtpClient ftp;
        try {
            ftp.connect(server.host(), QStringLiteral("edi"), QStringLiteral("errada"));
            QFAIL("login accepted");
        } catch (const EdiFtpError &e) {
            // A wrong password is a refusal by the server, not a lost connection, and the error
            // text must not echo the password that was sent.
            QVERIFY(!e.connectionLost());
            QVERIFY2(!e.message().contains(QStringLiteral("errada")), qPrintable(e.message()));
        }
        QVERIFY(!ftp.isConnected());
        // Nobody listening: a connection that is not there.
        CurlFtpClient nowhere;
        // The two limits keep the attempt against a port with nothing listening short, so the test
        // does not wait on a long default.
        nowhere.setTimeouts(5, 5);
        try {
            // The port travels inside the host string, as "host:port".
            nowhere.connect(QStringLiteral("127.0.0.1:1"), QStringLiteral("edi"), QStringLiteral("x"));
            QFAIL("connected to nothing");
        } catch (const EdiFtpError &e) {
            QVERIFY(e.connectionLost());
        }
    }

    void faultsOfTheServer()
    {
        // Each count makes the server fail that operation that many times; with one of each, the
        // retries of the download, delete and rename after the failures succeed.
        TestFtpServer::Faults faults;
        faults.droppedDownloads = 1;
        faults.refusedDeletes = 1;
        faults.refusedRenames = 1;
        TestFtpServer server(mDir.filePath(QStringLiteral("srv3")), QStringLiteral("edi"), QStringLiteral("pw"), faults);
        QFile f(server.root() + QStringLiteral("/R1.NOT"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("2ABC\r\n");
        f.close();
        CurlFtpClient ftp;
        ftp.connect(server.host(), QStringLiteral("edi"), QStringLiteral("pw"));
        const QString local = mDir.filePath(QStringLiteral("R1.NOT"));
        try {
            ftp.get(QStringLiteral("R1.NOT"), local);
            QFAIL("download not dropped");
        } catch (const EdiFtpError &e) {
            QVERIFY2(e.connectionLost(), qPrintable(e.message()));
        }
        // A dropped download leaves neither the target file nor its ".part" file behind.
        QVERIFY(!QFile::exists(local));
        QVERIFY(!QFile::exists(local + QStringLiteral(".part")));
        // The client connects again after the lost connection before the download is retried.
        ftp.connect(server.host(), QStringLiteral("edi"), QStringLiteral("pw"));
        ftp.get(QStringLiteral("R1.NOT"), local);
        QCOMPARE(readAll(local), QByteArray("2ABC\r\n"));
        try {
            ftp.remove(QStringLiteral("R1.NOT"));
            QFAIL("delete not refused");
        } catch (const EdiFtpError &e) {
            // A refused delete is an answer from the server, so the connection stays usable for
            // the rename that follows without a new connect.
            QVERIFY(!e.connectionLost());
        }
        try {
            ftp.rename(QStringLiteral("R1.NOT"), QStringLiteral("R2.NOT"));
            QFAIL("rename not refused");
        } catch (const EdiFtpError &e) {
            QVERIFY(!e.connectionLost());
        }
        // The server refused only one delete, so this second one goes through and the folder ends
        // empty.
        ftp.remove(QStringLiteral("R1.NOT"));
        QCOMPARE(ftp.listNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestEdiFtp)
#include "tst_ediftp.moc"
