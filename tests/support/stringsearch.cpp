/*
 * Runs the program's search and replace steps on a plain string, with no editor behind them.
 */
#include "stringsearch.h"

#include "findscan.h"
#include "replacewalk.h"

#include <algorithm>

TextSelection editorSelection(QStringView text, qsizetype start, qsizetype length)
{
    const qsizetype size = text.size();
    qsizetype s = std::clamp<qsizetype>(start, 0, size);
    if (isInsideLineBreak(text, s))
        ++s;
    // Measured from the moved start: in "a\r\nb", start 2 and length 1 become start 3 and end 4.
    // Start 0 with length 2 ends inside the break, so the end moves on to 3.
    qsizetype e = std::min(s + std::max<qsizetype>(length, 0), size);
    if (isInsideLineBreak(text, e))
        ++e;
    return {s, e - s};
}

TextSelection findScan(QStringView text, QStringView needle, qsizetype p0, bool matchCase)
{
    const qsizetype match = findText(text, needle, p0, matchCase);
    const qsizetype probe = findScanLastProbe(text.size(), p0, match);
    // The length asked for is the needle's even when nothing matched, since the last probe stays
    // selected.
    return editorSelection(text, probe, needle.size());
}

QString replaceWalk(QString text, QStringView needle, QStringView replacement, int &decision,
                    const std::function<int(qsizetype position, const QString &text)> &ask)
{
    // The steps capture text by reference, so each search and question sees the replacements
    // already made.
    ReplaceWalkSteps steps;
    steps.find = [&](qsizetype from) { return findReplaceOccurrence(text, needle, from); };
    steps.ask = [&](qsizetype at) { return ask(at + 1, text); };
    steps.replaceOne = [&](qsizetype at) {
        text.replace(at, needle.size(), replacement.toString());
    };
    steps.replaceAll = [&](qsizetype at) { text = replaceAllFrom(text, needle, replacement, at); };
    runReplaceWalk(steps, decision);
    return text;
}
