#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "conversions.h"
#include "docfile.h"
#include "documentrecovery.h"
#include "documentslots.h"
#include "editorfile.h"
#include "errorbox.h"
#include "errors.h"
#include "filedialog.h"
#include "filenames.h"
#include "filestamp.h"
#include "fontcommand.h"
#include "fontdialog.h"
#include "freememory.h"
#include "gotoline.h"
#include "memo.h"
#include "premene.h"
#include "searchcommands.h"
#include "settingsstore.h"
#include "statusbar.h"
#include "tabcaption.h"
#include "tabcontrol.h"
#include "versioncheck.h"
#include "windowbounds.h"
#include "wrapcommand.h"
#include "zoom.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHash>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace premene;

TForm1 *Form1 = nullptr;

namespace {

const QString CreditText = QStringLiteral(" – jednoduchý editor textu");

QList<QRect> availableScreens()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    return screens;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setGeometry(DesignLeft, DesignTop, DesignWidth, DesignHeight);

    zosit = new TabControl(this);
    zosit->setObjectName(QStringLiteral("zosit"));
    zosit->setMovable(false);
    zosit->tabBar()->installEventFilter(this);
    zosit->installEventFilter(this);
    // Another tab, by key or mouse: its editor takes the keyboard.
    connect(zosit, &QTabWidget::currentChanged, this, [this] {
        guarded([this] {
            zositChange();
            focusActiveDocument();
        });
    });

