/*
 * Builds the radio menus for encoding and line breaks and applies a choice to a document. A chosen
 * item calls the callback given to addFormatMenus; checkFormatItems works the other way and sets
 * the marks from a format. The switch functions change the buffer first and then copy its format
 * into DocRecords, so that both agree, while bindFormat hands a known format to the record and the
 * editor.
 */
#include "documentformat.h"

#include "documentfiles.h"
#include "documentwidgets.h"
#include "errors.h"
#include "memo.h"
#include "premene.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QRegularExpression>

using namespace premene;

namespace {

// The object names follow the captions, as the other components' do.
QAction *addRadioItem(QMenu &menu, QActionGroup &group, const QString &caption,
                      std::function<void()> handler)
{
    auto *action = menu.addAction(caption);
    QString name = caption;
    // Only ASCII letters and digits stay: a caption "UTF-8" gives the name "UTF81".
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    action->setObjectName(name + QLatin1Char('1'));
    action->setCheckable(true);
    group.addAction(action);
    // triggered comes from the user's choice and not from setChecked, so checkFormatItems can move
    // the marks without running a handler.
    QObject::connect(action, &QAction::triggered, &group,
                     [handler = std::move(handler)] { guarded(handler); });
    return action;
}

} // namespace

FormatMenus addFormatMenus(QMenu &settings, QObject &owner,
                           const std::function<void(Encoding)> &setEncoding,
                           const std::function<void(LineBreaks)> &setLineBreaks)
{
    FormatMenus menus;
    menus.encodings = settings.addMenu(QStringLiteral("Kódovanie"));
    menus.encodings->setObjectName(QStringLiteral("Kdovanie1"));
    auto *encodings = new QActionGroup(&owner);
    for (size_t i = 0; i < AllEncodings.size(); ++i) {
        // The handler holds copies of this value and of the callback, because it runs long after
        // this call has returned.
        const Encoding encoding = AllEncodings[i];
        menus.encodingItems[i] = addRadioItem(*menus.encodings, *encodings, encodingName(encoding),
                                              [setEncoding, encoding] { setEncoding(encoding); });
    }
    menus.lineBreaks = settings.addMenu(QStringLiteral("Konce riadkov"));
    menus.lineBreaks->setObjectName(QStringLiteral("Konceriadkov1"));
    auto *lineBreaks = new QActionGroup(&owner);
    for (size_t i = 0; i < AllLineBreaks.size(); ++i) {
        const LineBreaks breaks = AllLineBreaks[i];
        menus.lineBreakItems[i] =
            addRadioItem(*menus.lineBreaks, *lineBreaks, lineBreaksName(breaks),
                         [setLineBreaks, breaks] { setLineBreaks(breaks); });
    }
    return menus;
}

void checkFormatItems(const decltype(FormatMenus::encodingItems) &encodingItems,
                      const decltype(FormatMenus::lineBreakItems) &lineBreakItems,
                      const TextFormat &format)
{
    for (size_t i = 0; i < AllEncodings.size(); ++i)
        encodingItems[i]->setChecked(AllEncodings[i] == format.encoding);
    for (size_t i = 0; i < AllLineBreaks.size(); ++i)
        lineBreakItems[i]->setChecked(AllLineBreaks[i] == format.breaks);
}

bool switchEncoding(int slot, Encoding encoding, const std::function<int()> &askReplace)
{
    Memo *editor = DocEditors[slot];
    TextBuffer &buffer = editor->buffer();
    const Encoding current = DocRecords[slot].format.encoding;
    if (current == encoding)
        return true;
    // UTF-8 with and without the mark read the bytes alike: choosing between them adds or drops
    // the mark. A document without text has nothing to read again; it takes the encoding as a
    // new one does.
    const bool markOnly = (current == Encoding::Utf8 || current == Encoding::Utf8Bom) &&
                          (encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom);
    // differsFromFile stands last because it may build and compare the whole text, and it clears
    // the modified flag when the two match. Reading again can change the characters: the bytes C3
    // A1 are "á" in UTF-8 but two characters in Windows-1250.
    if (!markOnly && buffer.length() > 0 && !differsFromFile(slot)) {
        buffer.reopen(encoding);
        DocRecords[slot].format = buffer.format();
        // Another text: shown from its start, as a file just opened.
        editor->SetSelStart(0);
        editor->ensureCaretVisible();
        return true;
    }
    // The line breaks are carried over, so the conversion changes the encoding alone.
    const TextFormat format{encoding, DocRecords[slot].format.breaks};
    if (encoding == Encoding::Windows1250 && !editor->holdsOnlyWindows1250()) {
        // Asked before the first edit, so a refusal leaves text, record and undo history
        // untouched.
        if (askReplace() != 1)
            return false;
        // The characters replaced and the encoding chosen are undone as one.
        buffer.beginCompoundEdit();
        // Replacing comes before convert, which then meets only characters that Windows-1250 can
        // store.
        editor->replaceNonWindows1250();
        buffer.convert(format);
        buffer.endCompoundEdit();
    } else {
        buffer.convert(format);
    }
    // DocumentRecovery takes the buffer's stored bytes for what a save writes only while this
    // record equals the buffer's format.
    DocRecords[slot].format = buffer.format();
    return true;
}

void bindFormat(int slot, const TextFormat &format)
{
    // The record goes first, so code run from within setFormat already finds the new format here.
    DocRecords[slot].format = format;
    DocEditors[slot]->setFormat(format);
}

void switchLineBreaks(int slot, LineBreaks breaks)
{
    // Choosing the kind already in use makes no undo step.
    if (DocRecords[slot].format.breaks != breaks) {
        TextBuffer &buffer = DocEditors[slot]->buffer();
        buffer.convert(TextFormat{DocRecords[slot].format.encoding, breaks});
        DocRecords[slot].format = buffer.format();
    }
}
