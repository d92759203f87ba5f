/*
 * Searches and rebuilds a text held as a string, and drives the asking walk through callbacks that
 * own their text. The one-pass replacement finds its places with the same search, so the
 * empty-needle rule holds there too. The walk keeps just an offset and the caller's decision, and
 * searches again after each answer, thus seeing the text as the last replacement left it.
 */
#include "replacewalk.h"

#include "findscan.h"

qsizetype findReplaceOccurrence(QStringView text, QStringView needle, qsizetype from)
{
    from = std::max<qsizetype>(from, 0);
    if (!needle.isEmpty())
        return findText(text, needle, from, true);
    if (isInsideLineBreak(text, from))
        ++from;
    return from <= text.size() ? from : -1;
}

QString replaceAllFrom(QStringView text, QStringView needle, QStringView replacement,
                       qsizetype first)
{
    const qsizetype length = text.size();
    const qsizetype n = needle.size();
    QString out;
    out.reserve(replacement.size() > n ? length + length / 4 : length);
    first = std::clamp<qsizetype>(first, 0, length);
    out.append(text.first(first));
    qsizetype pos = first;
    for (;;) {
        const qsizetype at = findReplaceOccurrence(text, needle, pos);
        if (at < 0)
            break;
        // With an empty needle this gap can be the LF of a line break: inserting X into CR LF
        // finds 0, then 2, giving X CR LF X.
        out.append(text.sliced(pos, at - pos));
        out.append(replacement);
        if (n > 0) {
            pos = at + n;
        } else if (at < length) {
            // The character after an insertion is passed over, so the walk moves on.
            out.append(text[at]);
            pos = at + 1;
        } else {
            pos = length;
            break;
        }
    }
    out.append(text.sliced(std::min(pos, length)));
    return out;
}

void runReplaceWalk(const ReplaceWalkSteps &steps, int &decision)
{
    using namespace replacedecision;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = steps.find(from);
        if (at < 0)
            return;
        if (decision == ReplaceAll) {
            steps.replaceAll(at);
            return;
        }
        if (decision != Replace && decision != Skip)
            return;
        // An exception leaving ask, or code reading the decision meanwhile, finds Cancel instead
        // of the previous answer.
        decision = Cancel;
        decision = steps.ask(at);
        switch (decision) {
            case Replace:
                steps.replaceOne(at);
                from = at + 1;
                break;
            case Skip:
                from = at + 1;
                break;
            case ReplaceAll:
                steps.replaceAll(at);
                return;
            default:
                return;
        }
    }
}
