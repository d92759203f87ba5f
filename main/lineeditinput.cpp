/*
 * Cuts multi-line input to its first line by comparing each new text of the edit box with the last
 * accepted one. The accepted text is shared with the change handler, which lives as long as the
 * box.
 */
#include "lineeditinput.h"

#include <QLineEdit>
#include <QObject>
#include <memory>

namespace {

qsizetype firstLineBreak(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return i;
    }
    return -1;
}

} // namespace

void keepOneLineInput(QLineEdit *edit)
{
    // The text before the user's last edit: the inserted part is what differs from it.
    auto before = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, before](const QString &text) {
        if (firstLineBreak(text) < 0) {
            *before = text;
            return;
        }
        const QString &old = *before;
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(old.size(), text.size());
        while (prefix < shorter && old[prefix] == text[prefix])
            ++prefix;
        // Counting the suffix only in what the prefix left keeps the two from overlapping when
        // characters repeat.
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
            ++suffix;
        // With "abcd" before and "X", a break and "Y" pasted after "b", prefix and suffix are both
        // 2; the insert is cut to "X", giving "abXcd" with the cursor at 3.
        QString inserted = text.mid(prefix, text.size() - prefix - suffix);
        const qsizetype cut = firstLineBreak(inserted);
        if (cut >= 0)
            inserted.truncate(cut);
        QString kept = text.left(prefix) + inserted + text.right(suffix);
        // Whatever an earlier program-set text held is cut the same way.
        const qsizetype leftover = firstLineBreak(kept);
        if (leftover >= 0)
            kept.truncate(leftover);
        *before = kept;
        if (kept != text) {
            // Blocking the signals keeps this handler from running again, and other listeners get
            // no second textChanged for the shortened text.
            const QSignalBlocker block(edit);
            edit->setText(kept);
            edit->setCursorPosition(int(std::min(prefix + inserted.size(), kept.size())));
        }
    });
}

QLineEdit *addOneLineEdit(QWidget &parent, const QString &objectName, const QRect &geometry)
{
    auto *edit = new QLineEdit(&parent);
    edit->setObjectName(objectName);
    edit->setGeometry(geometry);
    keepOneLineInput(edit);
    return edit;
}
