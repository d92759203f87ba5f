/*
 * Checks what the windows present to the user: that their texts can be read through the
 * accessibility tree, that captions fit their controls, and that the icon comes from the theme or
 * else from the built-in pictures. The texts are gathered in two independent ways, from the
 * widgets themselves and from the accessibility interfaces, and then compared. Tests that use the
 * global window pointers or DocEditors make a ProgramWindows first. Those that measure or read a
 * window wait until it is exposed.
 */
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "documentwidgets.h"
#include "memo.h"
#include "premene.h"
#include "programicon.h"
#include "statusbar.h"
#include "testenv.h"
#include "windows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

// A caption as the user sees it: "&" marks a mnemonic and "&&" shows one "&".
QString withoutMnemonics(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the "&" and takes the next character as it is, so "A&&B &C" becomes "A&B C". A
        // lone "&" at the very end has nothing to mark and is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

// Every text a window shows: its caption, and what its visible controls say.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the control would show if the window did, so this also works
        // while the window itself is hidden.
        if (!w->isVisibleTo(window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << withoutMnemonics(button->text());
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            texts << edit->toPlainText();
        // As a screen reader reads it: a line break is one "\n".
        else if (auto *memo = qobject_cast<Memo *>(w))
            texts << memo->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        else if (auto *line = qobject_cast<QLineEdit *>(w))
            texts << line->text();
        else if (auto *tabs = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << withoutMnemonics(tabs->tabText(i));
        else if (auto *menus = qobject_cast<QMenuBar *>(w))
            for (const QAction *action : menus->actions())
                texts << withoutMnemonics(action->text());
        else if (auto *bar = qobject_cast<StatusBar *>(w))
            for (int i = 0; i < bar->panelCount(); ++i)
                texts << bar->panelText(i);
    }
    // Empty texts say nothing to the user, and searching for them would prove nothing.
    texts.removeAll(QString());
    return texts;
}

// Every text the accessibility tree below an element gives: names, values and text contents.
void collectAccessibleTexts(QAccessibleInterface *element, QStringList &texts, int depth = 0)
{
    // A child may have no interface, and the depth limit ends the descent should the tree ever
    // lead back into itself.
    if (!element || depth > 30)
        return;
    texts << element->text(QAccessible::Name) << element->text(QAccessible::Value);
    // Only elements that hold text have this interface. It gives an editor's whole content, which
    // may not be part of its name or value.
    if (QAccessibleTextInterface *text = element->textInterface())
        texts << text->text(0, text->characterCount());
    for (int i = 0; i < element->childCount(); ++i)
        collectAccessibleTexts(element->child(i), texts, depth + 1);
}

// Returns one name for each panel in child order, empty names included, so the result always shows
// the number of panels. The bar must have an accessible interface; the test checks that before the
// first call.
QStringList panelNames(StatusBar *bar)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(bar);
    QStringList names;
    for (int i = 0; i < element->childCount(); ++i)
        names << element->child(i)->text(QAccessible::Name);
    return names;
}

// The rectangle, in its parent's coordinates, that a control's caption is drawn in, and how
// wide the caption is at the control's font.
struct Caption {
    QRect room;
    int width;
};

// Expects a label or a button. Any other widget gives a width of 0, which the caller skips.
Caption captionOf(QWidget *w)
{
    QStyleOptionButton option;
    option.initFrom(w);
    QRect room;
    QString text;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        text = label->text();
        // The label's margin is taken off on the left and right only: a contents width of 100 with
        // a margin of 3 leaves 94 for the text.
        room = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        text = withoutMnemonics(button->text());
        option.text = text;
        // Radio buttons and check boxes give part of their width to the indicator, so each kind
        // asks the style for its own contents area.
        const QStyle::SubElement contents =
            qobject_cast<QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
            : qobject_cast<QCheckBox *>(w)  ? QStyle::SE_CheckBoxContents
                                            : QStyle::SE_PushButtonContents;
        room = w->style()->subElementRect(contents, &option, w);
    }
    // The room was measured from the control's own corner; adding pos() moves it into the parent's
    // coordinates, where it can be compared with the siblings.
    return Caption{room.translated(w->pos()), w->fontMetrics().horizontalAdvance(text)};
}

} // namespace

class TestWindowTexts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void statusPanelsAreAccessibleElements_data();
    void statusPanelsAreAccessibleElements();
    void everyShownTextIsAccessible();
    void captionsFitTheirControls();
    void windowsShowTheBuiltInIcon();
    void themeIconComesFirst();
};

void TestWindowTexts::init()
{
    // Without a stored file list no document opens at start, so the first one a test makes gets
    // slot 0.
    testenv::removeSettings();
}

