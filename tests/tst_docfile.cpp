#include "cp1250.h"
#include "docfile.h"
#include "errors.h"
#include "memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(path));
    return path;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The message of the error the call raises, or "" when it raises none.
template <class Call>
QString errorOf(Call &&call)
{
    try {
        call();
    } catch (const EError &e) {
        return e.message();
    }
    return QString();
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A tiny tmpfs of its own, so a full disk and a read-only disk can be had for real. Unmounted
// at the end of the scope.
class SmallDisk {
public:
    explicit SmallDisk(const QString &path, const QString &size) : path_(path)
    {
        QDir().mkpath(path);
        mounted_ = run(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path});
    }
    ~SmallDisk()
    {
        if (mounted_)
            run(QStringLiteral("umount"), {path_});
    }
    bool mounted() const { return mounted_; }
    bool remountReadOnly()
    {
        return run(QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("remount,ro"), path_});
    }

private:
    QString path_;
    bool mounted_ = false;
};

} // namespace

class TestDocFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void everyByteSurvivesOpenAndSave();
    void decodeAgreesWithWindows1250();
    void encodeTurnsForeignCharactersIntoOneQuestionMark_data();
    void encodeTurnsForeignCharactersIntoOneQuestionMark();

    void readFailures_data();
    void readFailures();
    void tooLargeForTheEditor();
    void capacityHoldsWhileReading_data();
    void capacityHoldsWhileReading();

    void writeFailures_data();
    void writeFailures();
    void fullDisk_data();
    void fullDisk();
    void readOnlyDisk();
    void notARegularFile_data();
    void notARegularFile();
    void longestNamesReplace_data();
    void longestNamesReplace();

    void newFileGetsUsualPermissions();
    void replaceKeepsPermissions();
    void hardLinkedFileIsWrittenInPlace_data();
    void hardLinkedFileIsWrittenInPlace();
    void foreignFileIsWrittenInPlace();
    void symlinkStaysALink();
    void unwritableFolderIsWrittenInPlace();

private:
    QTemporaryDir dir_;
};

void TestDocFile::init()
{
    QVERIFY(dir_.isValid());
    ::umask(022);
}

void TestDocFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF stays byte for byte")
        << QByteArray("one\r\ntwo\r\n") << QByteArray("one\r\ntwo\r\n")
        << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("LF stays byte for byte")
        << QByteArray("one\ntwo\n") << QByteArray("one\ntwo\n") << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("CR becomes CR LF")
        << QByteArray("one\rtwo") << QByteArray("one\r\ntwo") << QStringLiteral("one\r\ntwo");
    QTest::newRow("mixed breaks") << QByteArray("a\r\nb\nc\rd\n\re\r\r\n")
                                  << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n")
                                  << QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n");
    QTest::newRow("LF CR is two breaks")
        << QByteArray("\n\r") << QByteArray("\r\n\r\n") << QStringLiteral("\r\n\r\n");
    QTest::newRow("lone CR at the end, LF at the start")
        << QByteArray("\nabc\r") << QByteArray("\r\nabc\r\n") << QStringLiteral("\r\nabc\r\n");
    QTest::newRow("CR CR LF LF") << QByteArray("\r\r\n\n") << QByteArray("\r\n\r\n\r\n")
                                 << QStringLiteral("\r\n\r\n\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray() << QString();
    QTest::newRow("no break at the end")
        << QByteArray("abc") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("only breaks") << QByteArray("\r\n\r\n\r\n") << QByteArray("\r\n\r\n\r\n")
                                 << QStringLiteral("\r\n\r\n\r\n");
    QTest::newRow("Windows-1250 that begins like a byte-order mark")
        << QByteArray("\xEF\xBB\xBF\xE8") << QByteArray("\xEF\xBB\xBF\xE8")
        << QStringLiteral("ď»żč");
    QTest::newRow("Slovak")
        << QByteArray("\xBE\x9A\xE8\x9D\x9E\xFD\xE1\xED\xE9 \xBC\x8A\xC8\x8D\x8E\xDD\xC1\xCD\xC9")
        << QByteArray("\xBE\x9A\xE8\x9D\x9E\xFD\xE1\xED\xE9 \xBC\x8A\xC8\x8D\x8E\xDD\xC1\xCD\xC9")
        << QStringLiteral("ľščťžýáíé ĽŠČŤŽÝÁÍÉ");
    QTest::newRow("no-break space and NUL")
        << QByteArray("a\xA0\0b\r\n", 6) << QByteArray("a\xA0\0b\r\n", 6)
        << QString::fromUtf16(u"a\u00A0\u0000b\r\n", 6);
}

