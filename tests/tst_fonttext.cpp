/*
 * Checks how a font and its colour travel as four lines of text: name, size, colour and style.
 * splitFontLines cuts the text into a table whose entry 0 is left empty, ApplyFontLines reads
 * entries 1 to 4 onto a QFont and a TColor, and fontToText writes the text back. The table keeps
 * whatever a split doesn't overwrite, so many cases start from a filled table or a preset font to
 * tell "set" from "left alone". The last test runs all three steps in a row.
 */
#include "conversions.h"
#include "fonttext.h"
#include "premene.h"

#include <QFont>
#include <QTest>

using namespace premene;

namespace {

// Style flags as one comparable text: "b", "i", "u", "s" for each flag that is set.
QString styleOf(const QFont &font)
{
    // The letters are added in the fixed order b, i, u, s, so two fonts with the same flags give
    // the same text. Any weight above Normal counts as bold: DemiBold gives "b", Light gives
    // nothing.
    QString s;
    if (font.weight() > QFont::Normal)
        s += QLatin1Char('b');
    if (font.italic())
        s += QLatin1Char('i');
    if (font.underline())
        s += QLatin1Char('u');
    if (font.strikeOut())
        s += QLatin1Char('s');
    return s;
}

// The counterpart of styleOf: the letters may come in any order, and a flag whose letter is absent
// is switched off explicitly. The size is in points and has to be positive, as QFont refuses
// others.
QFont makeFont(const QString &family, int size, const QString &style)
{
    QFont font(family);
    font.setPointSize(size);
    font.setWeight(style.contains(QLatin1Char('b')) ? QFont::Bold : QFont::Normal);
    font.setItalic(style.contains(QLatin1Char('i')));
    font.setUnderline(style.contains(QLatin1Char('u')));
    font.setStrikeOut(style.contains(QLatin1Char('s')));
    return font;
}

// Builds a table whose entry i is list[i], so a list has to begin with a filler for entry 0. The
// table has 8 entries and the index is not checked: a list may hold at most 8, and entries beyond
// its end stay empty.
std::vector<QString> linesFrom(const QStringList &list)
{
    std::vector<QString> lines(8);
    for (int i = 0; i < list.size(); ++i)
        lines[static_cast<std::size_t>(i)] = list[i];
    return lines;
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row. A slot without such a partner runs once.
class TestFontText : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void splitStopsAtTableEnd();
    void splitIntoSharedTable();

    void apply_data();
    void apply();
    void applyCutsLongName();
    void absurdSizesShownWithinLimits_data();
    void absurdSizesShownWithinLimits();

    void toText_data();
    void toText();
    void roundTrip_data();
    void roundTrip();
};

// Every split starts from a table that an earlier split left filled with "old".
void TestFontText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // entries 0 to 5 after the split

    // An expected "old" means that the split must not have written that entry, whereas "" means
    // that it wrote an empty line there.
    const QString o = QStringLiteral("old");
    QTest::newRow("default value") << "Ludica Console\n10\nclBlack\n"
                                   << QStringList{"", "Ludica Console", "10", "clBlack", "", o};
    QTest::newRow("with style") << "Arial\n12\nclNavy\nfsBold"
                                << QStringList{"", "Arial", "12", "clNavy", "fsBold", o};
    QTest::newRow("one leading LF is not a line")
        << "\nArial\n12" << QStringList{"", "Arial", "12", o, o, o};
    QTest::newRow("two leading LFs make line 1 empty")
        << "\n\nArial" << QStringList{"", "", "Arial", o, o, o};
    QTest::newRow("LF LF inside makes an empty line")
        << "Arial\n\n12" << QStringList{"", "Arial", "", "12", o, o};
    // The empty piece after the last LF is a line too, so entry 2 is cleared. Without that LF, as
    // in the "single line" row, entry 2 would keep "old".
    QTest::newRow("trailing LF ends with an empty line") << "Arial\n"
                                                         << QStringList{"", "Arial", "", o, o, o};
    QTest::newRow("empty value touches nothing but entry 0")
        << "" << QStringList{"", o, o, o, o, o};
    QTest::newRow("CR stays in its line") << "Arial\r\n12\r\nclRed\r\n"
                                          << QStringList{"", "Arial\r", "12\r", "clRed\r", "", o};
    // Two LFs give three lines, so entry 4 is not written and a style from an earlier split lives
    // on. A text needs its third LF to clear the style entry.
    QTest::newRow("two LFs keep an earlier style line")
        << "Arial\n12\nclRed" << QStringList{"", "Arial", "12", "clRed", o, o};
    QTest::newRow("single line") << "Arial" << QStringList{"", "Arial", o, o, o, o};
}

