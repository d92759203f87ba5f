#pragma once

#include "tabcontrol.h"
#include "textformat.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class DocumentRecovery;
class DocumentTabs;
class FileOpening;
class StartShowing;
class FileDialog;
class FontDialog;
class Memo;
class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class StatusBar;
class QSessionManager;

// The main window: documents in tabs, the menus, the status bar. Handlers read the shared
// variables, call plain functions and apply the result to widgets.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components.
    TabControl *zosit = nullptr;
    StatusBar *StatusBar1 = nullptr;
    QMenu *Sbor1 = nullptr;
    QMenu *Monosti1 = nullptr;
    QMenu *Nastavenia1 = nullptr;
    QAction *Nov1 = nullptr;
    QAction *Otvor1 = nullptr;
    QAction *Uloako1 = nullptr;
    QAction *Uloiako1 = nullptr;
    QAction *Zatvor1 = nullptr;
    QAction *Koniec1 = nullptr;
    QAction *Hadaj1 = nullptr;
    QAction *Hadajalej1 = nullptr;
    QAction *Nahra1 = nullptr;
    QAction *Prejsnariadok1 = nullptr;
    QAction *Psmo1 = nullptr;
    // "Zalamovať riadky": a check item, stored as "zalamovanie".
    QAction *Zalamovariadky1 = nullptr;
    // "Kódovanie" and "Konce riadkov": radio items for the active document's format, in the
    // order of AllEncodings and AllLineBreaks.
    QMenu *Kdovanie1 = nullptr;
    QMenu *Konceriadkov1 = nullptr;
    std::array<QAction *, AllEncodings.size()> EncodingItems{};
    std::array<QAction *, AllLineBreaks.size()> LineBreakItems{};
    QAction *Action1 = nullptr;
    QTimer *Timer1 = nullptr;
    std::unique_ptr<FileDialog> OpenDialog1;
    std::unique_ptr<FileDialog> SaveDialog1;
    std::unique_ptr<FontDialog> FontDialog1;

    // Start-up and shutdown.
    void FormCreate();
    void FormShow();
    // The version check of the first showing; ends the program when the update was accepted.
    void checkForUpdate();
    bool FormCloseQuery();
    // The close query when the desktop session ends; mayAsk is the session manager's leave to
    // ask the user. True when the session may end.
    bool sessionMayEnd(bool mayAsk);
    // Shows the window the way the start request and the stored state ask, running FormShow
    // once before the window first becomes visible (deferred to the first restore when the
    // window starts minimized).
    void showAtStart();
    bool formShowDone() const;
    // Files named on the command line: opened after the files of the last run, in order.
    void setCommandLineFiles(const QStringList &paths);
    void openCommandLineFiles();
    // Files a later start handed over, opened as command-line files are.
    void openHandedOverFiles(const QStringList &paths);
    // Gives the keyboard to the active document's editor, or to the window when there is none.
    void focusActiveDocument();
    // Set when the update path ended the program: it quits without the close query.
    bool terminateRequested() const;
    void requestTerminate();
    // SIGTERM, SIGHUP or SIGINT: nobody may be there to answer, so the program ends like a close
    // that cannot ask. Every changed document is snapshotted, the exit write is done (once the
    // last run's files are open, so their list is never lost) and the program ends.
    void endOnSignal();
    // The state code the exit write stores: "1", "2", or "3" only when started minimized and
    // never restored.
    QString stateCode() const;
    // Design bounds before the stored geometry is applied.
    static constexpr int DesignLeft = 201;
    static constexpr int DesignTop = 116;
    static constexpr int DesignWidth = 698;
    static constexpr int DesignHeight = 478;

    // Settings.
    void LoadSettings();

    // Documents.
    void Nov1Click();
    int activeSlot() const;
    Memo *activeEditor() const;
    void loadIntoNewDocument(const QString &path);
    bool isChanged(int slot) const;
    DocumentRecovery &recovery() const { return *recovery_; }
    // Makes the tab at a position active.
    void activateTab(int index);
    int documentCount() const;

    // File commands.
    void Otvor1Click();
    void Uloako1Click();
    void Uloiako1Click();
    void Zatvor1Click();
    void Koniec1Click();
    void openDroppedFiles(const QStringList &paths);
    void reopenLastSessionFiles();
    // Asks a question in the prompt window: 1 "Áno", 0 "Nie", -1 closed unanswered.
    int ask(const QString &question);
    // The save-changes prompt about the active document: 1, 0 or -1.
    int askSaveChanges();
    // Asks about the active document, which has changes, and saves it on "Áno". False when the
    // user stopped: the question closed without an answer, or "Áno" and then no save (a
    // cancelled save dialog, a changed file left alone).
    bool askToSaveChanges(int slot);

    // Search and replace.
    void Hadaj1Click();
    void Hadajalej1Click();
    void Nahra1Click();
    // "Prejsť na riadok...": the caret to the start of the line the user names.
    void Prejsnariadok1Click();

    // Font.
    void Psmo1Click();
    // Every editor's lines wrapped at the window's width, or not, as the item now says.
    void Zalamovariadky1Click();

    // The active document's format, as chosen in "Nastavenia". Switching a document that holds
    // characters Windows-1250 cannot store to Windows-1250 asks first.
    void setDocumentEncoding(Encoding encoding);
    void setDocumentLineBreaks(LineBreaks breaks);
    // The prompt before those characters become "?": 1, 0 or -1.
    int askReplaceNonWindows1250();
    // Binds a slot to a format as it is (a loaded or restored document): its editor keeps to
    // Windows-1250 exactly when the format is Windows-1250. Neither asks nor marks it changed.
    void setDocumentFormat(int slot, const TextFormat &format);

    // Chrome.
    void zositChange();
    void UpdateStatusBar(int m);
    void Timer1Timer();
    void FormResize();
    void Action1Execute();

    // Session end: the close query may cancel it.
    void commitData(QSessionManager &manager);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createMenus();
    // The helpers the window keeps its documents with: the tabs, tab dragging, the opening of
    // many files, the recovery.
    void createDocumentHelpers();
    // Once the window is on the screen, over it: the recovery offer (and what it brings back),
    // an unusable recovery folder, and the command-line files with their errors.
    void showStartNotices();
    // The status-bar panel and the checked menu items after the active document's format.
    void showDocumentFormat();
    // Writes the slot's text to the path and binds the document to it. False when the path is
    // the document's own file, changed on the disk meanwhile, and the user keeps it.
    bool saveDocumentTo(int slot, const QString &path);
    // Destroys the slot's page and editor, frees the slot and activates the tab at a position
    // (none when -1).
    void removeDocument(int slot, int activate);
    // Every path that frees a slot or takes one for a new document runs this: the slot has no
    // page, editor, file, saved text or record of the document that had it, and the recovery
    // keeps nothing about that document.
    void resetSlot(int slot);

    std::unique_ptr<DocumentTabs> documents_;
    std::unique_ptr<FileOpening> opening_;
    std::unique_ptr<StartShowing> start_;
    DocumentRecovery *recovery_ = nullptr;
    bool acceptsDroppedFiles_ = false;
    bool closing_ = false;
    bool endingOnSignal_ = false;
    // Many files at once (the last run's, the command line's, a drop): the page made active when
    // the last one is open.
    void openMany(const std::function<void()> &opening);
};

extern TForm1 *Form1;
