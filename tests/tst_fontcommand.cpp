/*
 * Checks the font command of the main form from three sides: what it writes to the setting
 * "pismo", what it does to open and later editors, and how the font chooser behaves as a window.
 * The command tests install FontChooserScript, which answers in place of the real chooser, then
 * click Psmo1 and compare the stored text, FontSetting and the look of the editors in DocEditors.
 * The chooser tests register a handler with answerModal before the window opens, because Execute
 * blocks until the window closes, and drive its widgets from inside that handler. The stored value
 * is four parts joined by line feeds: family, size, colour and style. Stored settings, the
 * chooser's test answer and the application palette are shared by the whole process, so tests
 * reset or restore what they touch.
 */
#include "Unit1.h"
#include "colors.h"
#include "documentslots.h"
#include "documentwidgets.h"
#include "fontdialog.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "registry.h"
#include "settingsstore.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

// A plain TColor holds red in the lowest byte, then green, then blue, the reverse of the usual
// RRGGBB notation. So 0x00000080 is red 128, and 0x00008000 is green 128.
constexpr TColor clMaroon = 0x00000080;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clRed = 0x000000FF;

// Returns the setting as the program's own Registry class reads it. A key that cannot be opened
// gives a marker that matches no expected value, so a failing comparison tells a missing key from
// an empty value.
QString storedFont()
{
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, false))
        return QStringLiteral("<no key>");
    QString text = reg.ReadString(QStringLiteral("pismo"));
    reg.CloseKey();
    return text;
}

// Writes "pismo" from outside the program, as another tool would.
void writeStoredFont(const QString &text)
{
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("pismo"), text);
    // Written to disk before returning, so that the program's next reload finds the new text and
    // not the old one.
    ini.sync();
}

// One answer of the user in the chooser. The field order matters, because the tests fill it by
// position: family, size, bold, italic, colour.
struct Choice {
    QString family;
    int size = 0;
    bool bold = false;
    bool italic = false;
    TColor color = clBlack;
};

QFont fontOf(const Choice &choice)
{
    QFont font(choice.family);
    font.setPointSize(choice.size);
    // Only the two weights that a Choice can express are produced, never one in between.
    font.setWeight(choice.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(choice.italic);
    return font;
}

// Answers the font chooser: each entry of the script confirms with that choice, an empty
// optional cancels. Records the font and colour each showing was preset with.
class FontChooserScript {
public:
    // The handler captures this object, so it must be removed before the object dies; the
    // destructor does that. Declare the script before the command is run and keep it in scope
    // until the last showing.
    explicit FontChooserScript(QList<std::optional<Choice>> script) : script_(std::move(script))
    {
        FontDialog::setTestAnswer([this](FontDialog &dialog) {
            // The preset is recorded before any answer is chosen, so cancelled showings count too
            // and the size of presetFonts is the number of times the chooser was shown.
            presetFonts.append(dialog.Font);
            presetColors.append(dialog.FontColor);
            // A script that has run out cancels, so an unexpected extra showing changes no font;
            // it is still visible in presetFonts.
            if (script_.isEmpty())
                return false;
            const std::optional<Choice> next = script_.takeFirst();
            if (!next)
                return false;
            // Laid over the dialog's font as the chooser does: what it does not offer stays.
            QFont font = dialog.Font;
            const QFont chosen = fontOf(*next);
            font.setFamily(chosen.family());
            font.setPointSize(chosen.pointSize());
            font.setWeight(chosen.weight());
            font.setItalic(chosen.italic());
            // Choice has no field for underline or strike-out, so both are cleared and not carried
            // over from the preset font.
            font.setUnderline(false);
            font.setStrikeOut(false);
            dialog.Font = font;
            dialog.FontColor = next->color;
            return true;
        });
    }
    // Without this the static handler would keep a pointer to a destroyed script and the next
    // FontDialog would call into it.
    ~FontChooserScript() { FontDialog::setTestAnswer({}); }
    QList<QFont> presetFonts;
    QList<TColor> presetColors;

private:
    QList<std::optional<Choice>> script_;
};

// Stored by the command as "Arial\n12\nclNavy\nfsBold", the text several tests compare against.
const Choice arialNavyBold{QStringLiteral("Arial"), 12, true, false, clNavy};

// Snapshot of an editor's appearance. It keeps both the colour value the editor was given and the
// shade its palette really paints with, since a right value with a wrong palette would otherwise
// go unnoticed.
struct EditorLook {
    QString family;
    int size;
    bool bold;
    bool italic;
    TColor color;
    QColor shade;
};

EditorLook lookOf(const Memo *editor)
{
    const QFont &f = editor->font();
    // Any weight above Normal counts as bold, so the check does not depend on the exact weight an
    // editor ends up with.
    return {
        f.family(), f.pointSize(),       f.weight() > QFont::Normal,
        f.italic(), editor->FontColor(), editor->palette().color(QPalette::Active, QPalette::Text)};
}

bool sameLook(const EditorLook &a, const EditorLook &b)
{
    return a.family == b.family && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.color == b.color && a.shade == b.shade;
}

// Looks the button row up by object name because the embedded QFontDialog contains a
// QDialogButtonBox of its own, which a search by type alone could return instead.
QPushButton *okButton(QWidget *chooser)
{
    return chooser->findChild<QDialogButtonBox *>(QStringLiteral("buttons"))
        ->button(QDialogButtonBox::Ok);
}

// A palette whose roles all differ, so that a colour taken from the wrong role shows.
QPalette distinctPalette()
{
    QPalette pal;
    // Red equals the counter, which stays far below 256 for three groups of roles, so no two
    // entries can be equal. The first is (1, 7, 18) and the second (2, 14, 31).
    int n = 1;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            // NoRole marks the absence of a role and has no colour to set, yet its number lies
            // inside the range of the loop.
            if (role == QPalette::NoRole)
                continue;
            pal.setColor(group, static_cast<QPalette::ColorRole>(role),
                         QColor(n % 256, (n * 7) % 256, (n * 13 + 5) % 256));
            ++n;
        }
    }
    return pal;
}

} // namespace

