#include "textcapture.h"

CapturedText::CapturedText(QByteArray original, QByteArray added, TextStorage storage,
                           std::vector<Run> runs, TextStorage fileStorage, QByteArrayView fileMark)
    : original_(std::move(original)),
      added_(std::move(added)),
      storage_(storage),
      runs_(std::move(runs)),
      fileStorage_(fileStorage),
      fileMark_(fileMark)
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

void CapturedText::forEachFileChunk(const std::function<void(QByteArrayView)> &write) const
{
    if (!fileMark_.isEmpty())
        write(fileMark_);
    if (fileStorage_ == storage_) {
        for (const Run &run : runs_)
            write(QByteArrayView(bytesOf(run), run.bytes));
        return;
    }
    // Both keeping each line's own break, the breaks go over as they are stored.
    const bool asStored = storage_.mixed && fileStorage_.mixed;
    QString text;
    QByteArray converted;
    QChar carried;
    for (size_t i = 0; i < runs_.size(); ++i) {
        text.clear();
        if (!carried.isNull()) {
            text.append(carried);
            carried = QChar();
        }
        const Run &run = runs_[i];
        if (asStored)
            appendDecodedAsStored(text, bytesOf(run), run.bytes, storage_.encoding);
        else
            appendDecoded(text, bytesOf(run), run.bytes, storage_, false);
        // A pair of UTF-16 halves split between two pieces is encoded whole.
        if (i + 1 < runs_.size() && !text.isEmpty() && text.back().isHighSurrogate()) {
            carried = text.back();
            text.chop(1);
        }
        if (text.isEmpty())
            continue;
        converted.clear();
        if (asStored)
            appendEncodedAsIs(converted, text, fileStorage_.encoding);
        else
            appendEncoded(converted, text, fileStorage_);
        write(converted);
    }
}