void TestFontText::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    std::vector<QString> lines(8, QStringLiteral("old"));
    splitFontLines(text, lines);
    // Compares as many entries as the row lists, here 0 to 5. The table has 8, so entries 6 and 7
    // are not looked at.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines[static_cast<std::size_t>(i)], expected[i]);
}

void TestFontText::splitStopsAtTableEnd()
{
    // More lines than the table holds: the surplus is dropped, nothing is written past the end.
    std::vector<QString> lines(4, QStringLiteral("old"));
    // Entry 0 holds no line of the text, so a table of 4 has room for three: a, b and c go to
    // entries 1 to 3, and d, e and f are dropped.
    splitFontLines(QStringLiteral("a\nb\nc\nd\ne\nf"), lines);
    QCOMPARE(lines.size(), std::size_t(4));
    QCOMPARE(lines[1], QStringLiteral("a"));
    QCOMPARE(lines[2], QStringLiteral("b"));
    QCOMPARE(lines[3], QStringLiteral("c"));
}

void TestFontText::splitIntoSharedTable()
{
    premene::initialize();
    // The checks below index the shared table up to its last entry, so its size has to be right
    // before anything is split into it.
    QCOMPARE(FontLines.size(), std::size_t(TableCapacity));
    // As many LFs as the table has entries: the split must stay inside it.
    const QString huge = QString(TableCapacity + 10, QLatin1Char('\n')) + QStringLiteral("x");
    // The "x" stands behind more LFs than there are entries, so it falls past the end. The last
    // entry must come out empty and not hold the "x".
    splitFontLines(huge, FontLines);
    QCOMPARE(FontLines.size(), std::size_t(TableCapacity));
    QVERIFY(FontLines[1].isEmpty());
    QVERIFY(FontLines[TableCapacity - 1].isEmpty());

    splitFontLines(QStringLiteral("Arial\n12\nclNavy\nfsItalic"), FontLines);
    QFont font = makeFont(QStringLiteral("Courier"), 9, QStringLiteral("b"));
    TColor color = clBlack;
    // This overload is given no table and reads the shared FontLines, so its result depends on the
    // split just before it. The font starts bold, and "fsItalic" must remove that.
    ApplyFontLines(font, color);
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSize(), 12);
    QCOMPARE(color, clNavy);
    QCOMPARE(styleOf(font), QStringLiteral("i"));
}

// The font starts as Courier 9, italic, colour $00123456 before the lines are applied.
void TestFontText::apply_data()
{
    QTest::addColumn<QStringList>("lines"); // entries 0 to 4
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<QString>("style");

    // An empty style line means "leave the style", not "no style": the italic that the font starts
    // with is still there afterwards.
    QTest::newRow("default value keeps the style")
        << QStringList{"", "Ludica Console", "10", "clBlack", ""} << "Ludica Console" << 10
        << 0x00000000u << "i";
    // Colour values hold blue in the third byte and red in the lowest, so clNavy is 0x00800000 and
    // clRed is 0x000000FF.
    QTest::newRow("bold replaces the whole set")
        << QStringList{"", "Arial", "12", "clNavy", "fsBold"} << "Arial" << 12 << 0x00800000u
        << "b";
    QTest::newRow("italic") << QStringList{"", "Arial", "12", "clNavy", "fsItalic"} << "Arial" << 12
                            << 0x00800000u << "i";
    QTest::newRow("underline") << QStringList{"", "Arial", "12", "clNavy", "fsUnderline"} << "Arial"
                               << 12 << 0x00800000u << "u";
    QTest::newRow("strike-out") << QStringList{"", "Arial", "12", "clNavy", "fsStrikeOut"}
                                << "Arial" << 12 << 0x00800000u << "s";
    QTest::newRow("style names are compared with case")
        << QStringList{"", "Arial", "12", "clNavy", "fsbold"} << "Arial" << 12 << 0x00800000u
        << "i";
    // The style line is compared as a whole, so two names in one line match none of the four and
    // the font stays italic.
    QTest::newRow("unknown style line leaves the style")
        << QStringList{"", "Arial", "12", "clNavy", "fsBold fsItalic"} << "Arial" << 12
        << 0x00800000u << "i";
    QTest::newRow("colour identifiers ignore case")
        << QStringList{"", "Arial", "12", "clred", ""} << "Arial" << 12 << 0x000000FFu << "i";
    QTest::newRow("colour identifier in upper case")
        << QStringList{"", "Arial", "12", "CLNAVY", ""} << "Arial" << 12 << 0x00800000u << "i";
    // A system colour keeps its own value with the top bit set. It is not turned into the colour
    // it would have on the screen.
    QTest::newRow("system colour identifier") << QStringList{"", "Arial", "12", "clWindowText", ""}
                                              << "Arial" << 12 << 0x80000008u << "i";
    QTest::newRow("hex colour") << QStringList{"", "Arial", "12", "$000080FF", ""} << "Arial" << 12
                                << 0x000080FFu << "i";
    QTest::newRow("decimal colour")
        << QStringList{"", "Arial", "12", "255", ""} << "Arial" << 12 << 0x000000FFu << "i";
    // Name and size treat an empty line differently: an empty name keeps Courier, while an empty
    // size gives the default 10 and not the font's former 9.
    QTest::newRow("empty name keeps the name")
        << QStringList{"", "", "14", "clRed", ""} << "Courier" << 14 << 0x000000FFu << "i";
    // A stored line that cannot be converted takes that line of the default value instead of
    // failing, so neither new documents nor the font command are blocked by it.
    QTest::newRow("bad size takes the default size")
        << QStringList{"", "Arial", "abc", "clRed", "fsBold"} << "Arial" << 10 << 0x000000FFu
        << "b";
    QTest::newRow("empty size takes the default size")
        << QStringList{"", "Arial", "", "clRed", ""} << "Arial" << 10 << 0x000000FFu << "i";
    QTest::newRow("bad colour takes the default colour")
        << QStringList{"", "Arial", "12", "modra", "fsBold"} << "Arial" << 12 << 0x00000000u << "b";
    // The CR left by the split belongs to each line. "12\r" is no number and gives 10, "clNavy\r"
    // is no identifier and gives black, "fsBold\r" matches no style and leaves italic, and the
    // name is taken with its CR.
    QTest::newRow("CR LF value: size and colour fall back")
        << QStringList{"", "Arial\r", "12\r", "clNavy\r", "fsBold\r"} << "Arial\r" << 10
        << 0x00000000u << "i";
}