// QTest runs the private slots in the order of declaration, with init and cleanup around each test
// and each data row. A slot ending in _data is not a test itself: it fills the table for the slot
// of the same name without that ending.
class TestFontCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The command.
    void menuEntry();
    void boldNavyReachesEveryEditor();
    void boldItalicStoresNoStyle();
    void regularAfterBoldKeepsOpenEditorsBold();
    void orangeStoredAsHex();
    void cancelStoresNothing();
    void lastTabLeftActive();
    void noDocumentStoresForTheNextOne();
    void badStoredLineDoesNotBlock_data();
    void badStoredLineDoesNotBlock();
    void unopenableKeyStoresNothing();

    // The editor's colour.
    void editorColour_data();
    void editorColour();
    void systemColourAfterOrdinaryColour();

    // The chooser itself.
    void designFont();
    void chooserConfirmsFontAndBasicColour();
    void chooserCancelChangesNothing();
    void untouchedColourStays();
    void customColour();
    void customColourCancelledKeepsChoice();
    void enterConfirms();
    void missingFaceShownAsItsStandIn();
    void storedFaceKeptUnlessAnotherIsPicked_data();
    void storedFaceKeptUnlessAnotherIsPicked();
    void untouchedChooserKeepsStyle_data();
    void untouchedChooserKeepsStyle();
    void stateKeptBetweenUses();
};

void TestFontCommand::init()
{
    // Each test starts without stored settings, so the default font, "Ludica Console" at 10 points
    // in black, is what the program begins with.
    testenv::removeSettings();
}

void TestFontCommand::cleanup()
{
    // Clears the handler also for a test that left early, so the chooser tests get the real window
    // and not a scripted answer.
    FontDialog::setTestAnswer({});
}

void TestFontCommand::menuEntry()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(form.Psmo1->text(), QStringLiteral("Písmo"));
    QCOMPARE(form.Nastavenia1->title(), QStringLiteral("Nastavenia"));
    QVERIFY(form.Nastavenia1->actions().contains(form.Psmo1));
    QVERIFY(form.Psmo1->shortcut().isEmpty());
    QVERIFY(form.Psmo1->isEnabled());
    form.Nov1Click();
    form.Zatvor1Click();
    // The command must not depend on an open document: it is checked before the first one and
    // again after the last one was closed.
    QVERIFY(form.Psmo1->isEnabled());

    // A single cancelling answer is enough here. One recorded showing proves that the menu action
    // is connected to the command, not merely present in the menu.
    FontChooserScript script({std::nullopt});
    form.Psmo1->trigger();
    QCOMPARE(script.presetFonts.size(), 1);
}

void TestFontCommand::boldNavyReachesEveryEditor()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    form.Nov1Click();
    // Two documents are open before the command and a third is made after it, so the loop below
    // covers both ways a font reaches an editor: applied to open ones and read at creation.
    FontChooserScript script({arialNavyBold});
    testenv::ErrorBoxRecorder errors;
    form.Psmo1Click();

    QCOMPARE(storedFont(), QStringLiteral("Arial\n12\nclNavy\nfsBold"));
    // The value in memory and the stored one must agree after the command, since later documents
    // and later reloads would otherwise differ.
    QCOMPARE(FontSetting, storedFont());
    form.Nov1Click();
    for (int slot = 0; slot < 3; ++slot) {
        const EditorLook look = lookOf(DocEditors[slot]);
        QCOMPARE(look.family, QStringLiteral("Arial"));
        QCOMPARE(look.size, 12);
        QVERIFY(look.bold);
        QVERIFY(!look.italic);
        QCOMPARE(look.color, clNavy);
        QCOMPARE(look.shade, QColor(0, 0, 128));
    }
    QVERIFY(errors.messages.isEmpty());

    // The preset was the stored default the command had just reloaded.
    QCOMPARE(script.presetFonts.first().family(), QStringLiteral("Ludica Console"));
    QCOMPARE(script.presetFonts.first().pointSize(), 10);
    QCOMPARE(script.presetColors.first(), clBlack);
}

