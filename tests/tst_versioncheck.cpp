/*
 * Tests the reading of a version file and the update offer made from it, using a local HTTP
 * fixture in place of the real server. A typical test sets the reply and UpdateInfoUrl, triggers
 * the check through the main window, then compares the prompt, the error boxes, the recorded
 * program starts and the updater file left in the folder. init() and cleanup() put a temporary
 * folder and a recording starter in place for each test function and take them away again. The
 * version table, prompt text, prompt result and address are globals shared with the program, so
 * they carry over between tests and must be set before the check runs.
 */
#include "Unit1.h"
#include "Unit2.h"
#include "carriedupdater.h"
#include "documentwidgets.h"
#include "errors.h"
#include "httpfixture.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "process.h"
#include "testenv.h"
#include "versioncheck.h"
#include "windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;
using testenv::HttpFixture;
using testenv::HttpReply;

namespace {

// Second line of the offer. It follows "\n" when read back from the memo, but "\r\n" in
// PromptText.
const QString Question = QStringLiteral("Chcete aktualizovať terajšú verziu novšou ?");

// Answers the prompt window the first time it shows (1 "Áno", 0 "Nie", -1 its close box) and
// records what it showed and where. Any later showing is counted and closed with its close box,
// so a prompt nobody expected fails the count instead of blocking the test.
class PromptAnswer {
public:
    // The callback captures this, so the object must stay where it was built: tests hold it as a
    // local or behind a unique_ptr. answering_ is the last member, so the fields the callback uses
    // exist before it is set up and outlive it.
    explicit PromptAnswer(int answer)
        : answer_(answer),
          answering_(
              QStringLiteral("Form2"),
              [this](QWidget *) {
                  // The first showing raises the count from 0 to 1 and goes on to the answer; the
                  // second makes it 2 and is only closed, leaving text and position as first
                  // recorded.
                  if (++shown > 1) {
                      Form2->close();
                      return;
                  }
                  // Read before the answer, while the window still shows the offer.
                  text = Form2->Memo1->toPlainText();
                  position = Form2->pos();
                  if (answer_ == 1)
                      Form2->Button1->click();
                  else if (answer_ == 0)
                      Form2->Button2->click();
                  else
                      Form2->close();
              },
              ModalAnswer::Showings::Every)
    {
    }
    // Every showing, the answered first one and any later ones.
    int shown = 0;
    QString text;
    QPoint position;

private:
    int answer_;
    ModalAnswer answering_;
};

// What the program starter was asked to run. The file's bytes and its executable flag are taken at
// the moment of the start, because the clean-up may remove the file before the test looks at it.
struct StartRecord {
    QString path;
    QString folder;
    QByteArray bytes;
    bool executable = false;
};

// Builds a version file that ends in LF. versionFile("1.5") gives "WLX-Korvex\n1.5\n12.3.2025\n",
// which splits into four lines, the last one empty.
QByteArray versionFile(const QByteArray &version, const QByteArray &date = "12.3.2025")
{
    return "WLX-Korvex\n" + version + "\n" + date + "\n";
}

} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void splitting_data();
    void splitting();
    void splittingStopsStoringAtTableCapacity();
    void versionNumber_data();
    void versionNumber();
    void offer_data();
    void offer();
    void offerShowsGeneralFormatAndPlacement_data();
    void offerShowsGeneralFormatAndPlacement();
    void lineTwoNoNumberShowsErrorAndSkipsCleanUp();
    void declinedOffer_data();
    void declinedOffer();
    void acceptWritesCarriedUpdaterAndStartsIt();
    void acceptEndsWithoutWritingSettings();
    void failedUpdaterWriteKeepsProgramRunning();
    void noServerConfiguredStillCleansUp();
    void slowServerEndsTheCheckInTime_data();
    void slowServerEndsTheCheckInTime();
    void cleanUpRemovesOnlyOurUpdater_data();
    void cleanUpRemovesOnlyOurUpdater();
    void carriedUpdaterIsTheBuiltOne();