void TestWindowTexts::statusPanelsAreAccessibleElements_data()
{
    QTest::addColumn<QString>("fileName"); // empty: a new document
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("row");
    QTest::newRow("new document") << QString() << 0 << "Stĺpec: 1"
                                  << "Riadok: 1";
    // The caret counts CR LF as two characters: "first" and its line end take offsets 0 to 6, the
    // second line starts at 7, and 10 lies three characters further, in column 4.
    QTest::newRow("caret on the second line") << QString() << 10 << "Stĺpec: 4"
                                              << "Riadok: 2";
    // Read as written: no mnemonic, no markup.
    QTest::newRow("path with & and markup") << "a&b <i>x</i>.txt" << 0 << "Stĺpec: 1"
                                            << "Riadok: 1";
}

void TestWindowTexts::statusPanelsAreAccessibleElements()
{
    QFETCH(QString, fileName);
    QFETCH(int, caret);
    QFETCH(QString, column);
    QFETCH(QString, row);
    QTemporaryDir dir;
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A new document shows this text in place of a path.
    QString path = NoFilePath;
    if (fileName.isEmpty()) {
        form.Nov1Click();
        DocEditors[0]->SetText(QStringLiteral("first\r\nsecond\r\n"));
    } else {
        path = testenv::writeFile(dir.filePath(fileName), "text");
        form.loadIntoNewDocument(path);
    }
    DocEditors[0]->SetSelStart(caret);
    form.UpdateStatusBar(0);
    form.UpdateStatusBar(1);

    StatusBar *bar = form.StatusBar1;
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::StatusBar);
    // One element per panel, left to right, named by its text.
    QCOMPARE(panelNames(bar), (QStringList{QStringLiteral("Súbor: ") + path, column, row,
                                           QStringLiteral("Windows-1250, CR LF")}));
    const QRect barRect = element->rect();
    int left = barRect.left();
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface *panel = element->child(i);
        QCOMPARE(panel->role(), QAccessible::StaticText);
        QVERIFY(!panel->state().invisible);
        // Each panel must begin no further left than the previous one ends, starting from the
        // bar's own left edge, so the child order is also the order on screen.
        QVERIFY(panel->rect().left() >= left);
        left = panel->rect().right();
    }
    // The panel layout stays: the column and the row take 200 pixels, then the format panel
    // reaches the right edge.
    const int formatLeft = element->child(3)->rect().left();
    // The column panel starts 200 pixels before the format panel, as the column and the row lie
    // between. Two pixels of tolerance allow for frames.
    QVERIFY(qAbs(element->child(1)->rect().left() - (formatLeft - 200)) <= 2);
    // A label ends 2 pixels before the next panel starts.
    QVERIFY(qAbs(element->child(2)->rect().right() + 1 + 2 - formatLeft) <= 1);
    QVERIFY(qAbs(element->child(3)->rect().right() - barRect.right()) <= 2);

    // Closing the last document empties the names with the texts.
    DocEditors[form.activeSlot()]->setModified(false);
    form.Zatvor1Click();
    // The four panels stay in place as elements; only their texts go.
    QCOMPARE(panelNames(bar), (QStringList{QString(), QString(), QString(), QString()}));
}

void TestWindowTexts::everyShownTextIsAccessible()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.Nov1Click();
    // The empty line in the middle shows that line breaks are passed on one by one and not merged.
    DocEditors[0]->SetText(QStringLiteral("Prvý riadok\r\n\r\nšiesty riadok"));
    form.UpdateStatusBar(1);
    SearchText = QStringLiteral("hľadané");
    ReplaceText = QStringLiteral("nové");
    // These globals are set before the windows are shown, so the dialogs have texts to present.
    PromptText = QStringLiteral("V dokumente \"Nový 0\" boli vykonané zmeny. Majú sa uložiť ?");
    const QList<QWidget *> programWindows{&form, Form2, Form3, Form4, Form5, Form6};
    for (QWidget *window : programWindows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList shown = shownTexts(window);
        QStringList readable;
        collectAccessibleTexts(QAccessible::queryAccessibleInterface(window), readable);
        // The match is on the whole text, not on a part of it, so a shortened accessible name
        // fails.
        for (const QString &text : shown)
            QVERIFY2(readable.contains(text),
                     qPrintable(window->objectName() + QStringLiteral(": ") + text));
        if (window != &form)
            window->hide();
    }
    // The windows show what the test set up, so the check above had something to find.
    QVERIFY(shownTexts(&form).contains(QStringLiteral("Riadok: 1")));
    QVERIFY(shownTexts(&form).contains(QStringLiteral("Prvý riadok\n\nšiesty riadok")));
}