// The stored style line can say bold but stays empty for bold italic. The empty line means
// different things to different readers: an open editor keeps the style it had, while a new editor
// starts plain.
void TestFontCommand::boldItalicStoresNoStyle()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    const Choice boldItalic{QStringLiteral("Arial"), 14, true, true, clRed};
    // Three showings: the first makes the open editor bold, the second confirms bold italic, and
    // the third only exists to look at the preset.
    FontChooserScript script({arialNavyBold, boldItalic, std::nullopt});
    form.Psmo1Click();
    form.Psmo1Click();

    // The text ends with a line feed because the fourth part, the style, is empty. Family, size
    // and colour of the second choice are stored as usual.
    QCOMPARE(storedFont(), QStringLiteral("Arial\n14\nclRed\n"));
    const EditorLook open = lookOf(DocEditors[0]);
    QCOMPARE(open.size, 14);
    QCOMPARE(open.color, static_cast<TColor>(0x000000FF));
    QVERIFY(open.bold); // the style it had
    QVERIFY(!open.italic);

    form.Nov1Click();
    const EditorLook fresh = lookOf(DocEditors[1]);
    QCOMPARE(fresh.size, 14);
    QVERIFY(!fresh.bold);
    QVERIFY(!fresh.italic);

    // The chooser still starts from bold italic.
    form.Psmo1Click();
    QCOMPARE(script.presetFonts.size(), 3);
    // The stored text holds no style at this point, so the preset can only come from the font the
    // chooser kept from its previous use.
    QVERIFY(script.presetFonts[2].weight() > QFont::Normal);
    QVERIFY(script.presetFonts[2].italic());
}

// Regular is stored as an empty style line too, so going back from bold to regular does not reach
// editors that are already open. Family, size and colour do change, and only the next document
// shows the regular weight.
void TestFontCommand::regularAfterBoldKeepsOpenEditorsBold()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    const Choice regular{QStringLiteral("Courier"), 9, false, false, clGreen};
    FontChooserScript script({arialNavyBold, regular});
    form.Psmo1Click();
    form.Psmo1Click();

    QCOMPARE(storedFont(), QStringLiteral("Courier\n9\nclGreen\n"));
    const EditorLook open = lookOf(DocEditors[0]);
    QCOMPARE(open.family, QStringLiteral("Courier"));
    QCOMPARE(open.size, 9);
    QCOMPARE(open.color, clGreen);
    QVERIFY(open.bold);
    form.Nov1Click();
    QVERIFY(!lookOf(DocEditors[1]).bold);
}

void TestFontCommand::orangeStoredAsHex()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    // A colour without a name is stored as a dollar sign and eight hex digits. In 0x000080FF red
    // is FF, green is 80 and blue is 00, so the editor must paint QColor(255, 128, 0).
    FontChooserScript script({Choice{QStringLiteral("Arial"), 11, false, false, 0x000080FF}});
    form.Psmo1Click();
    QCOMPARE(storedFont(), QStringLiteral("Arial\n11\n$000080FF\n"));
    QCOMPARE(lookOf(DocEditors[0]).color, static_cast<TColor>(0x000080FF));
    QCOMPARE(lookOf(DocEditors[0]).shade, QColor(255, 128, 0));
}

void TestFontCommand::cancelStoresNothing()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    form.Nov1Click();
    const EditorLook before0 = lookOf(DocEditors[0]);
    const EditorLook before1 = lookOf(DocEditors[1]);
    // The first tab is made active on purpose: a confirmed command leaves the last tab active, so
    // index 0 at the end shows that cancelling skips the walk over the tabs.
    form.activateTab(0);

    // Changed from outside while the program runs: the command's first reload sees it.
    writeStoredFont(QStringLiteral("Courier\n9\nclRed\nfsItalic"));
    FontChooserScript script({std::nullopt});
    form.Psmo1Click();

    QCOMPARE(storedFont(), QStringLiteral("Courier\n9\nclRed\nfsItalic"));
    // Cancelling still takes the outside change into FontSetting, because the reload comes before
    // the chooser is shown. The open editors, however, must keep their old look.
    QCOMPARE(FontSetting, QStringLiteral("Courier\n9\nclRed\nfsItalic"));
    QCOMPARE(script.presetFonts.first().family(), QStringLiteral("Courier"));
    QVERIFY(script.presetFonts.first().italic());
    QCOMPARE(script.presetColors.first(), static_cast<TColor>(0x000000FF));
    QVERIFY(sameLook(lookOf(DocEditors[0]), before0));
    QVERIFY(sameLook(lookOf(DocEditors[1]), before1));
    QCOMPARE(form.zosit->currentIndex(), 0);
}

