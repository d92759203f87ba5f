#pragma once

#include <QColor>
#include <QWidget>

namespace updater {

// A round light: a filled circle without an outline.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget *parent = nullptr);
    QColor brushColor() const { return color_; }
    void setBrushColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_ = Qt::white;
};

} // namespace updater