void TestFontText::apply()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(quint32, color);
    QFETCH(QString, style);

    // Size 9 and colour 0x00123456 are expected by no row, so a size or colour that was not
    // applied fails the comparison.
    QFont font = makeFont(QStringLiteral("Courier"), 9, QStringLiteral("i"));
    TColor fontColor = 0x00123456;
    ApplyFontLines(linesFrom(lines), font, fontColor);
    QCOMPARE(font.family(), name);
    QCOMPARE(font.pointSize(), size);
    QCOMPARE(static_cast<quint32>(fontColor), color);
    QCOMPARE(styleOf(font), style);
}

void TestFontText::applyCutsLongName()
{
    // The name has 26 letters and 10 digits, 36 characters in all. The first 31 are kept, so it
    // ends with the digit 4.
    const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QFont font;
    TColor color = clBlack;
    ApplyFontLines(linesFrom({"", longName, "10", "clBlack", ""}), font, color);
    QCOMPARE(font.family(), longName.left(31));
}

void TestFontText::absurdSizesShownWithinLimits_data()
{
    // Points for a positive size line, pixels for a negative one; -1 where the other applies.
    QTest::addColumn<QString>("sizeLine");
    // QFont holds its size in points or in pixels and reports -1 for the other one. That is why
    // each row expects -1 in one column.
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixels");
    QTest::newRow("largest int") << "2147483647" << 400 << -1;
    QTest::newRow("5000 points") << "5000" << 400 << -1;
    QTest::newRow("just above the limit") << "401" << 400 << -1;
    QTest::newRow("at the limit") << "400" << 400 << -1;
    QTest::newRow("smallest") << "1" << 1 << -1;
    QTest::newRow("pixels") << "-20" << -1 << 20;
    // The pixel limit is a number of its own: a negative size line is cut to 533, not to 400.
    QTest::newRow("huge in pixels") << "-5000" << -1 << 533;
    // The magnitude 2147483648 is one more than an int can hold, so changing the sign before
    // limiting the value would overflow.
    QTest::newRow("smallest int") << "-2147483648" << -1 << 533;
    // No size at all: the font keeps its own.
    QTest::newRow("zero") << "0" << 9 << -1;
}

void TestFontText::absurdSizesShownWithinLimits()
{
    QFETCH(QString, sizeLine);
    QFETCH(int, points);
    QFETCH(int, pixels);
    QFont font = makeFont(QStringLiteral("Courier"), 9, QString());
    TColor color = clBlack;
    ApplyFontLines(linesFrom({"", "Arial", sizeLine, "clBlack", ""}), font, color);
    // Comparing both sizes also proves the unit: a pixel size set as points would give the right
    // number in the wrong column.
    QCOMPARE(font.pointSize(), points);
    QCOMPARE(font.pixelSize(), pixels);
}