void TestFontCommand::lastTabLeftActive()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    for (int i = 0; i < 4; ++i)
        form.Nov1Click();
    // Slots out of tab order: tabs hold slots 1, 2, 3, 0.
    form.activateTab(0);
    // Closing the first tab frees slot 0, and the next new document takes that slot but goes to
    // the end of the tabs. From here on a tab index and a slot number are different things.
    form.Zatvor1Click();
    form.Nov1Click();
    form.activateTab(3);
    form.Zatvor1Click();
    // The tabs now hold slots 1, 2 and 3. Using the tab index as the slot would test the free slot
    // 0 and miss slot 3.
    QCOMPARE(form.zosit->count(), 3);
    form.activateTab(1);

    FontChooserScript script({arialNavyBold});
    form.Psmo1Click();
    // The middle tab was active before the command, so index 2 is an effect of the command and not
    // a leftover.
    QCOMPARE(form.zosit->currentIndex(), 2);
    for (int i = 0; i < form.zosit->count(); ++i) {
        // The slot comes from the page's object name, the one link between a tab and its entry in
        // DocEditors that survives closing and reopening.
        const int slot = slotOfPage(form.zosit->widget(i)->objectName());
        QCOMPARE(lookOf(DocEditors[slot]).family, QStringLiteral("Arial"));
        QVERIFY(lookOf(DocEditors[slot]).bold);
    }
}

void TestFontCommand::noDocumentStoresForTheNextOne()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    FontChooserScript script({arialNavyBold});
    form.Psmo1Click();
    // The command must not open a document of its own to have something to apply the font to.
    QCOMPARE(form.zosit->count(), 0);
    QCOMPARE(storedFont(), QStringLiteral("Arial\n12\nclNavy\nfsBold"));
    form.Nov1Click();
    const EditorLook look = lookOf(DocEditors[0]);
    QCOMPARE(look.family, QStringLiteral("Arial"));
    QCOMPARE(look.size, 12);
    QVERIFY(look.bold);
    QCOMPARE(look.color, clNavy);
}

void TestFontCommand::badStoredLineDoesNotBlock_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("presetSize");
    QTest::addColumn<quint32>("presetColor");
    // Each line is judged by itself: the bad size falls back to 10 while the colour red behind it
    // is still taken. In the next row the bad colour falls back to black and the size 12 is kept.
    QTest::newRow("size not a number") << "Arial\nveľké\nclRed\n" << 10 << 0x000000FFu;
    QTest::newRow("colour not a colour") << "Arial\n12\nmodrá\n" << 12 << 0x00000000u;
    // Splitting at the line feed leaves a carriage return on every part, so neither "12" nor
    // "clRed" is recognised and both fall back.
    QTest::newRow("CR LF line ends") << "Arial\r\n12\r\nclRed\r\n" << 10 << 0x00000000u;
}

void TestFontCommand::badStoredLineDoesNotBlock()
{
    QFETCH(QString, stored);
    QFETCH(int, presetSize);
    QFETCH(quint32, presetColor);

    ProgramWindows windows;
    TForm1 &form = windows.main();
    // Written after the program has started, so the bad value is met by the new document and by
    // the command's reload, not by the start.
    writeStoredFont(stored);
    testenv::ErrorBoxRecorder errors;
    form.Nov1Click(); // a new document is made despite the value
    QCOMPARE(form.zosit->count(), 1);

    FontChooserScript script({Choice{QStringLiteral("Courier"), 9, true, false, clMaroon}});
    form.Psmo1Click();
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('|'))));
    QCOMPARE(script.presetFonts.size(), 1);
    QCOMPARE(script.presetFonts.first().pointSize(), presetSize);
    QCOMPARE(static_cast<quint32>(script.presetColors.first()), presetColor);
    // The value is corrected through the command.
    QCOMPARE(storedFont(), QStringLiteral("Courier\n9\nclMaroon\nfsBold"));
    QCOMPARE(lookOf(DocEditors[0]).family, QStringLiteral("Courier"));
    QCOMPARE(lookOf(DocEditors[0]).color, clMaroon);
}

void TestFontCommand::unopenableKeyStoresNothing()
{
    // The settings folder is taken by a plain file: the key can be neither opened nor created.
    QTemporaryDir home;
    testenv::writeFile(home.filePath(QStringLiteral("Pelmora")), "not a folder");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Must happen before ProgramWindows is created, because the start already tries to store the
    // settings.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // Put back also when a check below fails, for the tests that follow.
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_CONFIG_HOME", saved); });
    const QString unstorable =
        QStringLiteral(
            "Nastavenia nie je možné uložiť do %1/Pelmora/WLX.ini. Program pracuje s "
            "predvolenými nastaveniami.")
            .arg(home.path());
    // Counts over the whole run and not just this test, because the message is shown once per run
    // and an earlier test may have used it up.
    auto timesSaid = [] {
        return testenv::errorBoxesShownInThisRun()
            .filter(QStringLiteral("Nastavenia nie je možné uložiť"))
            .size();
    };
    const qsizetype saidBefore = timesSaid();
    {
        testenv::ErrorBoxRecorder errors;
        ProgramWindows windows;
        TForm1 &form = windows.main();
        // The start tells where the settings could not be stored, unless an earlier test of this
        // run already had it said: it is said once per run.
        const QStringList atStart = errors.messages;
        // With no earlier message exactly this one is expected at the start; otherwise none.
        // Either way the count after the block is 1.
        QCOMPARE(atStart, saidBefore == 0 ? QStringList{unstorable} : QStringList{});
        form.Nov1Click();
        FontChooserScript script({arialNavyBold});
        form.Psmo1Click();
        QCOMPARE(script.presetFonts.size(), 1);
        // The command itself reports nothing: not the failed store, not its two reloads.
        QCOMPARE(errors.messages, atStart);
        // Nothing stored, so the reload brings the defaults back to the editor.
        QCOMPARE(lookOf(DocEditors[0]).family, QStringLiteral("Ludica Console"));
        QVERIFY(!lookOf(DocEditors[0]).bold);
    }
    QCOMPARE(timesSaid(), 1);
    // The file in the way must be left as it was, neither replaced by a folder nor overwritten.
    QCOMPARE(testenv::readFile(home.filePath(QStringLiteral("Pelmora"))),
             QByteArray("not a folder"));
}

