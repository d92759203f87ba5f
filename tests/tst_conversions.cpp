/*
 * Checks the text conversions against tables of inputs and expected results: integers,
 * floating-point numbers, colours, error box texts and application titles. Qt Test runs the slots
 * one by one; where a slot has a partner ending in _data, the partner fills a table first and the
 * slot then runs once per row, fetching the columns by name. Accepted and refused inputs have
 * separate tables, except for the integer fallback of colours, where -1 marks a refusal. Refusals
 * are expected as EError with an exact message. The last test joins the pieces: a failed StrToInt
 * inside guarded has to reach the error box handler as finished text.
 */
#include "conversions.h"
#include "errors.h"

#include <QTest>

class TestConversions : public QObject {
    Q_OBJECT
private slots:
    // The _data name has to match its test slot exactly, since Qt Test pairs the two by name, and
    // the column names have to match the QFETCH variables.
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
    void floatToStr_data();
    void floatToStr();
    void strToFloat_data();
    void strToFloat();
    void strToFloatRejects_data();
    void strToFloatRejects();
    void colors_data();
    void colors();
    void colorIdentifiersAreDistinct();
    void stringToColorFallsBackToIntegers_data();
    void stringToColorFallsBackToIntegers();
    void errorBoxText_data();
    void errorBoxText();
    void applicationTitle_data();
    void applicationTitle();
    void guardReportsAndCarriesOn();
};

void TestConversions::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "700" << 700;
    QTest::newRow("negative") << "-12" << -12;
    QTest::newRow("plus sign") << "+5" << 5;
    // Blanks are accepted in front of the number but not behind it: "12 " is among the refused
    // texts.
    QTest::newRow("leading blanks") << "   42" << 42;
    QTest::newRow("hex") << "$FF" << 255;
    QTest::newRow("hex lower case") << "$ff" << 255;
    // The minus sign stands before the dollar sign, and the digits after it are hexadecimal: 0x10
    // is 16, so the result is -16.
    QTest::newRow("negative hex") << "-$10" << -16;
    // Hex digits may fill all 32 bits, and the top bit then becomes the sign: 0x80000008 is
    // 2147483656, less 4294967296 gives -2147483640. The same number written in decimal would be
    // out of range.
    QTest::newRow("hex full 32 bits") << "$80000008" << int(0x80000008u);
    QTest::newRow("int max") << "2147483647" << 2147483647;
    // The LL suffix is needed because 2147483648 does not fit an int before the minus is applied.
    QTest::newRow("int min") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("leading zeros") << "007" << 7;
}

void TestConversions::strToInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text), value);
}

void TestConversions::strToIntRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("letters") << "12a";
    QTest::newRow("decimal") << "1.5";
    // One more than the largest int, 2147483647. Decimal text does not wrap round to a negative
    // number as the 32-bit hex row does.
    QTest::newRow("overflow") << "2147483648";
    // Nine hex digits need 33 bits, one more than an int holds.
    QTest::newRow("hex overflow") << "$100000000";
    QTest::newRow("sign only") << "-";
    QTest::newRow("dollar only") << "$";
    // A carriage return left over from a CR LF line counts as a foreign character, not as a blank
    // to skip.
    QTest::newRow("trailing CR") << "10\r";
}