private:
    void runCheck(const QByteArray &body, int answer, PromptAnswer **prompt = nullptr);
    QString updaterFile() const { return folder_->filePath(QStringLiteral("update.exe")); }

    // Stands in for the program's folder; a new one for each test function and data row, so no
    // updater file carries over.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<HttpFixture> server_;
    // Filled by runCheck(). Tests that need no other set-up from it make a local PromptAnswer
    // instead.
    std::unique_ptr<PromptAnswer> prompt_;
    QList<StartRecord> starts_;
    // The limits as the program has them, kept for the slow server test, which puts them back for
    // its own run.
    HttpLimits startUpLimits_;
};

void TestVersionCheck::initTestCase()
{
    // The splitting tests use the shared tables without windows: they get them as a start does.
    premene::initialize();
    // Tests close windows again and again; by default Qt would quit the application when the last
    // one closes.
    qApp->setQuitOnLastWindowClosed(false);
    // Must be copied before the total time is shortened below. versionFileLimits() gives access to
    // the shared value, so the change holds for the later checks in this process.
    startUpLimits_ = versionFileLimits();
    // The start-up limits, shortened so that a silent server costs little time.
    versionFileLimits().totalTimeoutMs = 600;
}

void TestVersionCheck::init()
{
    // Otherwise the file list stored by one test would open documents in the next.
    testenv::removeSettings();
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    setExecutableFolderForTesting(folder_->path());
    server_ = std::make_unique<HttpFixture>();
    starts_.clear();
    setProgramStarter([this](const QString &path, const QString &folder) {
        // Reads the file now, so the record proves that it was complete and executable before the
        // start was requested.
        StartRecord record{path, folder, testenv::readFile(path), QFileInfo(path).isExecutable()};
        starts_ << record;
        // Reports a successful start, so the program goes on to end itself as it would after a
        // real one.
        return true;
    });
}

// Qt Test calls this after a failed test function too, so the replaced hooks do not leak into the
// next one. The starter goes first because its lambda writes to this object.
void TestVersionCheck::cleanup()
{
    setProgramStarter({});
    setExecutableFolderForTesting(QString());
    prompt_.reset();
    server_.reset();
    folder_.reset();
}

// Only prepares a check, despite its name: it sets the reply, the address and the answer to the
// prompt. The caller then triggers it with checkForUpdate(), FormShow() or showAtStart(). prompt_
// keeps ownership of the object handed out through prompt, which is valid until cleanup() or the
// next call.
void TestVersionCheck::runCheck(const QByteArray &body, int answer, PromptAnswer **prompt)
{
    server_->setReply("/WLX/verzia.dat", HttpReply::ok(body));
    UpdateInfoUrl = server_->url("/WLX/verzia.dat");
    prompt_ = std::make_unique<PromptAnswer>(answer);
    if (prompt)
        *prompt = prompt_.get();
}

// The count is the number of LFs plus one, after a single leading LF has been dropped; an empty
// body counts as 0. So "WLX-Korvex\n1.5\n1.1.2025\n" has three LFs and gives four lines, the last
// one empty.
void TestVersionCheck::splitting_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QByteArray() << 0 << QStringList{};
    QTest::newRow("three lines, final LF") << QByteArray("WLX-Korvex\n1.5\n1.1.2025\n") << 4
                                           << QStringList{"WLX-Korvex", "1.5", "1.1.2025", ""};
    QTest::newRow("three lines, no final LF") << QByteArray("WLX-Korvex\n1.5\n1.1.2025") << 3
                                              << QStringList{"WLX-Korvex", "1.5", "1.1.2025"};
    QTest::newRow("two lines and LF")
        << QByteArray("WLX-Korvex\n1.5\n") << 3 << QStringList{"WLX-Korvex", "1.5", ""};
    QTest::newRow("two lines") << QByteArray("WLX-Korvex\n1.5") << 2
                               << QStringList{"WLX-Korvex", "1.5"};
    QTest::newRow("leading LF skipped")
        << QByteArray("\nWLX-Korvex\n1.5\nx") << 3 << QStringList{"WLX-Korvex", "1.5", "x"};
    QTest::newRow("two leading LFs")
        << QByteArray("\n\nWLX-Korvex\n1.5") << 3 << QStringList{"", "WLX-Korvex", "1.5"};
    // CR is no separator here, so a file with CR LF endings keeps "\r" at the end of its lines.
    QTest::newRow("CR stays in its line")
        << QByteArray("WLX-Korvex\r\n1.5\r\n") << 3 << QStringList{"WLX-Korvex\r", "1.5\r", ""};
    // Bytes above 0x7F are read as Windows-1250, not as UTF-8.
    QTest::newRow("Windows-1250 date")
        << QByteArray("a\nb\n\x9a\xe1\xf2") << 3 << QStringList{"a", "b", QStringLiteral("šáň")};
}