// Each row gives a colour value and where its shade must come from: a palette group and role, or a
// fixed colour when the group is -1. The enum values are cast to int because the columns are
// declared as int.
void TestFontCommand::editorColour_data()
{
    QTest::addColumn<quint32>("color");
    QTest::addColumn<int>("group"); // -1: an ordinary colour given in `rgb`
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("rgb");

    const QColor none;
    QTest::newRow("orange") << 0x000080FFu << -1 << 0 << QColor(255, 128, 0);
    QTest::newRow("navy") << 0x00800000u << -1 << 0 << QColor(0, 0, 128);
    // The high byte 02 does not change the shade: the lower three bytes are read as for a plain
    // colour, giving red 255.
    QTest::newRow("palette-relative red") << 0x020000FFu << -1 << 0 << QColor(255, 0, 0);
    // A high byte of 80 marks a system colour and the low byte is its index, so 0x80000008 is
    // index 8. Such colours follow the palette and have no fixed shade.
    QTest::newRow("clWindowText") << 0x80000008u << int(QPalette::Active) << int(QPalette::Text)
                                  << none;
    QTest::newRow("clWindow") << 0x80000005u << int(QPalette::Active) << int(QPalette::Base)
                              << none;
    QTest::newRow("clBtnText") << 0x80000012u << int(QPalette::Active) << int(QPalette::ButtonText)
                               << none;
    QTest::newRow("clBtnFace") << 0x8000000Fu << int(QPalette::Active) << int(QPalette::Button)
                               << none;
    QTest::newRow("clHighlight") << 0x8000000Du << int(QPalette::Active) << int(QPalette::Highlight)
                                 << none;
    QTest::newRow("clHighlightText")
        << 0x8000000Eu << int(QPalette::Active) << int(QPalette::HighlightedText) << none;
    // One of the rows that do not use the Active group: greyed text is taken from Disabled, so a
    // lookup that ignored the group would fail here.
    QTest::newRow("clGrayText") << 0x80000011u << int(QPalette::Disabled) << int(QPalette::Text)
                                << none;
    QTest::newRow("clInfoText") << 0x80000017u << int(QPalette::Active)
                                << int(QPalette::ToolTipText) << none;
    QTest::newRow("clInfoBk") << 0x80000018u << int(QPalette::Active) << int(QPalette::ToolTipBase)
                              << none;
    QTest::newRow("clMenuText") << 0x80000007u << int(QPalette::Active) << int(QPalette::WindowText)
                                << none;
    QTest::newRow("clInactiveCaption")
        << 0x80000003u << int(QPalette::Inactive) << int(QPalette::Highlight) << none;
    QTest::newRow("cl3DDkShadow") << 0x80000015u << int(QPalette::Active) << int(QPalette::Shadow)
                                  << none;
    QTest::newRow("cl3DLight") << 0x80000016u << int(QPalette::Active) << int(QPalette::Midlight)
                               << none;
    QTest::newRow("clBtnHighlight")
        << 0x80000014u << int(QPalette::Active) << int(QPalette::Light) << none;
    QTest::newRow("clBtnShadow") << 0x80000010u << int(QPalette::Active) << int(QPalette::Dark)
                                 << none;
    // Values that name no colour keep the text readable in the normal text colour.
    QTest::newRow("clNone") << 0x1FFFFFFFu << int(QPalette::Active) << int(QPalette::Text) << none;
    QTest::newRow("clDefault") << 0x20000000u << int(QPalette::Active) << int(QPalette::Text)
                               << none;
    QTest::newRow("system index 25")
        << 0x80000019u << int(QPalette::Active) << int(QPalette::Text) << none;
    QTest::newRow("system index past the end")
        << 0x800000FEu << int(QPalette::Active) << int(QPalette::Text) << none;
}

void TestFontCommand::editorColour()
{
    QFETCH(quint32, color);
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, rgb);

    const QPalette saved = QApplication::palette();
    const QPalette pal = distinctPalette();
    // Set before the editor is created, so that it starts from these colours. The inner block
    // destroys the editor before the previous palette returns.
    QApplication::setPalette(pal);
    {
        Memo editor;
        editor.SetFontColor(static_cast<TColor>(color));
        const QColor expected = group < 0 ? rgb
                                          : pal.color(static_cast<QPalette::ColorGroup>(group),
                                                      static_cast<QPalette::ColorRole>(role));
        // The editor must give back the value it was handed, also for system colours and for
        // values that name no colour, and not the shade it resolved to.
        QCOMPARE(static_cast<quint32>(editor.FontColor()), color);
        QCOMPARE(editor.palette().color(QPalette::Active, QPalette::Text), expected);
        // An editor without focus must not fall back to another text colour, so the inactive group
        // is checked as well.
        QCOMPARE(editor.palette().color(QPalette::Inactive, QPalette::Text), expected);
        // Only the text changes colour.
        QCOMPARE(editor.palette().color(QPalette::Active, QPalette::Base),
                 pal.color(QPalette::Active, QPalette::Base));
    }
    QApplication::setPalette(saved);
}

