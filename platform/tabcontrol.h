#pragma once

#include <QTabWidget>

class MeasuredTabBar;

// The documents' tab control. Qt lays out every tab again whenever one is added, asking each tab
// for its size; this one's tab bar keeps the size it has measured for each tab, so that a tab
// added to thousands costs little more than one added to a few. Captions are set through
// setTabText here, which tells the tab bar to measure that tab again.
class TabControl : public QTabWidget {
public:
    explicit TabControl(QWidget *parent = nullptr);
    void setTabText(int index, const QString &text);

private:
    MeasuredTabBar *bar_;
};
