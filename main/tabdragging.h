#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class TabControl;

// Dragging a tab along the tab bar to another place: the active tab moves to the tab it is
// dropped on. Watches the mouse on the tab control and its bar; ended tells the window that the
// mouse was let go.
class TabDragging : public QObject {
public:
    TabDragging(TabControl &tabs, std::function<void()> ended);

    // The drag threshold in pixels.
    static constexpr int DragThreshold = 5;

    // Positions in the tab bar's coordinates.
    void zositMouseDown(const QPoint &pos);
    void zositMouseMove(const QPoint &pos, Qt::MouseButtons buttons);
    void zositMouseUp(const QPoint &pos);
    void zositDragDrop(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TabControl &zosit_;
    std::function<void()> ended_;
    bool dragPending_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
};