void TestFontCommand::systemColourAfterOrdinaryColour()
{
    Memo editor;
    // Taken before any colour is set. Returning to clWindowText must look the shade up afresh, not
    // keep the red that the editor's palette held in between.
    const QColor normal = editor.palette().color(QPalette::Active, QPalette::Text);
    editor.SetFontColor(0x000000FF);
    QCOMPARE(editor.palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
    editor.SetFontColor(clWindowText);
    QCOMPARE(editor.palette().color(QPalette::Active, QPalette::Text), normal);
    QCOMPARE(editor.FontColor(), clWindowText);
}

// Pins the state of a chooser nobody has set up. The order of the basic colours matters as well:
// the window tests rely on black being entry 0 and navy entry 4 when they move by keyboard.
void TestFontCommand::designFont()
{
    const FontDialog dialog(nullptr);
    QCOMPARE(dialog.Font.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(dialog.Font.pointSize(), 8);
    QCOMPARE(dialog.Font.weight(), QFont::Normal);
    QVERIFY(!dialog.Font.italic());
    QVERIFY(!dialog.Font.underline());
    QVERIFY(!dialog.Font.strikeOut());
    QCOMPARE(dialog.FontColor, clWindowText);
    QCOMPARE(FontDialog::basicColors().front(), clBlack);
    QCOMPARE(FontDialog::basicColors()[4], clNavy);
    QCOMPARE(FontDialog::basicColors().back(), static_cast<TColor>(0x00FFFFFF));
}

void TestFontCommand::chooserConfirmsFontAndBasicColour()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    dialog.FontColor = clBlack;

    bool missed = false;
    bool ownButtonsHidden = false;
    bool embedded = false;
    // Starts at a value that no check accepts, so a handler that did not run cannot pass as a
    // correct preset.
    int presetIndex = -1;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            auto *part = chooser->findChild<QFontDialog *>(QStringLiteral("fontPart"));
            auto *colors = chooser->findChild<QComboBox *>(QStringLiteral("colorChoice"));
            embedded = part && !part->isWindow() && part->isVisible() && colors;
            ownButtonsHidden = true;
            // The embedded QFontDialog brings its own OK and Cancel. They must stay hidden,
            // leaving the chooser's own row as the only visible one.
            for (QDialogButtonBox *box : part->findChildren<QDialogButtonBox *>())
                ownButtonsHidden = ownButtonsHidden && !box->isVisible();
            presetIndex = colors->currentIndex();

            QFont pick(QStringLiteral("DejaVu Serif"), 14);
            pick.setBold(true);
            pick.setUnderline(true);
            part->setCurrentFont(pick);
            // Down four times from black: navy, picked by keyboard as a user would.
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(colors, Qt::Key_Down);
            QTest::mouseClick(okButton(chooser), Qt::LeftButton);
        },
        &missed);
    // Runs the handler above while it blocks. Everything the handler captured by reference is a
    // local of this test and therefore still alive.
    const bool confirmed = dialog.Execute();
    QVERIFY(!missed);
    QVERIFY(confirmed);
    QVERIFY(embedded);
    QVERIFY(ownButtonsHidden);
    QCOMPARE(presetIndex, 0);
    QCOMPARE(dialog.Font.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(dialog.Font.pointSize(), 14);
    QCOMPARE(dialog.Font.weight(), QFont::Bold);
    QVERIFY(!dialog.Font.italic());
    QVERIFY(dialog.Font.underline());
    QVERIFY(!dialog.Font.strikeOut());
    // A style name left in the font would take precedence over weight and italic when Qt matches
    // it, so a later change of weight could have no effect.
    QVERIFY(dialog.Font.styleName().isEmpty());
    QCOMPARE(dialog.FontColor, clNavy);
}

void TestFontCommand::chooserCancelChangesNothing()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    dialog.FontColor = 0x000080FF;
    bool missed = false;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            chooser->findChild<QFontDialog *>(QStringLiteral("fontPart"))
                ->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
            // Home moves to black, the first entry. Font and colour are thus both changed in the
            // window, and both must be discarded.
            QTest::keyClick(chooser->findChild<QComboBox *>(QStringLiteral("colorChoice")),
                            Qt::Key_Home);
            // Esc in the face box ends the whole window, not just the embedded chooser.
            QLineEdit *edit = chooser->findChild<QFontDialog *>()->findChild<QLineEdit *>();
            QTest::keyClick(edit, Qt::Key_Escape);
        },
        &missed);
    QVERIFY(!dialog.Execute());
    QVERIFY(!missed);
    QCOMPARE(dialog.Font.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(dialog.Font.pointSize(), 11);
    QCOMPARE(dialog.FontColor, static_cast<TColor>(0x000080FF));
}

