#include "export/file_classifier.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using vesk::Classification;
using vesk::FileCategory;
namespace FileClassifier = vesk::FileClassifier;

namespace {

// Text of exactly `size` bytes ending in `tail`.
QByteArray padded(qsizetype size, const QByteArray &tail, char fill = 'a')
{
    return QByteArray(size - tail.size(), fill) + tail;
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
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("reason");
        const QString secret = QStringLiteral("secret");
        const QString text = QStringLiteral("text");
        const QString binary = QStringLiteral("binary");
        const QByteArray plain("hello\n");

        for (const QString &name : FileClassifier::secretFilenames()) {
            QTest::addRow("known name %s", qPrintable(name)) << name << plain << secret << "Known credentials file";
        }
        QTest::addRow("name case matters") << ".ENV" << plain << text << "Text file";
        QTest::addRow("ID_RSA.pub by content") << "ID_RSA.pub" << QByteArray("ssh-ed25519 AAAAC3 me\n") << text
                                               << "Text file (.pub)";
        for (const QString &ext : FileClassifier::secretExts()) {
            QTest::addRow("key ext %s", qPrintable(ext)) << "cert." + ext.toUpper() << plain << secret
                                                         << "Key/certificate extension: ." + ext;
        }
        QTest::addRow("ext before name word") << "password.pem" << plain << secret << "Key/certificate extension: .pem";
        QTest::addRow("word password") << "db_password.txt" << plain << secret << "Filename contains 'password'";
        QTest::addRow("word lower-cased") << "notes.Secret.md" << plain << secret << "Filename contains 'secret'";
        QTest::addRow("words in table order") << "secret_credentials" << plain << secret
                                              << "Filename contains 'credential'";
        QTest::addRow("name word before image") << "secret.png" << QByteArray("\x89PNG") << secret
                                                << "Filename contains 'secret'";
        for (const QString &ext : FileClassifier::imageExts()) {
            // Image files are never read: the content here would otherwise be binary.
            QTest::addRow("image %s", qPrintable(ext)) << "Logo." + ext.toUpper() << QByteArray("\xff\xfe\x00", 3)
                                                       << "image" << "Image file (." + ext + ")";
        }

        QTest::addRow("empty") << "empty.txt" << QByteArray("") << text << "Empty file";
        QTest::addRow("gzip") << "a.tar.gz" << QByteArray("\x1f\x8b\x08\x00", 4) << binary << "Gzip archive";
        QTest::addRow("3 bytes of gzip magic") << "short" << QByteArray("\x1f\x8b\x41") << binary << "Not valid UTF-8";
        QTest::addRow("pdf") << "doc" << QByteArray("%PDF-1.7\n") << binary << "PDF document";
        QTest::addRow("zip") << "lib.jar" << QByteArray("PK\x03\x04rest") << binary << "ZIP/JAR archive";
        QTest::addRow("elf") << "tool" << QByteArray("\x7f" "ELF\x02\x01") << binary << "ELF binary";
        QTest::addRow("universal") << "fat" << QByteArray("\xca\xfe\xba\xbe") << binary << "Universal binary";
        int machO = 0;
        for (const char *magic : {"\xce\xfa\xed\xfe", "\xcf\xfa\xed\xfe", "\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf"}) {
            QTest::addRow("mach-o %d", ++machO) << "exe" << QByteArray(magic, 4) << binary << "Mach-O executable";
        }
        QTest::addRow("latin-1") << "old.txt" << QByteArray("caf\xe9 au lait") << binary << "Not valid UTF-8";
        QTest::addRow("overlong slash") << "o.txt" << QByteArray("a\xc0\xaf") << binary << "Not valid UTF-8";
        QTest::addRow("surrogate") << "s.txt" << QByteArray("a\xed\xa0\x80z") << binary << "Not valid UTF-8";

        // A full sample that cuts a character is still text; a file that ends mid-character is not.
        const QByteArray han = QString(3000, QChar(0x4E2D)).toUtf8();
        QTest::addRow("Chinese cut by the sample") << "zh.md" << han << text << "Text file (.md)";
        QTest::addRow("file ends mid-character") << "zh.md" << han.left(4094) << binary << "Not valid UTF-8";
        QTest::addRow("invalid last byte of full sample") << "x.md" << padded(4096, "\xff") << binary
                                                          << "Not valid UTF-8";
        QTest::addRow("overlong prefix at sample end") << "x.md" << padded(4096, "\xe0\x80") + "zz" << binary
                                                       << "Not valid UTF-8";
        QTest::addRow("cut at end, invalid before") << "x.md" << "\xff" + han << binary << "Not valid UTF-8";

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
        QTest::addRow("pgp key") << "k.asc" << QByteArray("-----BEGIN PGP PRIVATE KEY BLOCK-----\n") << secret
                                 << "Content contains: BEGIN PGP PRIVATE KEY BLOCK";
        QTest::addRow("putty") << "k.ppk" << QByteArray("PuTTY-User-Key-File-3: ssh-ed25519\n") << secret
                               << "Content contains: PuTTY-User-Key-File-";
        QTest::addRow("key after the sample") << "late.txt" << padded(4096, "") + "BEGIN PRIVATE KEY" << text
                                              << "Text file (.txt)";
        QTest::addRow("key across the sample end") << "late.txt" << padded(4090, "") + "BEGIN PRIVATE KEY" << text
                                                   << "Text file (.txt)";

        QTest::addRow("Makefile") << "Makefile" << QByteArray("all:\n") << text << "Text file";
        QTest::addRow("ext lower-cased") << "README.MD" << plain << text << "Text file (.md)";
    }

