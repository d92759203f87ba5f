#include "tabcontrol.h"

#include <QEvent>
#include <QTabBar>

#include <vector>

class MeasuredTabBar : public QTabBar {
public:
    explicit MeasuredTabBar(QWidget *parent) : QTabBar(parent)
    {
        connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
            if (from < int(sizes_.size()) && to < int(sizes_.size())) {
                const Measured moved = sizes_[from];
                sizes_.erase(sizes_.begin() + from);
                sizes_.insert(sizes_.begin() + to, moved);
            }
        });
    }

    void forget(int index)
    {
        if (index >= 0 && index < int(sizes_.size()))
            sizes_[index] = Measured();
    }

    QSize tabSizeHint(int index) const override
    {
        // The base class measures the shortest caption by asking this for the size of the tab
        // with its caption cut: that one is never kept.
        if (measuringMinimum_)
            return QTabBar::tabSizeHint(index);
        return measured(index, &Measured::full, [&] { return QTabBar::tabSizeHint(index); });
    }
    QSize minimumTabSizeHint(int index) const override
    {
        return measured(index, &Measured::minimum, [&] {
            measuringMinimum_ = true;
            const QSize size = QTabBar::minimumTabSizeHint(index);
            measuringMinimum_ = false;
            return size;
        });
    }

protected:
    void tabInserted(int index) override
    {
        // Sizes asked for while the tab was being added (before this call) stood at shifted
        // positions after it: only those before it are kept.
        if (index <= int(sizes_.size())) {
            sizes_.resize(index);
            sizes_.resize(count());
        } else {
            sizes_.assign(count(), Measured());
        }
        QTabBar::tabInserted(index);
    }
    void tabRemoved(int index) override
    {
        if (index < int(sizes_.size()))
            sizes_.erase(sizes_.begin() + index);
        QTabBar::tabRemoved(index);
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            sizes_.assign(sizes_.size(), Measured());
        QTabBar::changeEvent(event);
    }

private:
    // A tab's size may also depend on where it stands (first, last, next to the current one)
    // and on whether it is the current one: the style may draw those differently.
    struct Size {
        int place = -1;
        QSize size;
    };
    struct Measured {
        Size full;
        Size minimum;
    };

    template <class Measure>
    QSize measured(int index, Size Measured::*which, Measure &&measure) const
    {
        // A tab the list does not know yet: the one being added, at the end.
        if (index >= int(sizes_.size()))
            sizes_.resize(index + 1);
        const int current = currentIndex();
        const int place = (index == 0 ? 1 : 0) | (index == count() - 1 ? 2 : 0) |
                          (index == current ? 4 : 0) | (index == current - 1 ? 8 : 0) |
                          (index == current + 1 ? 16 : 0);
        Size &size = sizes_[index].*which;
        if (size.place != place) {
            size.size = measure();
            size.place = place;
        }
        return size.size;
    }

    mutable std::vector<Measured> sizes_;
    mutable bool measuringMinimum_ = false;
};

TabControl::TabControl(QWidget *parent) : QTabWidget(parent), bar_(new MeasuredTabBar(this))
{
    setTabBar(bar_);
}

void TabControl::setTabText(int index, const QString &text)
{
    bar_->forget(index);
    QTabWidget::setTabText(index, text);
}