    StatusBar1 = new StatusBar(4, 50, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The panels sit along the bottom edge, below the tabs.
    auto *layoutHost = new QWidget(this);
    auto *layout = new QVBoxLayout(layoutHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    zosit->setParent(layoutHost);
    layout->addWidget(zosit, 1);
    layout->addWidget(StatusBar1, 0);
    setCentralWidget(layoutHost);

    createMenus();

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connectGuarded(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    OpenDialog1 = std::make_unique<FileDialog>(FileDialog::Kind::Open, this);
    SaveDialog1 = std::make_unique<FileDialog>(FileDialog::Kind::Save, this);
    FontDialog1 = std::make_unique<FontDialog>(this);

    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::commitData);

    RecoveryWindow documents;
    documents.window = this;
    documents.tabs = zosit;
    documents.newDocument = [this] {
        Nov1Click();
        return NewSlot;
    };
    documents.setFormat = [this](int slot, const TextFormat &format) {
        setDocumentFormat(slot, format);
    };
    recovery_ = new DocumentRecovery(std::move(documents), this);

    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    // Free slots must not keep pointers to editors that die with their pages.
    for (int i = 0; i < zosit->count(); ++i) {
        const int slot = slotOfPage(zosit->widget(i)->objectName());
        DocTabs[slot] = nullptr;
        DocEditors[slot] = nullptr;
    }
}

void TForm1::createMenus()
{
    auto command = [this](QMenu *menu, const QString &name, const QString &caption,
                          const QKeySequence &shortcut, void (TForm1::*handler)()) {
        auto *action = menu->addAction(caption);
        action->setObjectName(name);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        connectGuarded(action, &QAction::triggered, this, handler);
        return action;
    };

    Sbor1 = menuBar()->addMenu(QStringLiteral("Súbor"));
    Sbor1->setObjectName(QStringLiteral("Sbor1"));
    Nov1 = command(Sbor1, QStringLiteral("Nov1"), QStringLiteral("Nový"),
                   QKeySequence(Qt::CTRL | Qt::Key_N), &TForm1::Nov1Click);
    Otvor1 = command(Sbor1, QStringLiteral("Otvor1"), QStringLiteral("Otvor"),
                     QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::Otvor1Click);
    Uloako1 = command(Sbor1, QStringLiteral("Uloako1"), QStringLiteral("Ulož"),
                      QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::Uloako1Click);
    Uloiako1 = command(Sbor1, QStringLiteral("Uloiako1"), QStringLiteral("Uložiť ako ..."),
                       QKeySequence(Qt::Key_F12), &TForm1::Uloiako1Click);
    Zatvor1 = command(Sbor1, QStringLiteral("Zatvor1"), QStringLiteral("Zatvor"),
                      QKeySequence(Qt::CTRL | Qt::Key_W), &TForm1::Zatvor1Click);
    Sbor1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Koniec1 = command(Sbor1, QStringLiteral("Koniec1"), QStringLiteral("Koniec"),
                      QKeySequence(Qt::ALT | Qt::Key_X), &TForm1::Koniec1Click);

    Monosti1 = menuBar()->addMenu(QStringLiteral("Možnosti"));
    Monosti1->setObjectName(QStringLiteral("Monosti1"));
    Hadaj1 = command(Monosti1, QStringLiteral("Hadaj1"), QStringLiteral("Hľadaj"),
                     QKeySequence(Qt::CTRL | Qt::Key_F), &TForm1::Hadaj1Click);
    Hadajalej1 = command(Monosti1, QStringLiteral("Hadajalej1"), QStringLiteral("Hľadaj ďalej ..."),
                         QKeySequence(Qt::Key_F3), &TForm1::Hadajalej1Click);
    Nahra1 = command(Monosti1, QStringLiteral("Nahra1"), QStringLiteral("Nahraď"),
                     QKeySequence(Qt::CTRL | Qt::Key_H), &TForm1::Nahra1Click);
    Prejsnariadok1 =
        command(Monosti1, QStringLiteral("Prejsnariadok1"), QStringLiteral("Prejsť na riadok..."),
                QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::Prejsnariadok1Click);

    Nastavenia1 = menuBar()->addMenu(QStringLiteral("Nastavenia"));
    Nastavenia1->setObjectName(QStringLiteral("Nastavenia1"));
    Psmo1 = command(Nastavenia1, QStringLiteral("Psmo1"), QStringLiteral("Písmo"), QKeySequence(),
                    &TForm1::Psmo1Click);

    // The object names follow the captions, as the other components' do.
    auto radioItem = [this](QMenu *menu, QActionGroup *group, const QString &caption,
                            auto handler) {
        auto *action = menu->addAction(caption);
        QString name = caption;
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
        action->setObjectName(name + QLatin1Char('1'));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [handler] { guarded(handler); });
        return action;
    };
    Kdovanie1 = Nastavenia1->addMenu(QStringLiteral("Kódovanie"));
    Kdovanie1->setObjectName(QStringLiteral("Kdovanie1"));
    auto *encodings = new QActionGroup(this);
    for (size_t i = 0; i < AllEncodings.size(); ++i) {
        const Encoding encoding = AllEncodings[i];
        EncodingItems[i] = radioItem(Kdovanie1, encodings, encodingName(encoding),
                                     [this, encoding] { setDocumentEncoding(encoding); });
    }
    Konceriadkov1 = Nastavenia1->addMenu(QStringLiteral("Konce riadkov"));
    Konceriadkov1->setObjectName(QStringLiteral("Konceriadkov1"));
    auto *lineBreaks = new QActionGroup(this);
    for (size_t i = 0; i < AllLineBreaks.size(); ++i) {
        const LineBreaks breaks = AllLineBreaks[i];
        LineBreakItems[i] = radioItem(Konceriadkov1, lineBreaks, lineBreaksName(breaks),
                                      [this, breaks] { setDocumentLineBreaks(breaks); });
    }
    Zalamovariadky1 = Nastavenia1->addAction(QStringLiteral("Zalamovať riadky"));
    Zalamovariadky1->setObjectName(QStringLiteral("Zalamovariadky1"));
    Zalamovariadky1->setCheckable(true);
    connectGuarded(Zalamovariadky1, &QAction::triggered, this, &TForm1::Zalamovariadky1Click);

    Action1 = new QAction(QStringLiteral("vsetko"), this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);
    connectGuarded(Action1, &QAction::triggered, this, &TForm1::Action1Execute);
    zoom::installZoomKeys(*this);

    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs, wrapping at both ends.
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), zosit);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (zosit->count() > 0)
            zosit->setCurrentIndex((zosit->currentIndex() + 1) % zosit->count());
    });
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), zosit);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    auto *previous2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), zosit);
    previous2->setContext(Qt::WidgetWithChildrenShortcut);
    for (QShortcut *shortcut : {previous, previous2}) {
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (zosit->count() > 0)
                zosit->setCurrentIndex((zosit->currentIndex() + zosit->count() - 1) %
                                       zosit->count());
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TForm1::FormCreate()
{
    setWindowTitle(QStringLiteral("Pelmora v") + ProgramVersionText + CreditText);
    zositChange();
    LoadSettings();
    Zalamovariadky1->setChecked(settingsstore::wrapsLines());
    // Each value is bounded as it is applied, so that a value after it that is no number
    // leaves no window too large to draw; the window then goes where it can be grabbed.
    const QList<QRect> screens = availableScreens();
    resize(windowbounds::limitToScreens(QSize(StrToInt(WidthSetting), height()), screens));
    resize(windowbounds::limitToScreens(QSize(width(), StrToInt(HeightSetting)), screens));
    move(windowbounds::limitCoordinate(StrToInt(LeftSetting)), y());
    move(x(), windowbounds::limitCoordinate(StrToInt(TopSetting)));
    const QRect shown = windowbounds::placeOnScreens(
        QRect(pos(), size()), screens, QRect(DesignLeft, DesignTop, DesignWidth, DesignHeight));
    resize(shown.size());
    move(shown.topLeft());
    if (StateSetting == QLatin1String("1"))
        setWindowState(Qt::WindowNoState);
    else if (StateSetting == QLatin1String("2"))
        setWindowState(Qt::WindowMaximized);
    else if (StateSetting == QLatin1String("3"))
        setWindowState(Qt::WindowMinimized);
    acceptsDroppedFiles_ = true;
    setAcceptDrops(true);
}

void TForm1::LoadSettings()
{
    settingsstore::LoadSettings();
}

void TForm1::FormShow()
{
    reopenLastSessionFiles();
    checkForUpdate();
    cleanUpUpdater();
}

void TForm1::checkForUpdate()
{
    if (runVersionCheck(*Form2, *this))
        requestTerminate();
}

void TForm1::showAtStart()
{
    if (windowState() & Qt::WindowMinimized) {
        startedMinimized_ = true;
        showMinimized();
        return;
    }
    formShowDone_ = true;
    runFirstShow();
    if (terminateRequested_)
        return;
    show();
    activateWindow();
    showStartNotices();
    if (!terminateRequested_)
        focusActiveDocument();
}

void TForm1::runFirstShow()
{
    guarded([this] { FormShow(); });
    lastRunFilesOpened_ = true;
}

void TForm1::showStartNotices()
{
    // Asked over the window they are about, with the reopened documents behind them.
    const ErrorBoxesOver boxesOverThis(*this);
    guarded([this] { recovery_->offerAtStart(); });
    if (terminateRequested_)
        return;
    guarded([this] { recovery_->restoreOffered(); });
    openCommandLineFiles();
}

void TForm1::focusActiveDocument()
{
    // Without a document the window itself keeps the keyboard, so its shortcuts still work.
    if (Memo *editor = activeEditor())
        editor->setFocus();
    else
        setFocus();
}

void TForm1::setCommandLineFiles(const QStringList &paths)
{
    commandLineFiles_.clear();
    for (const QString &path : paths)
        commandLineFiles_ << absolutePath(path);
}

namespace {

// Two names of one file have the same canonical path; a name of a file still to be made stands
// for itself, cleaned.
QString sameFileKey(const QString &path)
{
    const QString canonical = canonicalPath(path);
    return canonical.isEmpty() ? absolutePath(path) : canonical;
}

} // namespace

void TForm1::openCommandLineFiles()
{
    if (commandLineFiles_.isEmpty())
        return;
    // A file that is already open ("Open with" on a file of the last run) gets its tab activated
    // rather than a second one, which every later start would reopen as well.
    QHash<QString, QWidget *> openFiles;
    for (int i = 0; i < zosit->count(); ++i) {
        const int slot = slotOfPage(zosit->widget(i)->objectName());
        if (DocPaths[slot] != NoFilePath)
            openFiles.insert(sameFileKey(DocPaths[slot]), DocTabs[slot]);
    }
    // Each name stands on its own: a missing file reports the open error and leaves an empty
    // document bound to that name, and the names after it still open.
    openMany([&] {
        for (const QString &path : std::as_const(commandLineFiles_)) {
            const QString key = sameFileKey(path);
            if (QWidget *page = openFiles.value(key); page && zosit->indexOf(page) >= 0) {
                pageToActivate_ = page;
            } else {
                guarded([&] { loadIntoNewDocument(path); });
                if (DocTabs[NewSlot] && DocPaths[NewSlot] == path)
                    openFiles.insert(key, DocTabs[NewSlot]);
            }
            UpdateStatusBar(1);
        }
    });
}

void TForm1::openHandedOverFiles(const QStringList &paths)
{
    setCommandLineFiles(paths);
    openCommandLineFiles();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Back from one of the small windows or from another program: typing goes on in the
    // document.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        focusActiveDocument();
        return;
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Started minimized: the first restore comes up in the normal state and runs FormShow.
    if (!formShowDone_ && startedMinimized_ && !(windowState() & Qt::WindowMinimized)) {
        formShowDone_ = true;
        QTimer::singleShot(0, this, [this] {
            setWindowState(Qt::WindowNoState);
            runFirstShow();
            if (!terminateRequested_)
                showStartNotices();
            if (terminateRequested_)
                QApplication::exit(0);
            else
                focusActiveDocument();
        });
    }
}

void TForm1::requestTerminate()
{
    terminateRequested_ = true;
    if (formShowDone_ && isVisible())
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
}

QString TForm1::stateCode() const
{
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMaximized)
        return QStringLiteral("2");
    if ((state & Qt::WindowMinimized) && startedMinimized_ && !formShowDone_)
        return QStringLiteral("3");
    return QStringLiteral("1");
}

