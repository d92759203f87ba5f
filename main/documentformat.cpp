#include "documentformat.h"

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
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    action->setObjectName(name + QLatin1Char('1'));
    action->setCheckable(true);
    group.addAction(action);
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
    if (DocRecords[slot].format.encoding == encoding)
        return true;
    const bool toWindows1250 = encoding == Encoding::Windows1250;
    if (toWindows1250 && !editor->holdsOnlyWindows1250()) {
        if (askReplace() != 1)
            return false;
        editor->replaceNonWindows1250();
    }
    // Undo must not bring back a character the file can no longer store.
    if (toWindows1250)
        editor->clearUndoRedoStacks();
    bindFormat(slot, TextFormat{encoding, DocRecords[slot].format.breaks});
    // Whether it counts as changed is decided by the bytes a save would now write.
    editor->setModified(true);
    return true;
}

void bindFormat(int slot, const TextFormat &format)
{
    DocRecords[slot].format = format;
    DocEditors[slot]->setFormat(format);
}

void switchLineBreaks(int slot, LineBreaks breaks)
{
    if (DocRecords[slot].format.breaks != breaks) {
        DocRecords[slot].format.breaks = breaks;
        DocEditors[slot]->setFormat(DocRecords[slot].format);
        DocEditors[slot]->setModified(true);
    }
}
