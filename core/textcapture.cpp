#include "textcapture.h"

CapturedText::CapturedText(QByteArray original, QByteArray added, TextStorage storage,
                           std::vector<Run> runs)
    : original_(std::move(original)),
      added_(std::move(added)),
      storage_(storage),
      runs_(std::move(runs))
{
    for (const Run &run : runs_)
        length_ += run.length;
}

QString CapturedText::text(bool programBreaks) const
{
    QString text;
    qsizetype bytes = 0;
    for (const Run &run : runs_)
        bytes += run.bytes;
    // Every byte of a Windows-1250 or UTF-8 text is at most one character, two of UTF-16 one.
    const bool wide = isUnicode(storage_.encoding) && storage_.encoding != StoredEncoding::Utf8;
    text.reserve(programBreaks ? length_ : (wide ? bytes / 2 : bytes));
    // A pair of UTF-16 halves split between two pieces comes out whole: the halves are decoded
    // one after the other into the same string.
    for (const Run &run : runs_)
        appendDecoded(text, bytesOf(run), run.bytes, storage_, programBreaks);
    return text;
}