void TestConversions::strToIntRejects()
{
    QFETCH(QString, text);
    try {
        StrToInt(text);
        // Reached when StrToInt returns normally. Without it a text that is wrongly accepted would
        // pass the row, as the check on the message sits in the handler.
        QFAIL("no error raised");
    } catch (const EError &e) {
        // The message quotes the input unchanged, blanks and carriage return included: "12 " gives
        // "'12 ' is not a valid integer value".
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void TestConversions::floatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("program version") << 1.49 << "."
                                     << "1.49";
    QTest::newRow("comma locale") << 1.49 << ","
                                  << "1,49";
    QTest::newRow("no trailing zeros") << 1.50 << ","
                                       << "1,5";
    QTest::newRow("whole number") << 2.0 << "."
                                  << "2";
    // The result carries 15 significant digits, so 1/3 ends after fifteen threes.
    QTest::newRow("fifteen digits") << 1.0 / 3.0 << "."
                                    << "0.333333333333333";
    QTest::newRow("negative") << -0.25 << "."
                              << "-0.25";
    // A large number switches to exponent form, with a capital E, no plus sign and no padding
    // zeros.
    QTest::newRow("large") << 1e20 << "."
                           << "1E20";
    // The separator applies to the mantissa in exponent form too: 1.5e-7 becomes "1,5E-7".
    QTest::newRow("small") << 1.5e-7 << ","
                           << "1,5E-7";
}

void TestConversions::floatToStr()
{
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    // The column holds a string, and its first character is the separator. front() needs a string
    // that is not empty, so a new row must give one.
    QCOMPARE(FloatToStr(value, separator.front()), text);
}

void TestConversions::strToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("value");
    QTest::newRow("point") << "1.49"
                           << "." << 1.49;
    QTest::newRow("comma") << "1,5"
                           << "," << 1.5;
    // Unlike StrToInt, the floating-point conversion accepts blanks behind the number as well.
    QTest::newRow("blanks around") << "  1.2  "
                                   << "." << 1.2;
    QTest::newRow("sign and exponent") << "-1.5E2"
                                       << "." << -150.0;
    QTest::newRow("integer") << "2"
                             << "." << 2.0;
    QTest::newRow("no leading digit") << ".5"
                                      << "." << 0.5;
}

void TestConversions::strToFloat()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(double, value);
    // QCOMPARE compares doubles with a small relative tolerance, so the last binary digits need
    // not agree.
    QCOMPARE(StrToFloat(text, separator.front()), value);
}

void TestConversions::strToFloatRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    // The point is no fallback: with a comma as separator, "1.5" is refused rather than read as
    // 1.5 or 15.
    QTest::newRow("other locale's separator") << "1.5"
                                              << ",";
    QTest::newRow("comma under point") << "1,5"
                                       << ".";
    QTest::newRow("empty") << ""
                           << ".";
    QTest::newRow("letters") << "1.5a"
                             << ".";
    QTest::newRow("trailing CR") << "1.5\r"
                                 << ".";
    QTest::newRow("exponent without digits") << "1E"
                                             << ".";
}

