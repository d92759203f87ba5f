#pragma once

#include <QString>
#include <QStringView>
#include <functional>

// The replace walk as plain functions over a text in the program's positions (0-based offsets,
// a line break is the two characters CR LF). The windows only ask and apply.
//
// The walk offers every occurrence of the search text, the last one included, from the start of
// the text. After "replace" or "skip" it goes on one character after the start of the
// occurrence, so overlapping occurrences and an occurrence inside the text just inserted are
// offered too. "Replace all" replaces the occurrence asked about and every later one without
// asking, going on after each inserted text (one further character when the search text is
// empty), so a replacement can never feed itself and the walk always ends.

// The decisions of the confirmation window, and the mode of the walk (the values of
// premene::ReplaceDecision).
namespace replacedecision {
inline constexpr int Cancel = 0;
inline constexpr int Replace = 1;
inline constexpr int Skip = 2;
inline constexpr int ReplaceAll = 3;
} // namespace replacedecision

// The first occurrence at or after `from` (letter case included), or -1. An empty needle occurs
// at every offset up to the end of the text except between a CR and its LF, which stands for the
// start of the next line.
qsizetype findReplaceOccurrence(QStringView text, QStringView needle, qsizetype from);

// One pass over the text: the occurrence at `first` and every later one replaced, the walk going
// on after each inserted text.
QString replaceAllFrom(QStringView text, QStringView needle, QStringView replacement,
                       qsizetype first);

// What the walk needs from its text, so the same walk runs on a string and on an editor.
struct ReplaceWalkSteps {
    // The first occurrence at or after an offset, or -1.
    std::function<qsizetype(qsizetype from)> find;
    // Asks about the occurrence at an offset and returns the decision.
    std::function<int(qsizetype offset)> ask;
    // Replaces the occurrence at an offset.
    std::function<void(qsizetype offset)> replaceOne;
    // Replaces the occurrence at an offset and every later one.
    std::function<void(qsizetype offset)> replaceAll;
};

// Runs the walk. `decision` is the mode: 2 at the start lets the first occurrence be asked
// about; it holds the last answer afterwards.
void runReplaceWalk(const ReplaceWalkSteps &steps, int &decision);