    void classify()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = vesk::test::writeFile(dir.path(), name, content);
        const Classification result = FileClassifier::classify(path);
        QTEST(result.reason, "reason");
        QTEST(vesk::toString(result.category), "category");
    }

    // Pipes are never opened (that would wait for a writer); links are followed.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("reason");
        QTest::addRow("pipe") << "fifo" << "events.log" << "binary" << "Cannot read file";
        QTest::addRow("pipe with image name") << "fifo" << "cam.jpg" << "image" << "Image file (.jpg)";
        QTest::addRow("link to a key") << "link" << "innocent.txt" << "secret"
                                       << "Content contains: BEGIN OPENSSH PRIVATE KEY";
        QTest::addRow("dangling link") << "dangling" << "gone.txt" << "binary" << "Cannot read file";
        QTest::addRow("missing") << "missing" << "nothing.txt" << "binary" << "Cannot read file";
    }

    void specialFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("link")) {
            vesk::test::writeFile(dir.path(), QStringLiteral("k"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
            QVERIFY(makeLink(QStringLiteral("k"), path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(makeLink(QStringLiteral("nowhere"), path));
        }
        const Classification result = FileClassifier::classify(path);
        QTEST(vesk::toString(result.category), "category");
        QTEST(result.reason, "reason");
    }

    void defaultIncludedDirs()
    {
        QTemporaryDir dir;
        const QStringList dirs{"src", "Docs", ".github", "Tools.app", "Debug.DSYM", "My.Framework", "App.xcodeproj",
                               "notes.txt.d", "zeta", "Über", ".DS_Store"};
        for (const QString &name : dirs + FileClassifier::defaultExcludeDirNames().values()) {
            QVERIFY(QDir(dir.path()).mkpath(name));
        }
        vesk::test::writeFile(dir.path(), QStringLiteral("README.md"), "r");
        vesk::test::writeFile(dir.path(), QStringLiteral(".vesk-export-filter"), "{}");
        QVERIFY(makeLink(QStringLiteral("src"), dir.filePath(QStringLiteral("linked"))));
        QVERIFY(makeLink(QStringLiteral("nowhere"), dir.filePath(QStringLiteral("dangling"))));
        QVERIFY(makeLink(QStringLiteral("README.md"), dir.filePath(QStringLiteral("fileLink"))));

        const QStringList expected{".github", "Docs", "linked", "notes.txt.d", "src", "zeta", "Über"};
        QCOMPARE(FileClassifier::defaultIncludedDirs(dir.path()), expected);
        QCOMPARE(FileClassifier::defaultIncludedDirs(dir.filePath(QStringLiteral("missing"))), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileClassifier)
#include "tst_file_classifier.moc"
