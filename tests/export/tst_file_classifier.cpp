#include "export/file_classifier.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using vesk::Classification;
namespace FileClassifier = vesk::FileClassifier;

namespace {

// Text of exactly `size` bytes ending in `tail`.
QByteArray padded(qsizetype size, const QByteArray &tail)
{
    return QByteArray(size - tail.size(), 'a') + tail;
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

} // namespace

class TestFileClassifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classify_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // or "@pipe", "@link to key", "@dangling link", "@missing"
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("reason");
        const QString secret("secret"), text("text"), binary("binary");
        const QByteArray plain("hello\n");
        const QString notUtf8 = QStringLiteral("Not valid UTF-8");

        QTest::addRow("known name") << "id_ed25519" << plain << secret << "Known credentials file";
        QTest::addRow("name case matters") << ".ENV" << plain << text << "Text file";
        QTest::addRow("key ext lower-cased") << "cert.P12" << plain << secret << "Key/certificate extension: .p12";
        QTest::addRow("ext before name word") << "password.pem" << plain << secret << "Key/certificate extension: .pem";
        QTest::addRow("name word lower-cased") << "db_PassWord.txt" << plain << secret
                                               << "Filename contains 'password'";
        QTest::addRow("words in table order") << "secret_credentials" << plain << secret
                                              << "Filename contains 'credential'";
        QTest::addRow("name word before image") << "secret.png" << QByteArray("\x89PNG") << secret
                                                << "Filename contains 'secret'";
        // Image files are never read: the content here would otherwise be binary.
        QTest::addRow("image") << "Logo.JPEG" << QByteArray("\xff\xfe\x00", 3) << "image" << "Image file (.jpeg)";
        QTest::addRow("empty") << "empty.txt" << QByteArray("") << text << "Empty file";
        QTest::addRow("gzip") << "a.tar.gz" << QByteArray("\x1f\x8b\x08\x00", 4) << binary << "Gzip archive";
        QTest::addRow("3 bytes of gzip magic") << "short" << QByteArray("\x1f\x8b\x41") << binary << notUtf8;
        QTest::addRow("mach-o") << "exe" << QByteArray("\xfe\xed\xfa\xcf") << binary << "Mach-O executable";
        QTest::addRow("latin-1") << "old.txt" << QByteArray("caf\xe9 au lait") << binary << notUtf8;

        // A full sample that cuts a character is still text; a file that ends mid-character is not.
        const QByteArray han = QString(3000, QChar(0x4E2D)).toUtf8();
        QTest::addRow("Chinese cut by the sample") << "zh.md" << han << text << "Text file (.md)";
        QTest::addRow("file ends mid-character") << "zh.md" << han.left(4094) << binary << notUtf8;
        QTest::addRow("invalid last byte of full sample") << "x.md" << padded(4096, "\xff") << binary << notUtf8;
        QTest::addRow("overlong prefix at sample end") << "x.md" << padded(4096, "\xe0\x80") + "zz" << binary << notUtf8;
        QTest::addRow("cut at end, invalid before") << "x.md" << "\xff" + han << binary << notUtf8;

        QTest::addRow("RSA key") << "deploy" << QByteArray("-----BEGIN RSA PRIVATE KEY-----\nMIIE\n") << secret
                                 << "Content contains: BEGIN RSA PRIVATE KEY";
        QTest::addRow("markers in table order, not text order")
            << "cfg.sh" << QByteArray("Authorization: Bearer x\nAPI_KEY=1\n") << secret << "Content contains: API_KEY=";
        QTest::addRow("task-list is not a key") << "todo.md" << QByteArray("- task-list\n- disk-usage\n") << text
                                                << "Text file (.md)";
        QTest::addRow("sk- at word start") << "k.txt" << QByteArray("token: sk-proj-123") << secret
                                           << "Content contains: sk-";
        QTest::addRow("AKIA after underscore") << "k.txt" << QByteArray("X_AKIAIOSFODNN7") << text << "Text file (.txt)";
        QTest::addRow("sk_live_ after letter") << "k.txt" << QByteArray("disk_live_x rk_live_") << secret
                                               << "Content contains: rk_live_";
        QTest::addRow("after non-ASCII letter") << "k.txt" << QByteArray("clé\xc3\xa9sk-1 ключsk-2") << text
                                                << "Text file (.txt)";
        QTest::addRow("after em dash") << "k.txt" << QByteArray("key\xe2\x80\x94sk-1") << secret
                                       << "Content contains: sk-";
        QTest::addRow("key after the sample") << "late.txt" << padded(4096, "") + "BEGIN PRIVATE KEY" << text
                                              << "Text file (.txt)";
        QTest::addRow("key across the sample end") << "late.txt" << padded(4090, "") + "BEGIN PRIVATE KEY" << text
                                                   << "Text file (.txt)";

        // Pipes are never opened (that would wait for a writer); links are followed.
        QTest::addRow("pipe") << "events.log" << QByteArray("@pipe") << binary << "Cannot read file";
        QTest::addRow("pipe with image name") << "cam.jpg" << QByteArray("@pipe") << "image" << "Image file (.jpg)";
        QTest::addRow("link to a key") << "innocent.txt" << QByteArray("@link to key") << secret
                                       << "Content contains: BEGIN OPENSSH PRIVATE KEY";
        QTest::addRow("dangling link") << "gone.txt" << QByteArray("@dangling link") << binary << "Cannot read file";
        QTest::addRow("missing") << "nothing.txt" << QByteArray("@missing") << binary << "Cannot read file";
    }

    void classify()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content == "@pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (content == "@link to key") {
            vesk::test::writeFile(dir.path(), QStringLiteral("k"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
            QVERIFY(makeLink(QStringLiteral("k"), path));
        } else if (content == "@dangling link") {
            QVERIFY(makeLink(QStringLiteral("nowhere"), path));
        } else if (content != "@missing") {
            vesk::test::writeFile(dir.path(), name, content);
        }
        const Classification result = FileClassifier::classify(path);
        QTEST(result.reason, "reason");
        QTEST(vesk::toString(result.category), "category");
    }

    void defaultIncludedDirs()
    {
        QTemporaryDir dir;
        const QStringList dirs{"src", "Docs", ".github", "Tools.app", "Debug.DSYM", "My.Framework", "App.xcodeproj",
                               "notes.txt.d", "zeta", "Über", ".DS_Store", "node_modules", "build", ".git", "bin"};
        for (const QString &name : dirs) {
            QVERIFY(QDir(dir.path()).mkpath(name));
        }
        vesk::test::writeFile(dir.path(), QStringLiteral("README.md"), "r");
        vesk::test::writeFile(dir.path(), QStringLiteral(".vesk-export-filter"), "{}");
        QVERIFY(makeLink(QStringLiteral("src"), dir.filePath(QStringLiteral("linked"))));
        QVERIFY(makeLink(QStringLiteral("nowhere"), dir.filePath(QStringLiteral("dangling"))));
        QVERIFY(makeLink(QStringLiteral("README.md"), dir.filePath(QStringLiteral("fileLink"))));
        QCOMPARE(FileClassifier::defaultIncludedDirs(dir.path()),
                 QStringList({".github", "Docs", "linked", "notes.txt.d", "src", "zeta", "Über"}));
        QCOMPARE(FileClassifier::defaultIncludedDirs(dir.filePath(QStringLiteral("missing"))), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileClassifier)
#include "tst_file_classifier.moc"
