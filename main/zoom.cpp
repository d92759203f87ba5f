#include "zoom.h"

#include "documentwidgets.h"
#include "errors.h"
#include "fontcommand.h"
#include "fonttext.h"
#include "memo.h"
#include "premene.h"

#include <QAction>
#include <QFontInfo>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace premene;

namespace zoom {

namespace {

// The size the stored font shows in points, also when it is stored in pixels.
int storedPoints(const Memo &editor)
{
    QFont font = editor.font();
    TColor color = editor.FontColor();
    ApplyFontLines(font, color);
    if (font.pointSize() > 0)
        return font.pointSize();
    return std::max(1, int(std::lround(QFontInfo(font).pointSizeF())));
}

void applyEverywhere()
{
    for (Memo *editor : DocEditors) {
        if (editor)
            applyEditorFont(*editor);
    }
}

// A notch of the wheel is a step; a touchpad's small moves add up to one.
void wheelBy(int delta)
{
    static int pending = 0;
    pending += delta;
    while (std::abs(pending) >= QWheelEvent::DefaultDeltasPerStep) {
        const int direction = pending > 0 ? 1 : -1;
        pending -= direction * QWheelEvent::DefaultDeltasPerStep;
        zoomEditors(direction);
    }
}

} // namespace

int step(int points, int direction)
{
    int next = points;
    if (direction > 0)
        next = std::max(points + 1, int(std::lround(points * 1.1)));
    else if (direction < 0)
        next = std::min(points - 1, int(std::lround(points / 1.1)));
    return std::clamp(next, MinPoints, MaxPoints);
}

void applyEditorFont(Memo &editor)
{
    ApplyFontLines(editor);
    if (ZoomPoints > 0) {
        QFont font = editor.font();
        font.setPointSize(ZoomPoints);
        editor.setFont(font);
    }
}

void takeNewEditor(Memo &editor)
{
    applyEditorFont(editor);
    QObject::connect(&editor, &Memo::zoomWheeled, &editor,
                     [](int delta) { guarded([delta] { wheelBy(delta); }); });
}

void zoomEditors(int direction)
{
    const auto first = std::find_if(DocEditors.cbegin(), DocEditors.cend(),
                                    [](const Memo *editor) { return editor != nullptr; });
    if (direction == 0) {
        ZoomPoints = 0;
    } else if (first != DocEditors.cend()) {
        const int stored = storedPoints(**first);
        const int shown = ZoomPoints > 0 ? ZoomPoints : std::clamp(stored, MinPoints, MaxPoints);
        const int next = step(shown, direction);
        ZoomPoints = next == stored ? 0 : next;
    }
    applyEverywhere();
}

void installZoomKeys(QWidget &window)
{
    auto add = [&window](const char *name, const QList<QKeySequence> &keys, int direction) {
        auto *action = new QAction(QString::fromLatin1(name), &window);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
        QObject::connect(action, &QAction::triggered, &window,
                         [direction] { guarded([direction] { zoomEditors(direction); }); });
    };
    // Ctrl+= is Ctrl+plus without Shift on keyboards that put "+" over "=".
    add("zvacsi", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        1);
    add("zmensi", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
    add("povodne", {QKeySequence(Qt::CTRL | Qt::Key_0)}, 0);
}

} // namespace zoom