bool TForm1::FormCloseQuery()
{
    // Started minimized and closed before it was restored: the last run's files were never
    // reopened, so they are still the list, and the documents opened since come after them.
    QStringList sessionFiles =
        startedMinimized_ && !lastRunFilesOpened_ ? lastRunFileList() : QStringList();
    const int n = zosit->count();
    for (int i = 0; i < n; ++i) {
        const int slot = slotOfPage(zosit->widget(i)->objectName());
        CurrentPath = DocPaths[slot];
        if (isChanged(slot)) {
            // Made active only to be asked about: showing every page in turn would cost time
            // growing with the square of the number of documents.
            activateTab(i);
            // Stopped: keep running, write nothing.
            if (!askToSaveChanges(slot))
                return false;
        }
        if (CurrentPath != NoFilePath)
            sessionFiles << CurrentPath;
    }
    writeExitState(sessionFiles);
    recovery_->discardAll();
    return true;
}

QStringList TForm1::lastRunFileList() const
{
    QStringList files;
    const int count = settingsstore::splitFileList();
    for (int i = 0; i < count; ++i) {
        if (!SessionFiles[i].isEmpty())
            files << SessionFiles[i];
    }
    return files;
}

void TForm1::writeExitState(const QStringList &sessionFiles)
{
    // Width and height are the client size and left and top the frame position, the same
    // pair FormCreate applies, so an unmoved window writes back exactly what it read. A
    // maximized window stores the bounds it has while maximized.
    const bool maximized = windowState() & Qt::WindowMaximized;
    const QRect bounds = maximized ? geometry() : normalGeometry();
    const QPoint frameOffset = geometry().topLeft() - pos();
    const QPoint topLeft = maximized ? pos() : bounds.topLeft() - frameOffset;
    settingsstore::writeExitSettings(bounds.width(), bounds.height(), topLeft.x(), topLeft.y(),
                                     settingsstore::joinFileList(sessionFiles), stateCode());
}

