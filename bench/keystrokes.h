#pragma once

#include "benchsupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

// Typing into an editor as a user sees it: the key's events, then the paint they cause, at once.

inline void paintNow(QAbstractScrollArea &editor)
{
    QCoreApplication::sendPostedEvents();
    editor.viewport()->repaint();
}

// Seconds an "x" typed at the caret takes until painted.
inline double keystroke(QAbstractScrollArea &editor)
{
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &release);
    paintNow(editor);
    return secondsSince(start);
}

// Seconds each of `count` keys took, one after the other, sorted.
inline std::vector<double> keystrokes(QAbstractScrollArea &editor, int count)
{
    std::vector<double> took;
    took.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        took.push_back(keystroke(editor));
    std::sort(took.begin(), took.end());
    return took;
}

inline double median(std::vector<double> took)
{
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

inline double p99(std::vector<double> took)
{
    std::sort(took.begin(), took.end());
    return took[std::min(took.size() - 1, took.size() * 99 / 100)];
}