void TestFontText::toText_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<QString>("text");

    const QString arial = QStringLiteral("Arial");
    QTest::newRow("Arial 12 navy bold")
        << makeFont(arial, 12, "b") << 0x00800000u << "Arial\n12\nclNavy\nfsBold";
    QTest::newRow("italic") << makeFont(arial, 12, "i") << 0x00800000u
                            << "Arial\n12\nclNavy\nfsItalic";
    QTest::newRow("underline") << makeFont(arial, 12, "u") << 0x00800000u
                               << "Arial\n12\nclNavy\nfsUnderline";
    QTest::newRow("strike-out") << makeFont(arial, 12, "s") << 0x00800000u
                                << "Arial\n12\nclNavy\nfsStrikeOut";
    // The text has room for a single style name. Two flags together write an empty fourth line, so
    // neither of them is stored.
    QTest::newRow("bold italic writes no style")
        << makeFont(arial, 12, "bi") << 0x00800000u << "Arial\n12\nclNavy\n";
    QTest::newRow("underline and strike-out write no style")
        << makeFont(arial, 12, "us") << 0x00800000u << "Arial\n12\nclNavy\n";
    QTest::newRow("regular writes no style")
        << makeFont(arial, 12, "") << 0x00800000u << "Arial\n12\nclNavy\n";
    QTest::newRow("orange has no identifier")
        << makeFont(arial, 12, "") << 0x000080FFu << "Arial\n12\n$000080FF\n";
    QTest::newRow("system colour by its identifier")
        << makeFont(arial, 12, "") << 0x80000008u << "Arial\n12\nclWindowText\n";
    // The top bit alone does not give a colour a name. A value without an identifier is written as
    // $ and eight hex digits.
    QTest::newRow("unnamed system colour in hex")
        << makeFont(arial, 12, "") << 0x80000019u << "Arial\n12\n$80000019\n";
    QTest::newRow("name with blanks kept as it is")
        << makeFont(QStringLiteral("DejaVu Sans Mono"), 9, "") << 0x00000000u
        << "DejaVu Sans Mono\n9\nclBlack\n";

    // makeFont knows only Normal and Bold, so the weight in between is set afterwards.
    QFont semiBold = makeFont(arial, 10, "");
    semiBold.setWeight(QFont::DemiBold);
    QTest::newRow("any weight above normal is bold")
        << semiBold << 0x00000000u << "Arial\n10\nclBlack\nfsBold";
    QFont light = makeFont(arial, 10, "");
    light.setWeight(QFont::Light);
    QTest::newRow("a light weight is regular") << light << 0x00000000u << "Arial\n10\nclBlack\n";
}

void TestFontText::toText()
{
    QFETCH(QFont, font);
    QFETCH(quint32, color);
    QFETCH(QString, text);
    const QString written = fontToText(font, static_cast<TColor>(color));
    QCOMPARE(written, text);
    // Three LFs make four lines even when the style is empty. A split of this text therefore
    // overwrites entry 4 and clears a style left from earlier.
    QCOMPARE(written.count(QLatin1Char('\n')), 3);
}

// Write, split and apply onto a font that starts bold and red: name, size and colour always
// come back, the style only when it was a single one.
void TestFontText::roundTrip_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<QString>("expectedStyle");
    QTest::newRow("regular keeps the old style") << "" << 0x000080FFu << "b";
    QTest::newRow("italic") << "i" << 0x00800000u << "i";
    QTest::newRow("strike-out") << "s" << 0x80000005u << "s";
    // The style line is empty here, so the result is the target's own bold, not half of the chosen
    // bold italic. The colour has bits set in its top byte, and they must come back as well.
    QTest::newRow("bold italic keeps the old style") << "bi" << 0x1FFFFFFFu << "b";
}

void TestFontText::roundTrip()
{
    QFETCH(QString, style);
    QFETCH(quint32, color);
    QFETCH(QString, expectedStyle);

    const QFont chosen = makeFont(QStringLiteral("Liberation Serif"), 15, style);
    // The filler is a valid style name: in the italic and strike-out rows, a style entry that the
    // split failed to write would turn up as bold.
    std::vector<QString> lines(6, QStringLiteral("fsBold"));
    splitFontLines(fontToText(chosen, static_cast<TColor>(color)), lines);

    // Family, size and colour differ from those of the chosen font, so each match below proves
    // that the value came through the text.
    QFont target = makeFont(QStringLiteral("Courier"), 9, QStringLiteral("b"));
    TColor targetColor = 0x000000FF;
    ApplyFontLines(lines, target, targetColor);
    QCOMPARE(target.family(), chosen.family());
    QCOMPARE(target.pointSize(), 15);
    QCOMPARE(static_cast<quint32>(targetColor), color);
    QCOMPARE(styleOf(target), expectedStyle);
}

// The macro's main makes the application object before the slots run, which QFont needs.
QTEST_MAIN(TestFontText)
#include "tst_fonttext.moc"
