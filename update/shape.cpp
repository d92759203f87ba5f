/*
 * Fills an ellipse across the widget's whole rectangle; a new colour is stored first, then
 * update() queues the repaint showing it.
 */
#include "shape.h"

#include <QPainter>

namespace updater {

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor &color)
{
    color_ = color;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(rect());
}

} // namespace updater