void TestWindowTexts::captionsFitTheirControls()
{
    ProgramWindows windows;
    const QList<QWidget *> dialogs{Form2, Form3, Form4, Form5, Form6};
    // Counts the captions really measured, so the test cannot pass because the loops found
    // nothing.
    int checked = 0;
    for (QWidget *window : dialogs) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) ||
                !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
                continue;
            const Caption caption = captionOf(w);
            if (caption.width == 0)
                continue;
            // Names the control and the font actually in use, since a failure may depend on the
            // fonts of the machine.
            const QString what = window->objectName() + QLatin1Char('.') + w->objectName() +
                                 QStringLiteral(" (%1, %2 pt)")
                                     .arg(QFontInfo(w->font()).family())
                                     .arg(w->font().pointSize());
            // Wide enough for the whole caption ...
            QVERIFY2(caption.room.width() >= caption.width,
                     qPrintable(what + QStringLiteral(": %1 px of text in %2 px")
                                           .arg(caption.width)
                                           .arg(caption.room.width())));
            // ... inside the window, and under no other control.
            const QRect text(caption.room.topLeft(), QSize(caption.width, caption.room.height()));
            QVERIFY2(window->rect().contains(text), qPrintable(what));
            for (QWidget *sibling : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                // The rectangles share a coordinate system only when the control is a direct child
                // of the window, so nested controls are not compared with the siblings.
                if (sibling != w && sibling->isVisibleTo(window) && w->parentWidget() == window)
                    QVERIFY2(
                        !sibling->geometry().intersects(text),
                        qPrintable(what + QStringLiteral(" lies under ") + sibling->objectName()));
            }
            ++checked;
        }
        window->hide();
    }
    // Prompt 2 buttons, find 2 labels, 2 options, 2 buttons, replace 2 + 2, confirmation 4, go
    // to a line 1 + 2.
    QCOMPARE(checked, 19);
}

namespace {

// The icon as the window manager gets it at 48 pixels.
QImage iconImage(const QIcon &icon)
{
    // Equality of two QImages includes their format, so both sides are converted to the same one.
    return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Icon themes looked for only in one folder while it lives.
class ThemeFolder {
public:
    // The previous settings are saved here, before the body replaces them.
    ThemeFolder() : searchPaths_(QIcon::themeSearchPaths()), theme_(QIcon::themeName())
    {
        QIcon::setThemeSearchPaths({folder.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    // Puts the application-wide icon settings back for the next test. The temporary folder is
    // deleted after this body, when no search path points to it any more.
    ~ThemeFolder()
    {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(theme_);
    }
    // A copy would restore the settings a second time, possibly in the middle of another use.
    ThemeFolder(const ThemeFolder &) = delete;
    ThemeFolder &operator=(const ThemeFolder &) = delete;
    QTemporaryDir folder;

private:
    QStringList searchPaths_;
    QString theme_;
};

} // namespace

void TestWindowTexts::windowsShowTheBuiltInIcon()
{
    // No theme has the program's icon: the built-in pictures stand in.
    ThemeFolder emptyTheme;
    ProgramWindows windows;
    const QImage builtIn = iconImage(QIcon(QStringLiteral(":/icons/pelmora-48.png")));
    // Two null images would compare equal, so a missing built-in picture has to fail here.
    QVERIFY(!builtIn.isNull());
    for (QWidget *window : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form2),
                            static_cast<QWidget *>(Form3), static_cast<QWidget *>(Form4),
                            static_cast<QWidget *>(Form5), static_cast<QWidget *>(Form6)}) {
        QVERIFY2(!window->windowIcon().isNull(), qPrintable(window->objectName()));
        QCOMPARE(iconImage(window->windowIcon()), builtIn);
    }
    // Every size the package installs is there for the window manager to pick from.
    for (const int size : {48, 128, 256})
        QVERIFY(Form1->windowIcon().availableSizes().contains(QSize(size, size)));
}

void TestWindowTexts::themeIconComesFirst()
{
    // An installed icon theme's "pelmora" follows the desktop's look.
    ThemeFolder theme;
    QDir folder(theme.folder.path());
    QVERIFY(folder.mkpath(QStringLiteral("hicolor/48x48/apps")));
    QFile index(folder.filePath(QStringLiteral("hicolor/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    // The least an icon theme needs: an index that names the folder and its size. Without it the
    // picture would not be found as part of the theme.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                "[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    QImage themed(48, 48, QImage::Format_ARGB32);
    // Plain red cannot be mistaken for the built-in picture, and PNG keeps it exact for the
    // comparison.
    themed.fill(Qt::red);
    QVERIFY(themed.save(folder.filePath(QStringLiteral("hicolor/48x48/apps/pelmora.png"))));
    // The constructor set this path while the folder was still empty. Setting it again makes Qt
    // look the theme up anew, now that its files exist.
    QIcon::setThemeSearchPaths({folder.path()});

    // The icon is asked for only now, with the theme in place.
    QCOMPARE(iconImage(programIcon()), themed);
}

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
