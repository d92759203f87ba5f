#include "documenttabs.h"

#include "conversions.h"
#include "documentslots.h"
#include "documentwidgets.h"
#include "filenames.h"
#include "memo.h"
#include "premene.h"
#include "tabcaption.h"
#include "tabcontrol.h"

#include <QScopeGuard>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

using namespace premene;

DocumentTabs::DocumentTabs(TabControl &tabs, std::function<void(bool changed)> opened)
    : tabs_(tabs), opened_(std::move(opened))
{
}

int DocumentTabs::slotAt(int index) const
{
    return slotOfPage(tabs_.widget(index)->objectName());
}

int DocumentTabs::activeSlot() const
{
    const QWidget *page = tabs_.currentWidget();
    return page ? slotOfPage(page->objectName()) : -1;
}

Memo *DocumentTabs::activeEditor() const
{
    const int slot = activeSlot();
    return slot >= 0 ? DocEditors[slot] : nullptr;
}

int DocumentTabs::count() const
{
    return tabs_.count();
}

bool DocumentTabs::holdsPage(const QWidget *page) const
{
    return tabs_.indexOf(page) >= 0;
}

QStringList DocumentTabs::openFiles() const
{
    QStringList files;
    for (int i = 0; i < tabs_.count(); ++i) {
        const QString &path = DocPaths[slotAt(i)];
        if (path != NoFilePath)
            files << path;
    }
    return files;
}

QString DocumentTabs::sameFileKey(const QString &path)
{
    // Two names of one file have the same canonical path; a name of a file still to be made
    // stands for itself, cleaned.
    const QString canonical = canonicalPath(path);
    return canonical.isEmpty() ? absolutePath(path) : canonical;
}

QHash<QString, QWidget *> DocumentTabs::pagesByFile() const
{
    QHash<QString, QWidget *> pages;
    for (int i = 0; i < tabs_.count(); ++i) {
        const int slot = slotAt(i);
        if (DocPaths[slot] != NoFilePath)
            pages.insert(sameFileKey(DocPaths[slot]), DocTabs[slot]);
    }
    return pages;
}

int DocumentTabs::addDocument(const std::function<void(int slot)> &reset)
{
    // A slot's tab page is set while the slot is held and cleared when it is freed.
    const int n = lowestFreeSlot(tabs_.count(), [](int slot) { return DocTabs[slot] != nullptr; });
    reset(n);

    auto *page = new QWidget;
    const int index = tabs_.addTab(page, QString());
    DocTabs[n] = page;
    setTabCaption(&tabs_, index, QStringLiteral("Nový ") + IntToStr(n));
    page->setObjectName(QStringLiteral("ts") + IntToStr(n));

    auto *editor = new Memo(page);
    DocEditors[n] = editor;
    editor->setObjectName(QStringLiteral("tex") + IntToStr(n));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    return n;
}

bool DocumentTabs::showNew(int slot)
{
    QWidget *page = DocTabs[slot];
    if (openingMany_) {
        pageToActivate = page;
        return false;
    }
    const QSignalBlocker block(&tabs_);
    tabs_.setCurrentWidget(page);
    return true;
}

QWidget *DocumentTabs::removeTab(int slot, int activate)
{
    QWidget *page = DocTabs[slot];
    const QSignalBlocker block(&tabs_);
    tabs_.removeTab(tabs_.indexOf(page));
    if (activate >= 0 && activate < tabs_.count())
        tabs_.setCurrentIndex(activate);
    return page;
}

QString DocumentTabs::fileNamePart(const QString &path)
{
    // The paths here always separate folders with '/'; ':' and '\\' may be part of a name. Shown
    // to the user, so a name that is no UTF-8 reads as text.
    return readablePath(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

void DocumentTabs::setFileCaption(int slot, const QString &path)
{
    setTabCaption(&tabs_, tabs_.indexOf(DocTabs[slot]), fileNamePart(path));
}

void DocumentTabs::openMany(const std::function<void()> &opening, bool windowShown)
{
    // Making every new document active would show its page, which has Qt walk every page's
    // widgets, and a tab bar on the screen lays out all its tabs for every new one: with
    // thousands of files the time would grow with the square of their number. So the pages stay
    // as they are until the last file is open, and the tab bar is out of sight meanwhile.
    QTabBar *bar = tabs_.tabBar();
    const bool hideBar = windowShown && !bar->isHidden();
    if (hideBar)
        bar->hide();
    openingMany_ = true;
    pageToActivate = nullptr;
    const auto finish = qScopeGuard([&] {
        openingMany_ = false;
        if (hideBar)
            bar->show();
        QWidget *page = pageToActivate;
        pageToActivate = nullptr;
        if (!page || tabs_.indexOf(page) < 0) {
            opened_(false);
            return;
        }
        {
            const QSignalBlocker block(&tabs_);
            tabs_.setCurrentWidget(page);
        }
        opened_(true);
    });
    opening();
}

void DocumentTabs::addWalkingShortcuts()
{
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), &tabs_);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(next, &QShortcut::activated, &tabs_, [this] {
        if (tabs_.count() > 0)
            tabs_.setCurrentIndex((tabs_.currentIndex() + 1) % tabs_.count());
    });
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), &tabs_);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    auto *previous2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), &tabs_);
    previous2->setContext(Qt::WidgetWithChildrenShortcut);
    for (QShortcut *shortcut : {previous, previous2}) {
        QObject::connect(shortcut, &QShortcut::activated, &tabs_, [this] {
            if (tabs_.count() > 0)
                tabs_.setCurrentIndex((tabs_.currentIndex() + tabs_.count() - 1) % tabs_.count());
        });
    }
}