void TForm1::endOnSignal()
{
    if (endingOnSignal_)
        return;
    endingOnSignal_ = true;
    recovery_->snapshotAllNow();
    if (lastRunFilesOpened_) {
        QStringList sessionFiles;
        for (int i = 0; i < zosit->count(); ++i) {
            const QString &path = DocPaths[slotOfPage(zosit->widget(i)->objectName())];
            if (path != NoFilePath)
                sessionFiles << path;
        }
        writeExitState(sessionFiles);
    }
    requestTerminate();
    // Also ends a dialog's loop, or the main loop of a window that was never shown.
    QApplication::exit(0);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    guarded([&] { mayClose = FormCloseQuery(); });
    if (mayClose) {
        closing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::commitData(QSessionManager &manager)
{
    // The window has closed already: the program is ending, with its settings written.
    if (closing_)
        return;
    const bool mayAsk = manager.allowsInteraction();
    const bool mayEnd = sessionMayEnd(mayAsk);
    if (mayAsk)
        manager.release();
    if (!mayEnd)
        manager.cancel();
}

bool TForm1::sessionMayEnd(bool mayAsk)
{
    // The window has closed already: nothing is left to ask about. A session end the close
    // query has agreed to leaves no such mark: when another program cancels it, the session
    // manager tells nothing, and the next log-off must ask again about what changed since.
    if (closing_)
        return true;
    // Without leave to ask, the session may end only when there is nothing to ask about: a
    // changed document is never dropped unasked.
    if (!mayAsk) {
        for (int i = 0; i < zosit->count(); ++i) {
            if (isChanged(slotOfPage(zosit->widget(i)->objectName())))
                return false;
        }
    }
    bool mayEnd = false;
    guarded([&] { mayEnd = FormCloseQuery(); });
    return mayEnd;
}

// ---------------------------------------------------------------------------------------------
// Documents

int TForm1::documentCount() const
{
    return zosit->count();
}

void TForm1::activateTab(int index)
{
    zosit->setCurrentIndex(index);
}

int TForm1::activeSlot() const
{
    const QWidget *page = zosit->currentWidget();
    return page ? slotOfPage(page->objectName()) : -1;
}

Memo *TForm1::activeEditor() const
{
    const int slot = activeSlot();
    return slot >= 0 ? DocEditors[slot] : nullptr;
}

void TForm1::Nov1Click()
{
    // A slot's tab page is set while the slot is held and cleared when it is freed.
    const int n = lowestFreeSlot(zosit->count(), [](int slot) { return DocTabs[slot] != nullptr; });
    NewSlot = n;

    auto *page = new QWidget;
    const int index = zosit->addTab(page, QString());
    DocTabs[n] = page;
    setTabCaption(zosit, index, QStringLiteral("Nový ") + IntToStr(n));
    page->setObjectName(QStringLiteral("ts") + IntToStr(n));

    auto *editor = new Memo(page);
    DocEditors[n] = editor;
    editor->setObjectName(QStringLiteral("tex") + IntToStr(n));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);

    zoom::takeNewEditor(*editor);
    editor->setWrapping(settingsstore::wrapsLines());

    DocPaths[n] = NoFilePath;
    DocSavedTexts[n] = SavedText();
    setDocumentFormat(n, TextFormat());
    recovery_->watch(n);
    DocFileStamps[n] = FileStamp();

    if (openingMany_) {
        pageToActivate_ = page;
    } else {
        const QSignalBlocker block(zosit);
        zosit->setCurrentWidget(page);
    }
    if (!openingMany_)
        focusActiveDocument();
    zositChange();
    UpdateStatusBar(1);
}

void TForm1::openMany(const std::function<void()> &opening)
{
    // Making every new document active would show its page, which has Qt walk every page's
    // widgets, and a tab bar on the screen lays out all its tabs for every new one: with
    // thousands of files the time would grow with the square of their number. So the pages stay
    // as they are until the last file is open, and the tab bar is out of sight meanwhile.
    QTabBar *bar = zosit->tabBar();
    const bool hideBar = isVisible() && !bar->isHidden();
    if (hideBar)
        bar->hide();
    openingMany_ = true;
    pageToActivate_ = nullptr;
    const auto finish = qScopeGuard([&] {
        openingMany_ = false;
        if (hideBar)
            bar->show();
        QWidget *page = pageToActivate_;
        pageToActivate_ = nullptr;
        if (!page || zosit->indexOf(page) < 0) {
            focusActiveDocument();
            return;
        }
        {
            const QSignalBlocker block(zosit);
            zosit->setCurrentWidget(page);
        }
        focusActiveDocument();
        zositChange();
        UpdateStatusBar(1);
    });
    opening();
}

QString TForm1::fileNamePart(const QString &path) const
{
    // The paths here always separate folders with '/'; ':' and '\\' may be part of a name. Shown
    // to the user, so a name that is no UTF-8 reads as text.
    return readablePath(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

void TForm1::loadIntoNewDocument(const QString &path)
{
    const int activeBefore = zosit->currentIndex();
    const QPointer<QWidget> pageToActivateBefore = pageToActivate_;
    Nov1Click();
    const int n = NewSlot;
    DocPaths[n] = path;
    // Its tab is the rightmost: a new tab is appended at the right end.
    setTabCaption(zosit, zosit->count() - 1, fileNamePart(path));
    // Taken before the read: a change made while it reads counts as a change made since.
    DocFileStamps[n] = fileStampOf(path);
    // The loaded text is no edit to pass on to the recovery snapshots.
    recovery_->followSaved(n);
    try {
        LoadedDocument loaded = loadDocumentInto(*DocEditors[n], path);
        DocSavedTexts[n] = SavedText::of(loaded.savedBytes);
        setDocumentFormat(n, loaded.format);
        loaded.savedBytes.clear();
        // A load leaves tens of megabytes of freed buffers behind: give them back to the system.
        releaseFreedMemory();
    } catch (...) {
        // A name for a file still to be made stays an empty document bound to it, which a save
        // creates. A file that is there but could not be read leaves nothing behind: a document
        // bound to it would overwrite it with whatever the half-made editor holds.
        if (DocFileStamps[n].exists) {
            removeDocument(n, activeBefore);
            pageToActivate_ = pageToActivateBefore;
        }
        throw;
    }
}

void TForm1::removeDocument(int slot, int activate)
{
    QWidget *page = DocTabs[slot];
    {
        const QSignalBlocker block(zosit);
        zosit->removeTab(zosit->indexOf(page));
        if (activate >= 0 && activate < zosit->count())
            zosit->setCurrentIndex(activate);
    }
    DocEditors[slot] = nullptr;
    DocTabs[slot] = nullptr;
    DocSavedTexts[slot] = SavedText();
    delete page;
    recovery_->forget(slot);
    focusActiveDocument();
    zositChange();
    UpdateStatusBar(1);
}

bool TForm1::isChanged(int slot) const
{
    Memo *editor = DocEditors[slot];
    // Never modified since its load or save: nothing to compare.
    if (!editor->isModified())
        return false;
    if (!DocSavedTexts[slot].matches(documentBytes(*editor, DocFormats[slot])))
        return true;
    editor->setModified(false);
    return false;
}

// ---------------------------------------------------------------------------------------------
// File commands

int TForm1::ask(const QString &question)
{
    return Form2->ask(question, *this);
}

bool TForm1::askToSaveChanges(int slot)
{
    const int answer = askSaveChanges();
    if (answer == -1)
        return false;
    if (answer == 1) {
        Uloako1Click();
        // "Áno" and then no save (a cancelled save dialog, a changed file left alone): the
        // document stays as it is.
        if (isChanged(slot))
            return false;
    }
    return true;
}

int TForm1::askSaveChanges()
{
    return ask(QStringLiteral("V dokumente \"") + tabCaption(zosit, zosit->currentIndex()) +
               QStringLiteral("\" boli vykonané zmeny. Majú sa uložiť ?"));
}

void TForm1::Otvor1Click()
{
    // Whatever the dialog's answer, the keyboard goes back to the document.
    const auto refocus = qScopeGuard([this] { focusActiveDocument(); });
    if (OpenDialog1->Execute())
        loadIntoNewDocument(OpenDialog1->FileName);
    UpdateStatusBar(1);
}

bool TForm1::saveDocumentTo(int slot, const QString &path)
{
    // The document's own file, changed on the disk since it was loaded or saved: overwriting it
    // would drop what the other program wrote, so only the user may decide that.
    if (path == DocPaths[slot]) {
        const FileStamp now = fileStampOf(path);
        if (now.exists && now != DocFileStamps[slot] &&
            ask(QStringLiteral("Súbor \"") + fileNamePart(path) +
                QStringLiteral("\" bol medzitým zmenený iným programom. Prepísať ho ?")) != 1)
            return false;
    }
    // The write comes first: a failed write leaves path, caption and saved text as they were.
    Memo *editor = DocEditors[slot];
    const QByteArray bytes = documentBytes(*editor, DocFormats[slot]);
    writeDocumentFile(path, bytes);
    DocFileStamps[slot] = fileStampOf(path);
    if (DocPaths[slot] != path) {
        DocPaths[slot] = path;
        setTabCaption(zosit, zosit->indexOf(DocTabs[slot]), fileNamePart(path));
    }
    DocSavedTexts[slot] = SavedText::of(bytes);
    editor->setModified(false);
    return true;
}

void TForm1::Uloako1Click()
{
    const int n = activeSlot();
    if (DocPaths[n] == NoFilePath) {
        if (!SaveDialog1->Execute())
            return;
        saveDocumentTo(n, SaveDialog1->FileName);
    } else {
        saveDocumentTo(n, DocPaths[n]);
    }
    CurrentPath = DocPaths[n];
}

void TForm1::Uloiako1Click()
{
    const int n = activeSlot();
    if (!SaveDialog1->Execute())
        return;
    saveDocumentTo(n, SaveDialog1->FileName);
}

void TForm1::Zatvor1Click()
{
    const int n = activeSlot();
    if (isChanged(n) && !askToSaveChanges(n))
        return;
    // The tab to the right takes its place; after the rightmost, the leftmost.
    const int index = zosit->currentIndex();
    removeDocument(n, index == zosit->count() - 1 ? 0 : index);
}

void TForm1::Koniec1Click()
{
    close();
}

void TForm1::openDroppedFiles(const QStringList &paths)
{
    openMany([&] {
        for (const QString &path : paths)
            loadIntoNewDocument(path);
    });
    UpdateStatusBar(1);
}

void TForm1::reopenLastSessionFiles()
{
    const int count = settingsstore::splitFileList();
    // Each file on its own: one that cannot be read is reported and leaves no document, and the
    // rest of the list still opens (and so stays listed).
    openMany([&] {
        for (int i = 0; i < count; ++i) {
            if (SessionFiles[i].isEmpty() || !pathExists(SessionFiles[i]) ||
                isFolderPath(SessionFiles[i]))
                continue;
            guarded([&] { loadIntoNewDocument(SessionFiles[i]); });
            UpdateStatusBar(1);
        }
    });
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDroppedFiles_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDroppedFiles_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent *event)
{
    if (!acceptsDroppedFiles_ || !event->mimeData()->hasUrls())
        return;
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << pathFromLocalUrl(url);
    }
    event->acceptProposedAction();
    // Opened after the drop has finished, so an error box never runs inside the drag.
    QTimer::singleShot(0, this, [this, paths] { guarded([&] { openDroppedFiles(paths); }); });
}

// ---------------------------------------------------------------------------------------------
// Search, font: the dialogs ask, plain functions do the work

void TForm1::Hadaj1Click()
{
    if (!Form3->ask(*this))
        return;
    if (Memo *editor = activeEditor())
        findFromStart(*editor);
}

void TForm1::Hadajalej1Click()
{
    if (Memo *editor = activeEditor())
        findNext(*editor);
}

void TForm1::Nahra1Click()
{
    if (!Form4->ask(*this))
        return;
    if (Memo *editor = activeEditor())
        replaceInEditor(*editor, *Form5, *this);
}

void TForm1::Prejsnariadok1Click()
{
    const qint64 line = Form6->ask(*this);
    if (Memo *editor = activeEditor())
        goToLine(*editor, line);
}

void TForm1::Zalamovariadky1Click()
{
    setLineWrapping(Zalamovariadky1->isChecked());
}

void TForm1::Psmo1Click()
{
    if (!runFontCommand(*FontDialog1))
        return;
    // The font just chosen shows at the size chosen.
    ZoomPoints = 0;
    // Every open editor gets the font as stored; the last tab stays active.
    const int count = documentCount();
    for (int index = 0; index < count; ++index) {
        activateTab(index);
        ApplyFontLines(*DocEditors[activeSlot()]);
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding and line breaks of the active document

int TForm1::askReplaceNonWindows1250()
{
    return Form2->ask(QStringLiteral("Dokument obsahuje znaky, ktoré kódovanie Windows-1250 nevie "
                                     "uložiť. Nahradiť ich znakom \"?\" ?"),
                      *this);
}

void TForm1::setDocumentEncoding(Encoding encoding)
{
    const int n = activeSlot();
    if (n < 0)
        return;
    Memo *editor = DocEditors[n];
    if (DocFormats[n].encoding != encoding) {
        const bool toWindows1250 = encoding == Encoding::Windows1250;
        if (toWindows1250 && !editor->holdsOnlyWindows1250()) {
            if (askReplaceNonWindows1250() != 1) {
                showDocumentFormat();
                return;
            }
            editor->replaceNonWindows1250();
        }
        // Undo must not bring back a character the file can no longer store.
        if (toWindows1250)
            editor->clearUndoRedoStacks();
        setDocumentFormat(n, TextFormat{encoding, DocFormats[n].breaks});
        // Whether it counts as changed is decided by the bytes a save would now write.
        editor->setModified(true);
    }
    UpdateStatusBar(1);
}

void TForm1::setDocumentFormat(int slot, const TextFormat &format)
{
    DocFormats[slot] = format;
    DocEditors[slot]->setFormat(format);
    showDocumentFormat();
}

void TForm1::setDocumentLineBreaks(LineBreaks breaks)
{
    const int n = activeSlot();
    if (n < 0)
        return;
    if (DocFormats[n].breaks != breaks) {
        DocFormats[n].breaks = breaks;
        DocEditors[n]->setFormat(DocFormats[n]);
        DocEditors[n]->setModified(true);
    }
    UpdateStatusBar(1);
}

void TForm1::showDocumentFormat()
{
    const int n = activeSlot();
    if (n < 0) {
        StatusBar1->setPanelText(3, QString());
        return;
    }
    const TextFormat format = DocFormats[n];
    StatusBar1->setPanelText(3, formatName(format));
    for (size_t i = 0; i < AllEncodings.size(); ++i)
        EncodingItems[i]->setChecked(AllEncodings[i] == format.encoding);
    for (size_t i = 0; i < AllLineBreaks.size(); ++i)
        LineBreakItems[i]->setChecked(AllLineBreaks[i] == format.breaks);
}

int TForm1::formatPanelWidth() const
{
    int widest = 0;
    for (const Encoding encoding : AllEncodings) {
        for (const LineBreaks breaks : AllLineBreaks)
            widest = std::max(widest, StatusBar1->widthToShow(formatName({encoding, breaks})));
    }
    return widest;
}

// ---------------------------------------------------------------------------------------------
// Chrome

void TForm1::zositChange()
{
    const bool e = zosit->count() > 0;
    for (QAction *action : {Uloako1, Uloiako1, Zatvor1, Hadaj1, Hadajalej1, Nahra1, Prejsnariadok1,
                            Kdovanie1->menuAction(), Konceriadkov1->menuAction()})
        action->setEnabled(e);
    showDocumentFormat();
}

void TForm1::UpdateStatusBar(int m)
{
    if (zosit->count() == 0) {
        for (int i = 0; i < StatusBar1->panelCount(); ++i)
            StatusBar1->setPanelText(i, QString());
        return;
    }
    if (m == 1) {
        const int s = activeSlot();
        StatusBar1->setPanelText(0, QStringLiteral("Súbor: ") + readablePath(DocPaths[s]));
        StatusBar1->setPanelText(1, QStringLiteral("Stĺpec: ") +
                                        IntToStr(DocEditors[s]->CaretColumn() + 1));
        StatusBar1->setPanelText(2,
                                 QStringLiteral("Riadok: ") + IntToStr(DocEditors[s]->CaretY() + 1));
    }
    // The column and row panels grow with a number too long for them, never shrink below 100.
    const int w = StatusBar1->width();
    const int formatWidth = formatPanelWidth();
    const int columnWidth = std::max(100, StatusBar1->widthToShow(StatusBar1->panelText(1)));
    const int rowWidth = std::max(100, StatusBar1->widthToShow(StatusBar1->panelText(2)));
    StatusBar1->setPanelWidth(1, columnWidth);
    StatusBar1->setPanelWidth(2, rowWidth);
    StatusBar1->setPanelWidth(3, formatWidth);
    StatusBar1->setPanelWidth(0, w - columnWidth - rowWidth - formatWidth);
    if (m == 1)
        showDocumentFormat();
}

void TForm1::Timer1Timer()
{
    UpdateStatusBar(1);
}

void TForm1::FormResize()
{
    UpdateStatusBar(0);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The status bar gets its new width from the layout; lay out the panels once it has.
    QTimer::singleShot(0, this, [this] { guarded([this] { FormResize(); }); });
}

void TForm1::Action1Execute()
{
    if (zosit->count() > 0)
        activeEditor()->SelectAll();
}

void TForm1::zositMouseDown(const QPoint &pos)
{
    dragPending_ = true;
    dragging_ = false;
    dragStart_ = pos;
}

void TForm1::zositMouseMove(const QPoint &pos, Qt::MouseButtons buttons)
{
    if (!dragPending_ || buttons == Qt::NoButton)
        return;
    if (!dragging_ && (std::abs(pos.x() - dragStart_.x()) >= DragThreshold ||
                       std::abs(pos.y() - dragStart_.y()) >= DragThreshold)) {
        dragging_ = true;
        zosit->tabBar()->setCursor(Qt::DragMoveCursor);
    }
}

void TForm1::zositMouseUp(const QPoint &pos)
{
    const bool dropped = dragging_;
    dragPending_ = false;
    dragging_ = false;
    zosit->tabBar()->unsetCursor();
    if (dropped)
        zositDragDrop(pos);
    UpdateStatusBar(1);
}

void TForm1::zositDragDrop(const QPoint &pos)
{
    // pos is in the tab bar's coordinates.
    QTabBar *bar = zosit->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabRect(i).contains(pos)) {
            const int active = zosit->currentIndex();
            if (active != i)
                bar->moveTab(active, i);
            return;
        }
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    QTabBar *bar = zosit->tabBar();
    if (watched == bar || watched == zosit) {
        auto toBar = [&](QMouseEvent *me) {
            const QPoint global = me->globalPosition().toPoint();
            return bar->mapFromGlobal(global);
        };
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto *me = static_cast<QMouseEvent *>(event);
                const QPoint pos = toBar(me);
                guarded([&] { zositMouseDown(pos); });
                break;
            }
            case QEvent::MouseMove: {
                auto *me = static_cast<QMouseEvent *>(event);
                guarded([&] { zositMouseMove(toBar(me), me->buttons()); });
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto *me = static_cast<QMouseEvent *>(event);
                const QPoint pos = toBar(me);
                guarded([&] { zositMouseUp(pos); });
                break;
            }
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