void TestVersionCheck::splitting()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QStringList, lines);
    // Without a stale value the check of slot 0 below would pass even if splitting never touched
    // that slot.
    VersionLines[0] = QStringLiteral("stale");
    splitVersionLines(body);
    QCOMPARE(VersionLineCount, count);
    // Slot 0 is not used for a line: the first line is stored at index 1, hence the i + 1 below.
    QCOMPARE(VersionLines[0], QString());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(VersionLines[i + 1], lines.at(i));
}

void TestVersionCheck::splittingStopsStoringAtTableCapacity()
{
    // The body limit lets through more lines than the table holds.
    const QByteArray body = "WLX-Korvex\n2\nd\n" + QByteArray(TableCapacity + 5000, '\n') + "last";
    splitVersionLines(body);
    // Counting goes on after storing stops. The body has three LFs up to "d", then TableCapacity +
    // 5000 more, and "last" adds the final line, which makes TableCapacity + 5000 + 4.
    QCOMPARE(VersionLineCount, TableCapacity + 5000 + 4);
    // The table keeps its fixed size, and the lines stored first are not overwritten by the
    // surplus ones.
    QCOMPARE(qsizetype(VersionLines.size()), qsizetype(TableCapacity));
    QCOMPARE(VersionLines[1], QStringLiteral("WLX-Korvex"));
    QCOMPARE(VersionLines[3], QStringLiteral("d"));
}

// A point and a comma both work as the decimal separator, but not together. Blanks around the
// number are accepted while a CR is not, so a CR LF file fails at its version line. The value
// column is ignored in rows that are not valid.
void TestVersionCheck::versionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("point") << "1.5" << 1.5 << true;
    QTest::newRow("comma") << "1,5" << 1.5 << true;
    QTest::newRow("blanks") << "  2.25 " << 2.25 << true;
    QTest::newRow("sign and exponent") << "+15e-1" << 1.5 << true;
    QTest::newRow("whole") << "2" << 2.0 << true;
    QTest::newRow("letters") << "abc" << 0.0 << false;
    QTest::newRow("trailing CR") << "1.5\r" << 0.0 << false;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("both separators") << "1.5,0" << 0.0 << false;
}

