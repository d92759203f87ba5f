/*
 * Follows the left-over mouse events of a tab control through an event filter and turns press,
 * move and release into a tab move. A press arms the drag, a move past the threshold starts it,
 * and the release drops the active tab and then calls ended_. The bar still receives each event,
 * so its own clicking keeps working.
 */
#include "tabdragging.h"

#include "errors.h"
#include "tabcontrol.h"

#include <QMouseEvent>
#include <QTabBar>

TabDragging::TabDragging(TabControl &tabs, std::function<void()> ended)
    : QObject(&tabs), zosit_(tabs), ended_(std::move(ended))
{
    zosit_.tabBar()->installEventFilter(this);
    zosit_.installEventFilter(this);
}

void TabDragging::zositMouseDown(const QPoint &pos)
{
    dragPending_ = true;
    dragging_ = false;
    dragStart_ = pos;
}

void TabDragging::zositMouseMove(const QPoint &pos, Qt::MouseButtons buttons)
{
    if (!dragPending_ || buttons == Qt::NoButton)
        return;
    // Either axis is enough: from a press at x 100, 104 is still a click and 105 starts the drag.
    if (!dragging_ && (std::abs(pos.x() - dragStart_.x()) >= DragThreshold ||
                       std::abs(pos.y() - dragStart_.y()) >= DragThreshold)) {
        dragging_ = true;
        zosit_.tabBar()->setCursor(Qt::DragMoveCursor);
    }
}

void TabDragging::zositMouseUp(const QPoint &pos)
{
    // The state is cleared before the drop and ended_ run, so an exception from either leaves no
    // drag behind.
    const bool dropped = dragging_;
    dragPending_ = false;
    dragging_ = false;
    zosit_.tabBar()->unsetCursor();
    if (dropped)
        zositDragDrop(pos);
    // Runs after a plain click too, not only after a drop.
    ended_();
}

void TabDragging::zositDragDrop(const QPoint &pos)
{
    QTabBar *bar = zosit_.tabBar();
    // A drop outside all tabs matches no rectangle and leaves the order unchanged.
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabRect(i).contains(pos)) {
            const int active = zosit_.currentIndex();
            if (active != i)
                bar->moveTab(active, i);
            return;
        }
    }
}

bool TabDragging::eventFilter(QObject *watched, QEvent *event)
{
    QTabBar *bar = zosit_.tabBar();
    if (watched == bar || watched == &zosit_) {
        auto toBar = [&](QMouseEvent *me) {
            // Going through global coordinates gives the same bar position whether the control or
            // the bar got the event.
            const QPoint global = me->globalPosition().toPoint();
            return bar->mapFromGlobal(global);
        };
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto *me = static_cast<QMouseEvent *>(event);
                const QPoint pos = toBar(me);
                guarded([&] { zositMouseDown(pos); });
                break;
            }
            case QEvent::MouseMove: {
                auto *me = static_cast<QMouseEvent *>(event);
                guarded([&] { zositMouseMove(toBar(me), me->buttons()); });
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto *me = static_cast<QMouseEvent *>(event);
                const QPoint pos = toBar(me);
                guarded([&] { zositMouseUp(pos); });
                break;
            }
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}