void TestFontCommand::untouchedColourStays()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    bool missed = false;
    int presetIndex = -1;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            presetIndex =
                chooser->findChild<QComboBox *>(QStringLiteral("colorChoice"))->currentIndex();
            QTest::mouseClick(okButton(chooser), Qt::LeftButton);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);
    // Entry 16 lies behind the basic colours. Confirming without touching it must return
    // clWindowText itself, not the shade it happens to have in the palette.
    QCOMPARE(presetIndex, 16); // a system colour is not one of the basic ones
    QCOMPARE(dialog.FontColor, clWindowText);
    QCOMPARE(dialog.Font.family(), QStringLiteral("DejaVu Sans"));
}

void TestFontCommand::customColour()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    dialog.FontColor = 0x000000FF;
    bool missed = false;
    bool pickerMissed = false;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            // The answer for the colour picker is registered before the key press below, since
            // that press opens the picker. The picker's handler in turn registers the click that
            // confirms the chooser.
            answerModal(
                QStringLiteral("customColorDialog"),
                [&](QWidget *picker) {
                    auto *colorDialog = qobject_cast<QColorDialog *>(picker);
                    colorDialog->setCurrentColor(QColor(255, 128, 0));
                    colorDialog->accept();
                    // Back in the chooser once the picker has closed.
                    answerModal(QStringLiteral("fontChooser"), [](QWidget *chooser) {
                        QTest::mouseClick(okButton(chooser), Qt::LeftButton);
                    });
                },
                &pickerMissed);
            // End selects the last entry of the list, the one that opens the colour picker.
            QTest::keyClick(chooser->findChild<QComboBox *>(QStringLiteral("colorChoice")),
                            Qt::Key_End);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);
    QVERIFY(!pickerMissed);
    // The picked QColor(255, 128, 0) comes back with red in the lowest byte: FF, then 80 for
    // green, then 00 for blue.
    QCOMPARE(dialog.FontColor, static_cast<TColor>(0x000080FF));
}

void TestFontCommand::customColourCancelledKeepsChoice()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    dialog.FontColor = clNavy;
    bool missed = false;
    bool pickerMissed = false;
    int indexAfter = -1;
    QColor pickerStart;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            auto *colors = chooser->findChild<QComboBox *>(QStringLiteral("colorChoice"));
            answerModal(
                QStringLiteral("customColorDialog"),
                [&, colors](QWidget *picker) {
                    pickerStart = qobject_cast<QColorDialog *>(picker)->currentColor();
                    qobject_cast<QColorDialog *>(picker)->reject();
                    answerModal(QStringLiteral("fontChooser"), [&, colors](QWidget *chooser) {
                        indexAfter = colors->currentIndex();
                        QTest::mouseClick(okButton(chooser), Qt::LeftButton);
                    });
                },
                &pickerMissed);
            QTest::keyClick(colors, Qt::Key_End);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);
    QVERIFY(!pickerMissed);
    // The list must jump back from the last entry to navy, number 4; staying there would show a
    // choice that was not made. The picker also has to open on the colour in force, here QColor(0,
    // 0, 128).
    QCOMPARE(indexAfter, 4);
    QCOMPARE(pickerStart, QColor(0, 0, 128));
    QCOMPARE(dialog.FontColor, clNavy);
}

void TestFontCommand::enterConfirms()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    bool missed = false;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            chooser->findChild<QFontDialog *>()->setCurrentFont(
                QFont(QStringLiteral("DejaVu Serif"), 13));
            QLineEdit *edit = chooser->findChild<QFontDialog *>()->findChild<QLineEdit *>();
            // Return is pressed inside the embedded chooser and must still confirm the whole
            // window with the font set just before.
            QTest::keyClick(edit, Qt::Key_Return);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);
    QCOMPARE(dialog.Font.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(dialog.Font.pointSize(), 13);
}

void TestFontCommand::missingFaceShownAsItsStandIn()
{
    FontDialog dialog(nullptr);
    QFont missing(QStringLiteral("Ludica Console"), 10);
    missing.setStyleHint(QFont::Monospace);
    QVERIFY(!QFontDatabase::hasFamily(missing.family()));
    dialog.Font = missing;
    // Asks Qt which installed family it substitutes. The monospace hint is part of that decision,
    // so it is set on the font first.
    const QString standIn = QFontInfo(missing).family();
    bool missed = false;
    QString shown;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            shown = chooser->findChild<QFontDialog *>()->currentFont().family();
            QTest::mouseClick(okButton(chooser), Qt::LeftButton);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);
    QCOMPARE(shown, standIn);
    // Shown as its stand-in, kept as itself.
    QCOMPARE(dialog.Font.family(), QStringLiteral("Ludica Console"));
    QCOMPARE(dialog.Font.pointSize(), 10);
}