void TestVersionCheck::versionNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, valid);
    // Either path checks the valid column: text accepted by mistake fails inside the try block,
    // text refused by mistake fails in the handler.
    try {
        const double read = readVersionNumber(text);
        QVERIFY(valid);
        QCOMPARE(read, value);
    } catch (const EError &e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        // The exception's message has no full stop; the error box shows the same text with one, as
        // lineTwoNoNumberShowsErrorAndSkipsCleanUp() expects.
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

void TestVersionCheck::offer_data()
{
    QTest::addColumn<HttpReply>("reply");
    QTest::addColumn<QString>("firstLine");

    // A null string means that no prompt may show; offer() tests it with isNull().
    const QString none;
    QTest::newRow("three lines, final LF")
        << HttpReply::ok("WLX-Korvex\n1.5\n12.3.2025\n")
        << QStringLiteral("Existuje nova verzia 1.5 vydana dna 12.3.2025");
    QTest::newRow("three lines, no final LF")
        << HttpReply::ok("WLX-Korvex\n1.5\n12.3.2025")
        << QStringLiteral("Existuje nova verzia 1.5 vydana dna 12.3.2025");
    // The final LF makes an empty third line, which is enough for an offer. The next row lacks it,
    // has two lines and gets no offer.
    QTest::newRow("two lines and LF: empty date")
        << HttpReply::ok("WLX-Korvex\n1.5\n")
        << QStringLiteral("Existuje nova verzia 1.5 vydana dna ");
    QTest::newRow("two lines, no LF") << HttpReply::ok("WLX-Korvex\n1.5") << none;
    QTest::newRow("leading LF") << HttpReply::ok("\nWLX-Korvex\n1.6\nd")
                                << QStringLiteral("Existuje nova verzia 1.6 vydana dna d");
    QTest::newRow("two leading LFs") << HttpReply::ok("\n\nWLX-Korvex\n1.6\nd") << none;
    QTest::newRow("CR after marker") << HttpReply::ok("WLX-Korvex\r\n1.5\nd\n") << none;
    QTest::newRow("marker in another case") << HttpReply::ok("wlx-korvex\n1.5\nd\n") << none;
    QTest::newRow("marker with trailing blank") << HttpReply::ok("WLX-Korvex \n1.5\nd\n") << none;
    // Versions compare as decimal numbers, not part by part: 1.5 is newer than 1.49, although 5 is
    // less than 49. Equal numbers bring no offer.
    QTest::newRow("same version 1.49") << HttpReply::ok(versionFile("1.49")) << none;
    QTest::newRow("older version") << HttpReply::ok(versionFile("1.4")) << none;
    QTest::newRow("1.5") << HttpReply::ok(versionFile("1.5"))
                         << QStringLiteral("Existuje nova verzia 1.5 vydana dna 12.3.2025");
    QTest::newRow("1,5 with a comma")
        << HttpReply::ok(versionFile("1,5"))
        << QStringLiteral("Existuje nova verzia 1.5 vydana dna 12.3.2025");
    QTest::newRow("empty body") << HttpReply::ok("") << none;
    QTest::newRow("404") << HttpReply::withStatus(404, "Not Found") << none;
    QTest::newRow("500") << HttpReply::withStatus(500, "Internal Server Error") << none;
    HttpReply moved = HttpReply::withStatus(301, "Moved Permanently");
    // The body would bring an offer if it were read, so silence shows that only the status
    // decided.
    moved.body = versionFile("9");
    QTest::newRow("301 with a version file as body") << moved << none;
    QTest::newRow("closed mid-body")
        << HttpReply::closedMidBody(versionFile("1.5") + "padding") << none;
    // Ends through the shortened total time of 600 ms set in initTestCase().
    QTest::newRow("silent server") << HttpReply::silent() << none;
    // The body begins with a valid newer version, so silence shows that a reply over the limit is
    // dropped as a whole and not cut to size.
    QTest::newRow("over 64 KiB") << HttpReply::ok(versionFile("1.5") +
                                                  QByteArray(qsizetype{64} * 1024, 'x'))
                                 << none;
}

void TestVersionCheck::offer()
{
    QFETCH(HttpReply, reply);
    QFETCH(QString, firstLine);
    ProgramWindows windows;
    testenv::ErrorBoxRecorder errors;
    // A leftover updater: every outcome here ends with the clean-up.
    saveCarriedUpdater(updaterFile());

    server_->setReply("/WLX/verzia.dat", reply);
    UpdateInfoUrl = server_->url("/WLX/verzia.dat");
    // Answers "Nie", so rows that do bring an offer also end without a start and with the
    // clean-up.
    PromptAnswer prompt(0);
    windows.main().FormShow();

    // One request whatever the outcome: a failed check is not tried again.
    QCOMPARE(server_->requestCount(), 1);
    QCOMPARE(prompt.shown, firstLine.isNull() ? 0 : 1);
    if (!firstLine.isNull())
        QCOMPARE(prompt.text, firstLine + QStringLiteral("\n") + Question);
    // Failed requests and unusable files alike end without an error box.
    QCOMPARE(errors.messages, QStringList());
    QVERIFY(starts_.isEmpty());
    QVERIFY(!windows.main().terminateRequested());
    QVERIFY(!QFile::exists(updaterFile()));
}

// The version shown is written anew from the parsed number, not copied from the file, so "1.500"
// and "1,50" both appear as 1.5.
void TestVersionCheck::offerShowsGeneralFormatAndPlacement_data()
{
    QTest::addColumn<QByteArray>("line2");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing zeros") << QByteArray("1.500") << QStringLiteral("1.5");
    QTest::newRow("comma, trailing zero") << QByteArray("1,50") << QStringLiteral("1.5");
    QTest::newRow("whole number") << QByteArray("2.0") << QStringLiteral("2");
    QTest::newRow("exponent") << QByteArray("15e-1") << QStringLiteral("1.5");
    // At most 15 significant digits are shown: 2.12345678901234567 is rounded to 2.12345678901235.
    QTest::newRow("many digits") << QByteArray("2.12345678901234567")
                                 << QStringLiteral("2.12345678901235");
}

void TestVersionCheck::offerShowsGeneralFormatAndPlacement()
{
    QFETCH(QByteArray, line2);
    QFETCH(QString, shown);
    ProgramWindows windows;
    windows.main().move(300, 200);
    PromptAnswer *prompt = nullptr;
    runCheck(versionFile(line2, "1. 4. 2025"), -1, &prompt);
    windows.main().checkForUpdate();
    QCOMPARE(prompt->shown, 1);
    // The message as stored: the version, the date as given, CR LF, the question.
    QCOMPARE(PromptText, QStringLiteral("Existuje nova verzia ") + shown +
                             QStringLiteral(" vydana dna 1. 4. 2025\r\n") + Question);
    // With the main window at (300, 200) the prompt belongs at (450, 300). The sum starts from the
    // actual position, so it holds even if the window was placed elsewhere.
    QCOMPARE(prompt->position, windows.main().pos() + QPoint(150, 100));
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Uložiť zmeny ?"));
}

void TestVersionCheck::lineTwoNoNumberShowsErrorAndSkipsCleanUp()
{
    ProgramWindows windows;
    testenv::ErrorBoxRecorder errors;
    // The file is there only to show, by surviving, that the clean-up was not reached.
    saveCarriedUpdater(updaterFile());
    runCheck(versionFile("1.5x"), 1);
    windows.main().showAtStart();
    QCOMPARE(errors.messages,
             QStringList{QStringLiteral("'1.5x' is not a valid floating point value.")});
    QCOMPARE(prompt_->shown, 0);
    // The rest of the first showing is skipped; the program runs on.
    QVERIFY(QFile::exists(updaterFile()));
    QVERIFY(!windows.main().terminateRequested());
    QVERIFY(windows.main().isVisible());
}

void TestVersionCheck::declinedOffer_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Nie") << 0;
    QTest::newRow("closed") << -1;
}