void TestDocFile::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QFETCH(QString, text);

    const QString path = writeBytes(dir_.filePath(QStringLiteral("in.txt")), file);
    Memo editor;
    editor.SetText(QStringLiteral("old text"));
    const LoadedDocument loaded = loadDocumentInto(editor, path);
    QCOMPARE(loaded.format.encoding, Encoding::Windows1250);
    QCOMPARE(loaded.savedBytes, saved);
    QCOMPARE(editor.Text(), text);
    QCOMPARE(editor.GetTextLen(), int(text.size()));
    QVERIFY(!editor.document()->isModified());
    QCOMPARE(documentBytes(editor, loaded.format), saved);

    const QString out = dir_.filePath(QStringLiteral("out.txt"));
    writeDocumentFile(out, documentBytes(editor, loaded.format));
    QCOMPARE(readBytes(out), saved);
    // Saved over itself: the same bytes again.
    writeDocumentFile(path, documentBytes(editor, loaded.format));
    QCOMPARE(readBytes(path), saved);
}

void TestDocFile::everyByteSurvivesOpenAndSave()
{
    QByteArray file;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            file.append(char(b));
    }
    file.append("\r\n");
    const QString path = writeBytes(dir_.filePath(QStringLiteral("all.txt")), file);

    Memo editor;
    const LoadedDocument loaded = loadDocumentInto(editor, path);
    QCOMPARE(loaded.savedBytes, file);
    QCOMPARE(loaded.format, TextFormat());
    const QString text = editor.Text();
    QCOMPARE(text.size(), file.size());
    QCOMPARE(text.at(0), QChar(0x0000)); // NUL is kept, not dropped
    QCOMPARE(text.at(file.indexOf('\x81')), QChar(0x0081));
    QCOMPARE(text.at(file.indexOf('\xA0')), QChar(0x00A0)); // not a space
    QCOMPARE(text.at(file.indexOf('\x80')), QChar(0x20AC));

    writeDocumentFile(path, documentBytes(editor, loaded.format));
    QCOMPARE(readBytes(path), file);
}

void TestDocFile::decodeAgreesWithWindows1250()
{
    QStringDecoder reference("windows-1250");
    if (!reference.isValid())
        QSKIP("no Windows-1250 decoder to compare with");
    const QList<int> undefined{0x81, 0x83, 0x88, 0x90, 0x98};
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString ours = decodeWindows1250(byte);
        QCOMPARE(ours.size(), 1);
        const QString theirs = reference.decode(byte);
        if (undefined.contains(b))
            QCOMPARE(ours.at(0).unicode(), char16_t(b));
        else
            QCOMPARE(ours, theirs);
        QCOMPARE(encodeWindows1250(ours), byte);
        QVERIFY(hasWindows1250Byte(ours.at(0)));
    }
    // Longer than the 16-character fast path, ASCII and not mixed.
    const QByteArray long1250 = QByteArray("plain ascii text that is long enough ") +
                                QByteArray("\xBE\x9A\xE8\x9D\x9E") + QByteArray(40, 'x') + "\x80";
    QCOMPARE(decodeWindows1250(long1250), reference.decode(long1250));
    QCOMPARE(encodeWindows1250(decodeWindows1250(long1250)), long1250);
}

void TestDocFile::encodeTurnsForeignCharactersIntoOneQuestionMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Cyrillic") << QStringLiteral("aЖb") << QByteArray("a?b");
    QTest::newRow("surrogate pair") << QStringLiteral("a😀b") << QByteArray("a?b");
    QTest::newRow("lone surrogate") << QString::fromUtf16(
                                           u"a\xD800"
                                           "b")
                                    << QByteArray("a?b");
    QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << QByteArray("a?b");
    QTest::newRow("long text with a pair late")
        << QString(40, QLatin1Char('x')) + QStringLiteral("😀€")
        << QByteArray(40, 'x') + QByteArray("?\x80");
}

void TestDocFile::encodeTurnsForeignCharactersIntoOneQuestionMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeWindows1250(text), bytes);
    Memo editor;
    editor.SetText(text);
    QCOMPARE(documentBytes(editor, TextFormat()), bytes);
}

void TestDocFile::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/a.txt");
    QTest::newRow("pipe") << QStringLiteral("pipe");
}

void TestDocFile::readFailures()
{
    QFETCH(QString, name);
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    ::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("pipe"))).constData(), 0644);
    const QString path = dir_.filePath(name);

    Memo editor;
    editor.SetText(QStringLiteral("kept"));
    const QString message = errorOf([&] { loadDocumentInto(editor, path); });
    QCOMPARE(message, QStringLiteral("Cannot open file ") + path);
    QCOMPARE(editor.Text(), QStringLiteral("kept"));
}

