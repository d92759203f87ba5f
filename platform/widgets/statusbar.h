#pragma once

#include <QStatusBar>
#include <QString>
#include <vector>

class QLabel;

// A status bar of panels side by side, each with its own width and text; the last panel
// reaches to the right edge whatever its width. Every panel is a label of its own, so that
// screen readers and UI automation read each text as an element named by it.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(int panelCount, int panelWidth, QWidget *parent = nullptr);

    int panelCount() const { return static_cast<int>(panels_.size()); }
    int panelWidth(int index) const { return panels_.at(index).width; }
    void setPanelWidth(int index, int width);
    QString panelText(int index) const { return panels_.at(index).text; }
    void setPanelText(int index, const QString &text);
    // The label that shows a panel.
    QLabel *panelLabel(int index) const { return panels_.at(index).label; }
    // The width a panel needs to show the text whole.
    int widthToShow(const QString &text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOutPanels();

    struct Panel {
        int width;
        QString text;
        QLabel *label;
    };
    std::vector<Panel> panels_;
};