void TestVersionCheck::declinedOffer()
{
    QFETCH(int, answer);
    ProgramWindows windows;
    saveCarriedUpdater(updaterFile());
    runCheck(versionFile("2"), answer);
    windows.main().FormShow();
    QCOMPARE(prompt_->shown, 1);
    // The result uses the same numbers as PromptAnswer: 0 for "Nie" and -1 for the close box. Both
    // count as a refusal.
    QCOMPARE(PromptResult, answer);
    QVERIFY(starts_.isEmpty());
    QVERIFY(!windows.main().terminateRequested());
    QVERIFY(!QFile::exists(updaterFile()));
}

void TestVersionCheck::acceptWritesCarriedUpdaterAndStartsIt()
{
    ProgramWindows windows;
    // Whatever lay there is replaced, not appended to.
    testenv::writeFile(updaterFile(), QByteArray(qsizetype{10} * 1024 * 1024, 'o'));
    runCheck(versionFile("1.5"), 1);
    windows.main().checkForUpdate();
    QCOMPARE(PromptResult, 1);
    QCOMPARE(starts_.size(), 1);
    const StartRecord start = starts_.at(0);
    QCOMPARE(start.path, QDir(folder_->path()).filePath(QStringLiteral("update.exe")));
    QVERIFY(QDir::isAbsolutePath(start.path));
    QCOMPARE(start.folder, folder_->path());
    QVERIFY(start.executable);
    const QByteArray carried = carriedUpdaterBytes();
    // Guards the next comparison, which an empty carried updater could also pass, as an empty file
    // would equal it.
    QVERIFY(carried.size() > 10000);
    // The recorded bytes date from the start itself, so the file had been written in full by then.
    QCOMPARE(start.bytes, carried);
    QVERIFY(windows.main().terminateRequested());
}