void TestDocFile::tooLargeForTheEditor()
{
    // A sparse file: no disk space, and refused before a byte is read.
    const QString path = dir_.filePath(QStringLiteral("huge.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(1) << 31));
    file.close();

    Memo editor;
    const QString message = errorOf([&] { loadDocumentInto(editor, path); });
    QCOMPARE(message, QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(editor.GetTextLen(), 0);
}

void TestDocFile::capacityHoldsWhileReading_data()
{
    QTest::addColumn<QString>("path"); // in the test folder unless absolute
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<QByteArray>("read"); // what comes back, or nothing when it is too much

    // Its size says 0, and it never ends: one entry for every page of the address space.
    QTest::newRow("endless file claiming size 0")
        << QStringLiteral("/proc/self/pagemap") << QByteArray() << qint64(1 << 20) << QByteArray();
    QTest::newRow("file at the capacity") << QStringLiteral("full.txt") << QByteArray(1000, 'x')
                                          << qint64(1000) << QByteArray(1000, 'x');
    QTest::newRow("one byte over the capacity")
        << QStringLiteral("over.txt") << QByteArray(1001, 'x') << qint64(1000) << QByteArray();
}

void TestDocFile::capacityHoldsWhileReading()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    QFETCH(qint64, capacity);
    QFETCH(QByteArray, read);
    if (!QDir::isAbsolutePath(path))
        path = writeBytes(dir_.filePath(path), contents);
    else if (!QFileInfo(path).isReadable())
        QSKIP("no such file here");

    QByteArray got;
    const QString message = errorOf([&] { got = readDocumentBytes(path, capacity); });
    if (read.isEmpty()) {
        QCOMPARE(message, QStringLiteral("Text exceeds memo capacity"));
    } else {
        QCOMPARE(message, QString());
        QCOMPARE(got, read);
    }
}

void TestDocFile::writeFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("read-only file") << QStringLiteral("readonly.txt");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/a.txt");
}

void TestDocFile::writeFailures()
{
    QFETCH(QString, name);
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    const QString readOnly = writeBytes(dir_.filePath(QStringLiteral("readonly.txt")), "old\r\n");
    QVERIFY(
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString path = dir_.filePath(name);
    const QByteArray before = QFileInfo(path).isFile() ? readBytes(path) : QByteArray();
    const QStringList entriesBefore =
        QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const QString message = errorOf([&] { writeDocumentFile(path, "new text\r\n"); });
    QCOMPARE(message, QStringLiteral("Cannot create file ") + path);
    if (QFileInfo(path).isFile())
        QCOMPARE(readBytes(path), before);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entriesBefore);
    QVERIFY(QFileInfo(dir_.filePath(QStringLiteral("folder"))).isDir());
}

void TestDocFile::fullDisk_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("replacing a file") << true << false;
    QTest::newRow("new file") << false << false;
    QTest::newRow("in place, hard-linked file") << true << true;
}

void TestDocFile::fullDisk()
{
    QFETCH(bool, existing);
    QFETCH(bool, hardLinked);
    SmallDisk disk(dir_.filePath(QStringLiteral("disk")), QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");

    const QString path = dir_.filePath(QStringLiteral("disk/a.txt"));
    const QByteArray old = QByteArray(4000, 'o') + "\r\n";
    if (existing)
        writeBytes(path, old);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(path + QStringLiteral(".link")).constData()) == 0);
    const QStringList entriesBefore =
        QDir(dir_.filePath(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden);

    const QByteArray big(200 * 1024, 'n');
    const QString message = errorOf([&] { writeDocumentFile(path, big); });
    QCOMPARE(message, QStringLiteral("Stream write error"));
    // The old file is left byte for byte (written in place too: the disk was found full before
    // an old byte was touched), and no temporary file is left behind.
    if (existing)
        QCOMPARE(readBytes(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
    if (hardLinked)
        QCOMPARE(readBytes(path + QStringLiteral(".link")), old);
    QCOMPARE(QDir(dir_.filePath(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden),
             entriesBefore);
}

void TestDocFile::readOnlyDisk()
{
    SmallDisk disk(dir_.filePath(QStringLiteral("disk")), QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");
    const QString path = writeBytes(dir_.filePath(QStringLiteral("disk/a.txt")), "old\r\n");
    QVERIFY(disk.remountReadOnly());

    QCOMPARE(errorOf([&] { writeDocumentFile(path, "new\r\n"); }),
             QStringLiteral("Cannot create file ") + path);
    QCOMPARE(readBytes(path), QByteArray("old\r\n"));
    const QString fresh = dir_.filePath(QStringLiteral("disk/b.txt"));
    QCOMPARE(errorOf([&] { writeDocumentFile(fresh, "new\r\n"); }),
             QStringLiteral("Cannot create file ") + fresh);
}

void TestDocFile::notARegularFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pipe without a reader") << QStringLiteral("pipe");
    QTest::newRow("socket") << QStringLiteral("socket");
    QTest::newRow("link to a device") << QStringLiteral("null");
}

// Refused like a folder: a pipe nobody reads would hold the window for ever, a device would
// swallow the text and call it saved.
void TestDocFile::notARegularFile()
{
    QFETCH(QString, name);
    QTemporaryDir here;
    QVERIFY(::mkfifo(QFile::encodeName(here.filePath(QStringLiteral("pipe"))).constData(), 0644) ==
            0);
    QLocalServer server;
    QVERIFY(server.listen(here.filePath(QStringLiteral("socket"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), here.filePath(QStringLiteral("null"))));
    const QString path = here.filePath(name);
    const struct stat before = statOf(path);

    QCOMPARE(errorOf([&] { writeDocumentFile(path, "text\r\n"); }),
             QStringLiteral("Cannot create file ") + path);
    QCOMPARE(statOf(path).st_ino, before.st_ino);
    QCOMPARE(statOf(path).st_mode, before.st_mode);
}

void TestDocFile::longestNamesReplace_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("249 bytes") << QString(245, 'a') + QStringLiteral(".txt");
    QTest::newRow("250 bytes") << QString(246, 'b') + QStringLiteral(".txt");
    QTest::newRow("255 bytes") << QString(251, 'c') + QStringLiteral(".txt");
    QTest::newRow("255 bytes of two-byte letters")
        << QString(125, QChar(0x013E)) + QStringLiteral("a.txt");
}

void TestDocFile::longestNamesReplace()
{
    QFETCH(QString, name);
    QVERIFY(QFile::encodeName(name).size() >= 249 && QFile::encodeName(name).size() <= 255);
    QTemporaryDir here;
    const QString path = writeBytes(here.filePath(name), "old\r\n");
    const ino_t before = inodeOf(path);
    QCOMPARE(errorOf([&] { writeDocumentFile(path, "new\r\n"); }), QString());
    QCOMPARE(readBytes(path), QByteArray("new\r\n"));
    // Still a replace (a complete new file), with nothing left beside it.
    QVERIFY(inodeOf(path) != before);
    QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});
    // A new file of such a name.
    QVERIFY(QFile::remove(path));
    QCOMPARE(errorOf([&] { writeDocumentFile(path, "fresh"); }), QString());
    QCOMPARE(readBytes(path), QByteArray("fresh"));
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0644));
}

