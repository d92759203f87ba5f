#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class Memo;
class QWidget;
class TabControl;

// The documents in the main window's tabs: which slot a tab holds and back, the captions, which
// document is active, and a new document's page and editor. The window owns it and tells it what
// to do once many files have opened: give the keyboard to the active document and, when another
// one became active (changed), show it in the menus and the status bar.
class DocumentTabs {
public:
    DocumentTabs(TabControl &tabs, std::function<void(bool changed)> opened);

    // The slot of the document at a tab position.
    int slotAt(int index) const;
    // The active document's slot, -1 without one; and its editor.
    int activeSlot() const;
    Memo *activeEditor() const;
    int count() const;
    bool holdsPage(const QWidget *page) const;
    // The files of the open documents in tab order; documents without a file are left out.
    QStringList openFiles() const;
    // The page of each open document's file, by a key that two names of one file share.
    QHash<QString, QWidget *> pagesByFile() const;
    static QString sameFileKey(const QString &path);

    // A new document's page and editor in the lowest free slot, its tab at the right end
    // captioned "Nový n"; the slot is reset first. Not yet active: see showNew.
    int addDocument(const std::function<void(int slot)> &reset);
    // Makes the new document's page active; while many files open, it is the one made active
    // when the last of them is open instead. True when it was made active now.
    bool showNew(int slot);
    // Takes the slot's tab away and activates the tab at a position (none when -1). The page is
    // the caller's to destroy once the slot is reset.
    QWidget *removeTab(int slot, int activate);
    // The caption of a document bound to a file: the name without the folders.
    void setFileCaption(int slot, const QString &path);
    static QString fileNamePart(const QString &path);

    // Many files at once (the last run's, the command line's, a drop): the page made active is
    // the one asked for last (pageToActivate), once the last file is open.
    void openMany(const std::function<void()> &opening, bool windowShown);
    QPointer<QWidget> pageToActivate;

    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs, wrapping at both ends.
    void addWalkingShortcuts();

private:
    TabControl &tabs_;
    std::function<void(bool changed)> opened_;
    bool openingMany_ = false;
};