void TestVersionCheck::acceptEndsWithoutWritingSettings()
{
    // The whole first showing, as the program runs it at start.
    QByteArray settingsBefore;
    {
        ProgramWindows windows;
        // init() removed the settings, so this file was written while the windows were made. It is
        // the state that must survive the accepted offer.
        settingsBefore = testenv::readFile(testenv::settingsFile());
        QVERIFY(!settingsBefore.isEmpty());
        // A changed document would make the close query ask about it; the update path ends
        // without the close query, so the offer is the only prompt.
        windows.main().Nov1Click();
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("unsaved"));
        QVERIFY(windows.main().isChanged(NewSlot));
        runCheck(versionFile("1.5"), 1);
        windows.main().showAtStart();
        QCOMPARE(prompt_->shown, 1);
        QCOMPARE(starts_.size(), 1);
        QVERIFY(windows.main().terminateRequested());
        QVERIFY(!windows.main().isVisible());
        // The updater was started from it; on this platform the clean-up then removes it.
        QVERIFY(!QFile::exists(updaterFile()));
    }
    // Compared after the block has destroyed the windows, so a write made while they go away would
    // be noticed too.
    QCOMPARE(testenv::readFile(testenv::settingsFile()), settingsBefore);
}

void TestVersionCheck::failedUpdaterWriteKeepsProgramRunning()
{
    const QString lastRun = testenv::writeFile(folder_->filePath(QStringLiteral("a.txt")), "a");
    const QString named = testenv::writeFile(folder_->filePath(QStringLiteral("b.txt")), "b");
    {
        // The last run's list alone: the load fills in the other values.
        QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
        // In the stored list a comma follows each path and "#" ends it. QSettings writes the file
        // when it goes out of scope, before the windows are made.
        ini.setValue(QStringLiteral("subory"), lastRun + QStringLiteral(",#"));
    }
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        testenv::ErrorBoxRecorder errors;
        // A folder of that name can be neither removed nor written, even by root.
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("update.exe")));
        form.setCommandLineFiles({named});
        runCheck(versionFile("1.5"), 1);
        form.showAtStart();
        QCOMPARE(prompt_->shown, 1);
        QCOMPARE(errors.messages,
                 QStringList{
                     QStringLiteral("Can not save data to the \"%1\" file.").arg(updaterFile())});
        QVERIFY(starts_.isEmpty());
        QVERIFY(!form.terminateRequested());
        QVERIFY(form.isVisible());
        // The program runs on as after any start: the files named on the command line still
        // open after the failed first showing, and closing is the ordinary close query, which
        // stores the open files.
        QCOMPARE(form.documentCount(), 2);
        // The last run's files open first, then those from the command line, so they take slots 0
        // and 1 in that order.
        QCOMPARE(DocPaths[0], lastRun);
        QCOMPARE(DocPaths[1], named);
        QVERIFY(form.close());
    }
    // Neither document was changed, so closing asked nothing and the count is still that of the
    // offer.
    QCOMPARE(prompt_->shown, 1);
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("subory")).toString(), lastRun + "," + named + ",#");
}

void TestVersionCheck::noServerConfiguredStillCleansUp()
{
    ProgramWindows windows;
    saveCarriedUpdater(updaterFile());
    // With no address the check sends no request and makes no offer, but the clean-up still runs.
    UpdateInfoUrl.clear();
    PromptAnswer prompt(1);
    windows.main().FormShow();
    QCOMPARE(server_->requestCount(), 0);
    QCOMPARE(prompt.shown, 0);
    // An earlier test may have left a count such as 4 in the shared variable, so 0 shows that the
    // check reset it.
    QCOMPARE(VersionLineCount, 0);
    QVERIFY(!QFile::exists(updaterFile()));
}

