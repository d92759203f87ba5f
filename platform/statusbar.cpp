/*
 * Keeps a width and a text for each panel and paints them from left to right; a setter asks for a
 * repaint only when its value really changes.
 */
#include "statusbar.h"

#include <QPainter>
#include <QStyle>

StatusBar::StatusBar(int panelCount, int panelWidth, QWidget *parent) : QWidget(parent)
{
    panels_.assign(panelCount, Panel{panelWidth, QString()});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusBar::setPanelWidth(int index, int width)
{
    // at() throws std::out_of_range for an index outside the panels given to the constructor.
    if (panels_.at(index).width == width)
        return;
    panels_.at(index).width = width;
    update();
}

void StatusBar::setPanelText(int index, const QString &text)
{
    if (panels_.at(index).text == text)
        return;
    panels_.at(index).text = text;
    update();
}

QSize StatusBar::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 8);
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    int left = 0;
    const int count = panelCount();
    for (int i = 0; i < count; ++i) {
        // With three panels of 100 in a widget 450 wide, left runs 0, 100, 200 and the last panel
        // gets 250.
        const int width = i + 1 == count ? std::max(0, this->width() - left) : panels_[i].width;
        const QRect box(left, 1, width - 2, height() - 2);
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect paints one pixel beyond the given size, hence the -1.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(box.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         panels_[i].text);
        left += width;
    }
}
