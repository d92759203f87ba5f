#pragma once

#include <QString>
#include <QWidget>
#include <vector>

// A status bar of panels side by side, each with its own width and text; the last panel
// reaches to the right edge whatever its width.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(int panelCount, int panelWidth, QWidget *parent = nullptr);

    int panelCount() const { return static_cast<int>(panels_.size()); }
    int panelWidth(int index) const { return panels_.at(index).width; }
    void setPanelWidth(int index, int width);
    QString panelText(int index) const { return panels_.at(index).text; }
    void setPanelText(int index, const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Panel {
        int width;
        QString text;
    };
    std::vector<Panel> panels_;
};