void TestVersionCheck::slowServerEndsTheCheckInTime_data()
{
    QTest::addColumn<HttpReply>("reply");
    HttpReply trickle = HttpReply::ok(versionFile("1.5"));
    // The 25 bytes would take about 25 seconds. Data keeps arriving every second, so a limit on
    // idle time alone might never end the check; the total time has to.
    trickle.blockSize = 1;
    trickle.blockDelayMs = 1000;
    QTest::newRow("one byte a second") << trickle;
    HttpReply lateHeader = HttpReply::ok(versionFile("1.5"));
    lateHeader.headerDelayMs = 60000;
    QTest::newRow("no answer for a minute") << lateHeader;
}

void TestVersionCheck::slowServerEndsTheCheckInTime()
{
    QFETCH(HttpReply, reply);
    // The limits the program starts with: nothing is on screen while the check runs.
    const HttpLimits shortened = versionFileLimits();
    versionFileLimits() = startUpLimits_;
    ProgramWindows windows;
    testenv::ErrorBoxRecorder errors;
    server_->setReply("/WLX/verzia.dat", reply);
    UpdateInfoUrl = server_->url("/WLX/verzia.dat");
    PromptAnswer prompt(0);
    QElapsedTimer clock;
    clock.start();
    windows.main().FormShow();
    const qint64 took = clock.elapsed();
    // Restored before the first check below, because a failing QVERIFY2 returns at once and would
    // leave the long limits to the tests that follow.
    versionFileLimits() = shortened;
    // Five seconds for the whole check, and a little for the rest of the first showing.
    QVERIFY2(took < 6000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    // Ended silently, as any failed check does.
    QCOMPARE(prompt.shown, 0);
    QCOMPARE(errors.messages, QStringList());
}

void TestVersionCheck::cleanUpRemovesOnlyOurUpdater_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("our updater") << "ours" << true;
    QTest::newRow("an unrelated file") << "unrelated" << false;
    QTest::newRow("an empty file") << "empty" << false;
    QTest::newRow("a copy of the editor") << "editor" << false;
    QTest::newRow("a link to our updater") << "link" << false;
}

void TestVersionCheck::cleanUpRemovesOnlyOurUpdater()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // Used by the link row only: the real updater lies here and update.exe merely points to it.
    const QString elsewhere = folder_->filePath(QStringLiteral("kept-updater"));
    if (kind == QLatin1String("ours")) {
        saveCarriedUpdater(updaterFile());
    } else if (kind == QLatin1String("unrelated")) {
        // A file that happens to have the updater's name but not its content belongs to the user
        // and must stay.
        testenv::writeFile(updaterFile(), "#!/bin/sh\necho mine\n");
    } else if (kind == QLatin1String("empty")) {
        testenv::writeFile(updaterFile(), QByteArray());
    } else if (kind == QLatin1String("editor")) {
        // The editor carries the updater, but only compressed: it has no marker of its own.
        const QString editor =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../WLX.exe");
        if (!QFile::exists(editor))
            QSKIP("the editor is not built next to the tests");
        QVERIFY(QFile::copy(editor, updaterFile()));
    } else {
        saveCarriedUpdater(elsewhere);
        QVERIFY(QFile::link(elsewhere, updaterFile()));
    }
    cleanUpUpdater();
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well:
    // only when both are false is nothing left under that name.
    QCOMPARE(!QFileInfo(updaterFile()).exists() && !QFileInfo(updaterFile()).isSymLink(), removed);
    // Neither the link nor the file it points to may be removed.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::exists(elsewhere));
}

// Compares the updater carried inside the program byte for byte with the one built next to the
// tests, so a stale embedded copy fails here. The test is skipped when no such build exists.
void TestVersionCheck::carriedUpdaterIsTheBuiltOne()
{
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../update.exe");
    if (!QFile::exists(built))
        QSKIP("the updater is not built next to the tests");
    QCOMPARE(carriedUpdaterBytes(), testenv::readFile(built));
    QVERIFY(isOurUpdater(built));
}

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
