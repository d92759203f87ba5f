#include "statusbar.h"

#include <QLabel>

StatusBar::StatusBar(int panelCount, int panelWidth, QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    panels_.reserve(panelCount);
    for (int i = 0; i < panelCount; ++i) {
        // Not added through addWidget: QStatusBar's own layout would space and stretch the
        // panels; they keep the widths they are given instead.
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        // A path is shown as written, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setIndent(3);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panels_.push_back(Panel{panelWidth, QString(), label});
    }
    layOutPanels();
}

void StatusBar::setPanelWidth(int index, int width)
{
    if (panels_.at(index).width == width)
        return;
    panels_.at(index).width = width;
    layOutPanels();
}

void StatusBar::setPanelText(int index, const QString &text)
{
    Panel &panel = panels_.at(index);
    if (panel.text == text)
        return;
    panel.text = text;
    panel.label->setText(text);
    // The label's own name would drop a '&' as if it marked a mnemonic.
    panel.label->setAccessibleName(text);
}

int StatusBar::widthToShow(const QString &text) const
{
    const QLabel *label = panels_.front().label;
    // The label is 2 pixels narrower than its panel; its frame on both sides, its indent on one.
    return label->fontMetrics().horizontalAdvance(text) + 2 * label->frameWidth() +
           std::max(label->indent(), 0) + 2 + 2;
}

QSize StatusBar::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 8);
}

QSize StatusBar::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    layOutPanels();
}

void StatusBar::layOutPanels()
{
    int left = 0;
    const int count = panelCount();
    for (int i = 0; i < count; ++i) {
        const int width = i + 1 == count ? std::max(0, this->width() - left) : panels_[i].width;
        panels_[i].label->setGeometry(left, 1, std::max(0, width - 2), std::max(0, height() - 2));
        left += width;
    }
}