void TestFontCommand::storedFaceKeptUnlessAnotherIsPicked_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("stored");
    // An empty face and size 0 mean that the handler leaves that part alone. The stored face must
    // survive a confirm even though the chooser displays a substitute for it.
    QTest::newRow("face and size left alone") << QString() << 0 << "Ludica Console\n10\nclBlack\n";
    QTest::newRow("only the size changed") << QString() << 14 << "Ludica Console\n14\nclBlack\n";
    QTest::newRow("another face picked") << "DejaVu Serif" << 0 << "DejaVu Serif\n10\nclBlack\n";
}

void TestFontCommand::storedFaceKeptUnlessAnotherIsPicked()
{
    QFETCH(QString, picked);
    QFETCH(int, size);
    QFETCH(QString, stored);
    // The stored default names a face this machine lacks.
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    // Makes sure the start has stored the default, otherwise the comparison at the end would not
    // show that the face was kept.
    QVERIFY(storedFont().startsWith(QStringLiteral("Ludica Console\n")));
    bool missed = false;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            auto *part = chooser->findChild<QFontDialog *>();
            QFont font = part->currentFont();
            if (!picked.isEmpty())
                font.setFamily(picked);
            if (size > 0)
                font.setPointSize(size);
            part->setCurrentFont(font);
            QTest::mouseClick(okButton(chooser), Qt::LeftButton);
        },
        &missed);
    form.Psmo1Click();
    QVERIFY(!missed);
    QCOMPARE(storedFont(), stored);
}

void TestFontCommand::untouchedChooserKeepsStyle_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // DejaVu Sans Mono calls its regular style "Book" and its slanted ones "Oblique".
    QTest::newRow("regular") << "DejaVu Sans Mono" << false << false;
    QTest::newRow("bold") << "DejaVu Sans Mono" << true << false;
    QTest::newRow("italic") << "DejaVu Sans Mono" << false << true;
    QTest::newRow("bold italic") << "DejaVu Sans Mono" << true << true;
    QTest::newRow("regular serif") << "DejaVu Serif" << false << false;
    QTest::newRow("missing face, regular") << "Ludica Console" << false << false;
    QTest::newRow("missing face, bold") << "Ludica Console" << true << false;
}

// Opening and confirming must return the same weight and slant, whatever the face calls its
// styles. Both the font shown and the font returned are checked, since an error in one could be
// hidden by the other.
void TestFontCommand::untouchedChooserKeepsStyle()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    FontDialog dialog(nullptr);
    QFont font(family, 10);
    font.setStyleHint(QFont::Monospace);
    font.setBold(bold);
    font.setItalic(italic);
    dialog.Font = font;
    bool missed = false;
    QFont shown;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            shown = chooser->findChild<QFontDialog *>()->currentFont();
            QTest::mouseClick(okButton(chooser), Qt::LeftButton);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);
    QCOMPARE(shown.bold(), bold);
    QCOMPARE(shown.italic(), italic);
    // The exact weight is compared and not just bold(), because a style in between would also
    // change what is stored.
    QCOMPARE(dialog.Font.weight(), bold ? QFont::Bold : QFont::Normal);
    QCOMPARE(dialog.Font.italic(), italic);
    QCOMPARE(dialog.Font.pointSize(), 10);
}

// The same FontDialog object is executed twice. The first use confirms a new font and colour, and
// the second must open with them although nothing is assigned in between.
void TestFontCommand::stateKeptBetweenUses()
{
    FontDialog dialog(nullptr);
    dialog.Font = QFont(QStringLiteral("DejaVu Sans"), 11);
    dialog.FontColor = clBlack;
    bool missed = false;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            QFont pick(QStringLiteral("DejaVu Serif"), 16);
            pick.setItalic(true);
            chooser->findChild<QFontDialog *>()->setCurrentFont(pick);
            QTest::keyClick(chooser->findChild<QComboBox *>(QStringLiteral("colorChoice")),
                            Qt::Key_Down); // maroon
            QTest::mouseClick(okButton(chooser), Qt::LeftButton);
        },
        &missed);
    QVERIFY(dialog.Execute());
    QVERIFY(!missed);

    QFont shown;
    int shownColor = -1;
    answerModal(
        QStringLiteral("fontChooser"),
        [&](QWidget *chooser) {
            shown = chooser->findChild<QFontDialog *>()->currentFont();
            shownColor =
                chooser->findChild<QComboBox *>(QStringLiteral("colorChoice"))->currentIndex();
            // The second showing only looks and then cancels, so the values compared below are
            // still those confirmed the first time.
            QTest::keyClick(chooser->findChild<QFontDialog *>()->findChild<QLineEdit *>(),
                            Qt::Key_Escape);
        },
        &missed);
    QVERIFY(!dialog.Execute());
    QVERIFY(!missed);
    QCOMPARE(shown.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(shown.pointSize(), 16);
    QVERIFY(shown.italic());
    // Entry 1 is maroon, one step down from black, which matches the 0x00000080 checked next.
    QCOMPARE(shownColor, 1);
    QCOMPARE(dialog.FontColor, static_cast<TColor>(0x00000080));
}

// Creates the application object the widgets need and runs the test slots. The moc output is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestFontCommand)
#include "tst_fontcommand.moc"