void TestConversions::strToFloatRejects()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    try {
        StrToFloat(text, separator.front());
        QFAIL("no error raised");
    } catch (const EError &e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

void TestConversions::colors_data()
{
    // Unsigned, so that values with the top bit set, such as 0x80000008, can be written as they
    // are.
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("black") << 0x00000000u << "clBlack";
    // Red sits in the lowest byte and blue in the third: 0x00800000 is half blue, which is navy,
    // while 0x000000FF is full red.
    QTest::newRow("navy") << 0x00800000u << "clNavy";
    QTest::newRow("red") << 0x000000FFu << "clRed";
    QTest::newRow("window text") << 0x80000008u << "clWindowText";
    QTest::newRow("none") << 0x1FFFFFFFu << "clNone";
    QTest::newRow("default") << 0x20000000u << "clDefault";
    QTest::newRow("cream") << 0x00F0FBFFu << "clCream";
    // A value without a name is written as a dollar sign and eight capital hex digits, leading
    // zeros kept, so that StringToColor can read it back.
    QTest::newRow("orange has no name") << 0x000080FFu << "$000080FF";
    QTest::newRow("unnamed system colour") << 0x80000019u << "$80000019";
}

void TestConversions::colors()
{
    QFETCH(quint32, value);
    QFETCH(QString, text);
    QCOMPARE(ColorToString(static_cast<TColor>(value)), text);
    QCOMPARE(static_cast<quint32>(StringToColor(text)), value);
    // Names and hex digits are read without regard to case: "clnavy" and "$000080ff" give the same
    // values as the texts ColorToString writes.
    QCOMPARE(static_cast<quint32>(StringToColor(text.toLower())), value);
}

void TestConversions::colorIdentifiersAreDistinct()
{
    // Every identifier reads back as itself, so no two share a value.
    const QStringList names = {"clBlack",
                               "clMaroon",
                               "clGreen",
                               "clOlive",
                               "clNavy",
                               "clPurple",
                               "clTeal",
                               "clGray",
                               "clSilver",
                               "clRed",
                               "clLime",
                               "clYellow",
                               "clBlue",
                               "clFuchsia",
                               "clAqua",
                               "clWhite",
                               "clMoneyGreen",
                               "clSkyBlue",
                               "clCream",
                               "clMedGray",
                               "clActiveBorder",
                               "clActiveCaption",
                               "clAppWorkSpace",
                               "clBackground",
                               "clBtnFace",
                               "clBtnHighlight",
                               "clBtnShadow",
                               "clBtnText",
                               "clCaptionText",
                               "clDefault",
                               "clGradientActiveCaption",
                               "clGradientInactiveCaption",
                               "clGrayText",
                               "clHighlight",
                               "clHighlightText",
                               "clInactiveBorder",
                               "clInactiveCaption",
                               "clInactiveCaptionText",
                               "clInfoBk",
                               "clInfoText",
                               "clMenu",
                               "clMenuText",
                               "clNone",
                               "clScrollBar",
                               "cl3DDkShadow",
                               "cl3DLight",
                               "clWindow",
                               "clWindowFrame",
                               "clWindowText"};
    // Catches a name dropped from the list by accident; a deliberate change to the list has to
    // change this number too.
    QCOMPARE(names.size(), 49);
    for (const QString &name : names)
        QCOMPARE(ColorToString(StringToColor(name)), name);
}

void TestConversions::stringToColorFallsBackToIntegers_data()
{
    QTest::addColumn<QString>("text");
    // A value of -1 marks a text that must be refused; the other rows hold the expected colour
    // number.
    QTest::addColumn<qint64>("value");
    QTest::newRow("decimal") << "255" << qint64(255);
    QTest::newRow("hex") << "$000080FF" << qint64(0x80FF);
    QTest::newRow("not a colour") << "modra" << qint64(-1);
    // With the carriage return the text matches no colour name, so it goes on to the integer
    // conversion, which refuses it.
    QTest::newRow("CR after name") << "clBlack\r" << qint64(-1);
}

void TestConversions::stringToColorFallsBackToIntegers()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    if (value < 0) {
        try {
            StringToColor(text);
            QFAIL("no error raised");
        } catch (const EError &e) {
            // The error speaks of an integer, not of a colour, because a text that is no colour
            // name ends in the integer conversion.
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    } else {
        QCOMPARE(qint64(StringToColor(text)), value);
    }
}

void TestConversions::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The rows put the rule at the last character: a full stop is added when its code lies above
    // that of the full stop, 0x2E. The letter a is 0x61, so one is added; a space (0x20), an
    // exclamation mark (0x21) and a quote (0x27) lie below, so the text stays.
    QTest::newRow("full stop added") << "Cannot open file /a"
                                     << "Cannot open file /a.";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("below full stop: space") << "x "
                                            << "x ";
    QTest::newRow("below full stop: exclamation") << "Hotovo!"
                                                  << "Hotovo!";
    QTest::newRow("quote is below") << "'x' is bad'"
                                    << "'x' is bad'";
    QTest::newRow("letter above") << "value"
                                  << "value.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestConversions::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The leading colons are needed: inside the class the plain name means this test slot, which
    // hides the function under test.
    QCOMPARE(::errorBoxText(message), shown);
}

void TestConversions::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The folder goes, the name is cut at its first dot, and the letters after the first become
    // lower case. The first letter stays as it is, so "pelmora" is not capitalised.
    QTest::newRow("program") << "/opt/x/WLX.exe"
                             << "Wlx";
    QTest::newRow("two dots") << "/a/My.Editor.exe"
                              << "My";
    QTest::newRow("no dot") << "/usr/bin/pelmora"
                            << "pelmora";
    QTest::newRow("upper case") << "C:/PROG/ABC"
                                << "Abc";
}

void TestConversions::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(titleFromExecutableName(path), title);
}

void TestConversions::guardReportsAndCarriesOn()
{
    QStringList shown;
    // The handler refers to the local list, so it must be taken out again before this function
    // returns.
    setErrorBoxHandler([&](const QString &, const QString &text) { shown << text; });
    int stepsRun = 0;
    const bool ok = guarded([&] {
        ++stepsRun;
        // Raises EError, so the second increment is not reached and stepsRun stays at 1.
        StrToInt(QStringLiteral("x"));
        ++stepsRun;
    });
    // Reset before the checks, because a failed check returns at once and would leave a handler
    // that refers to a list that is gone.
    setErrorBoxHandler({});
    QVERIFY(!ok);
    QCOMPARE(stepsRun, 1);
    // The one text shown is the message of StrToInt with a full stop added, as it ends in a
    // letter.
    QCOMPARE(shown, QStringList{QStringLiteral("'x' is not a valid integer value.")});
}

// Creates an application object without a GUI, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