void TestDocFile::newFileGetsUsualPermissions()
{
    const QString path = dir_.filePath(QStringLiteral("new.txt"));
    writeDocumentFile(path, "x");
    QCOMPARE(readBytes(path), QByteArray("x"));
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0644));
}

void TestDocFile::replaceKeepsPermissions()
{
    const QString path = writeBytes(dir_.filePath(QStringLiteral("a.txt")), "old");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0604) == 0);
    const ino_t before = inodeOf(path);
    writeDocumentFile(path, "new");
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0604));
    // Replaced by a complete new file rather than rewritten.
    QVERIFY(inodeOf(path) != before);
}

void TestDocFile::hardLinkedFileIsWrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("shorter") << QByteArray("new");
    QTest::newRow("longer") << QByteArray("new text, longer than the old one\r\n");
    QTest::newRow("empty") << QByteArray();
}

void TestDocFile::hardLinkedFileIsWrittenInPlace()
{
    QFETCH(QByteArray, text);
    QTemporaryDir here;
    const QString path = writeBytes(here.filePath(QStringLiteral("a.txt")), "old and longer");
    const QString other = here.filePath(QStringLiteral("b.txt"));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    const ino_t before = inodeOf(path);
    writeDocumentFile(path, text);
    QCOMPARE(readBytes(path), text);
    QCOMPARE(readBytes(other), text);
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(statOf(path).st_nlink, nlink_t(2));
}

void TestDocFile::foreignFileIsWrittenInPlace()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString path = writeBytes(dir_.filePath(QStringLiteral("a.txt")), "old");
    QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, 4343) == 0);
    const ino_t before = inodeOf(path);
    writeDocumentFile(path, "new text");
    QCOMPARE(readBytes(path), QByteArray("new text"));
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(statOf(path).st_uid, uid_t(4242));
    QCOMPARE(statOf(path).st_gid, gid_t(4343));
}

void TestDocFile::symlinkStaysALink()
{
    const QString target = writeBytes(dir_.filePath(QStringLiteral("target.txt")), "old");
    const QString link = dir_.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(target, link));
    writeDocumentFile(link, "new");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
}

void TestDocFile::unwritableFolderIsWrittenInPlace()
{
    if (::geteuid() == 0)
        QSKIP("root writes into any folder; the read-only disk test covers the refusal");
    const QString folder = dir_.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString path = writeBytes(folder + QStringLiteral("/a.txt"), "old");
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    const QString error = errorOf([&] { writeDocumentFile(path, "new"); });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(error, QString());
    QCOMPARE(readBytes(path), QByteArray("new"));
}

QTEST_MAIN(TestDocFile)
#include "tst_docfile.moc"
