#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "documentfiles.h"
#include "documentformat.h"
#include "documentrecovery.h"
#include "documentslots.h"
#include "documenttabs.h"
#include "documentwidgets.h"
#include "editorfile.h"
#include "errorbox.h"
#include "errors.h"
#include "filedialog.h"
#include "fileopening.h"
#include "filestamp.h"
#include "fontcommand.h"
#include "fontdialog.h"
#include "freememory.h"
#include "gotoline.h"
#include "memo.h"
#include "premene.h"
#include "searchcommands.h"
#include "settingsstore.h"
#include "startshowing.h"
#include "statusbar.h"
#include "statuspanels.h"
#include "tabcaption.h"
#include "tabcontrol.h"
#include "tabdragging.h"
#include "versioncheck.h"
#include "windowsession.h"
#include "wrapcommand.h"
#include "zoom.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace premene;

TForm1 *Form1 = nullptr;

namespace {

const QString CreditText = QStringLiteral(" – jednoduchý editor textu");

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    initializeDocumentWidgets();
    setObjectName(QStringLiteral("Form1"));
    setGeometry(DesignLeft, DesignTop, DesignWidth, DesignHeight);

    zosit = new TabControl(this);
    zosit->setObjectName(QStringLiteral("zosit"));
    zosit->setMovable(false);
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

    createDocumentHelpers();
    StartShowing::Steps steps;
    steps.firstShow = [this] { guarded([this] { FormShow(); }); };
    steps.notices = [this] { showStartNotices(); };
    steps.focus = [this] { focusActiveDocument(); };
    start_ = std::make_unique<StartShowing>(*this, std::move(steps));
    guarded([this] { FormCreate(); });
}

void TForm1::createDocumentHelpers()
{
    documents_ = std::make_unique<DocumentTabs>(*zosit, [this](bool changed) {
        focusActiveDocument();
        if (changed) {
            zositChange();
            UpdateStatusBar(1);
        }
    });
    new TabDragging(*zosit, [this] { UpdateStatusBar(1); });
    documents_->addWalkingShortcuts();

    FileOpening::Window files;
    files.documents = documents_.get();
    files.load = [this](const QString &path) { loadIntoNewDocument(path); };
    files.openMany = [this](const std::function<void()> &opening) { openMany(opening); };
    files.opened = [this] { UpdateStatusBar(1); };
    opening_ = std::make_unique<FileOpening>(std::move(files));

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
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    // The tabs outlive the helpers that read them: a tab change on their way out reaches no
    // handler.
    disconnect(zosit, nullptr, this, nullptr);
    // Free slots must not keep pointers to editors that die with their pages.
    for (int i = 0; i < zosit->count(); ++i) {
        const int slot = documents_->slotAt(i);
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

    const FormatMenus formats = addFormatMenus(
        *Nastavenia1, *this, [this](Encoding encoding) { setDocumentEncoding(encoding); },
        [this](LineBreaks breaks) { setDocumentLineBreaks(breaks); });
    Kdovanie1 = formats.encodings;
    Konceriadkov1 = formats.lineBreaks;
    EncodingItems = formats.encodingItems;
    LineBreakItems = formats.lineBreakItems;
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
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TForm1::FormCreate()
{
    setWindowTitle(QStringLiteral("Pelmora v") + ProgramVersionText + CreditText);
    zositChange();
    LoadSettings();
    Zalamovariadky1->setChecked(settingsstore::wrapsLines());
    applyStoredBounds(*this, QRect(DesignLeft, DesignTop, DesignWidth, DesignHeight));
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
    start_->show();
}

void TForm1::showStartNotices()
{
    // Asked over the window they are about, with the reopened documents behind them.
    const ErrorBoxesOver boxesOverThis(*this);
    guarded([this] { recovery_->offerAtStart(); });
    if (start_->terminateRequested())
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
    opening_->setCommandLineFiles(paths);
}

void TForm1::openCommandLineFiles()
{
    opening_->openCommandLineFiles();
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
    if (event->type() == QEvent::WindowStateChange)
        start_->stateChanged();
}

void TForm1::requestTerminate()
{
    start_->requestTerminate();
}

bool TForm1::formShowDone() const
{
    return start_->formShowDone();
}

bool TForm1::terminateRequested() const
{
    return start_->terminateRequested();
}

QString TForm1::stateCode() const
{
    return start_->stateCode();
}

bool TForm1::FormCloseQuery()
{
    // Started minimized and closed before it was restored: the last run's files were never
    // reopened, so they are still the list, and the documents opened since come after them.
    QStringList sessionFiles = start_->startedMinimized() && !start_->lastRunFilesOpened()
                                   ? lastRunFileList()
                                   : QStringList();
    const int n = zosit->count();
    for (int i = 0; i < n; ++i) {
        const int slot = documents_->slotAt(i);
        CurrentPath = DocPaths[slot];
        if (isChanged(slot)) {
            // Made active only to be asked about: showing every page in turn would cost time
            // growing with the square of the number of documents.
            activateTab(i);
            // Stopped: keep running, write nothing.
            if (!askToSaveChanges(slot))
                return false;
        }
    }
    // Every document's file as the questions left it: a new document saved on "Áno" is listed.
    sessionFiles << documents_->openFiles();
    writeExitState(*this, sessionFiles, stateCode());
    recovery_->discardAll();
    return true;
}

void TForm1::endOnSignal()
{
    if (endingOnSignal_)
        return;
    endingOnSignal_ = true;
    recovery_->snapshotAllNow();
    if (start_->lastRunFilesOpened())
        writeExitState(*this, documents_->openFiles(), stateCode());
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
            if (isChanged(documents_->slotAt(i)))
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
    return documents_->count();
}

void TForm1::activateTab(int index)
{
    zosit->setCurrentIndex(index);
}

int TForm1::activeSlot() const
{
    return documents_->activeSlot();
}

Memo *TForm1::activeEditor() const
{
    return documents_->activeEditor();
}

void TForm1::Nov1Click()
{
    const int n = documents_->addDocument([this](int slot) {
        NewSlot = slot;
        resetSlot(slot);
    });
    zoom::takeNewEditor(*DocEditors[n]);
    DocEditors[n]->setWrapping(settingsstore::wrapsLines());
    // A choice undone or redone brings its format back: the record, the menu and the panel
    // follow the editor.
    connect(DocEditors[n], &Memo::formatChanged, this, [this, n](const TextFormat &format) {
        DocRecords[n].format = format;
        if (activeSlot() == n)
            UpdateStatusBar(1);
    });
    DocPaths[n] = NoFilePath;
    setDocumentFormat(n, TextFormat());
    recovery_->watch(n);
    if (documents_->showNew(n))
        focusActiveDocument();
    zositChange();
    UpdateStatusBar(1);
}

void TForm1::openMany(const std::function<void()> &opening)
{
    documents_->openMany(opening, isVisible());
}

void TForm1::loadIntoNewDocument(const QString &path)
{
    const int activeBefore = zosit->currentIndex();
    const QPointer<QWidget> pageToActivateBefore = documents_->pageToActivate;
    Nov1Click();
    const int n = NewSlot;
    DocPaths[n] = path;
    // Its tab is the rightmost: a new tab is appended at the right end.
    setTabCaption(zosit, zosit->count() - 1, DocumentTabs::fileNamePart(path));
    // Taken before the read: a change made while it reads counts as a change made since.
    DocRecords[n].stamp = fileStampOf(path);
    // The loaded text is no edit to pass on to the recovery snapshots.
    recovery_->followSaved(n);
    try {
        LoadedDocument loaded = loadDocumentInto(*DocEditors[n], path);
        DocSavedTexts[n] = SavedText::of(loaded.savedBytes);
        setDocumentFormat(n, loaded.format);
        loaded.savedBytes.clear();
        // Now the document holds its file's text: its snapshots may name the file.
        recovery_->followSaved(n);
        // A load leaves tens of megabytes of freed buffers behind: give them back to the system.
        releaseFreedMemory();
    } catch (...) {
        // A name for a file still to be made stays an empty document bound to it, which a save
        // creates. A file that is there but could not be read leaves nothing behind: a document
        // bound to it would overwrite it with whatever the half-made editor holds.
        if (DocRecords[n].stamp.exists) {
            removeDocument(n, activeBefore);
            documents_->pageToActivate = pageToActivateBefore;
        }
        throw;
    }
}

void TForm1::removeDocument(int slot, int activate)
{
    QWidget *page = documents_->removeTab(slot, activate);
    resetSlot(slot);
    delete page;
    focusActiveDocument();
    zositChange();
    UpdateStatusBar(1);
}

void TForm1::resetSlot(int slot)
{
    DocTabs[slot] = nullptr;
    DocEditors[slot] = nullptr;
    resetSlotTables(slot);
    recovery_->release(slot);
}

bool TForm1::isChanged(int slot) const
{
    return differsFromFile(slot);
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
    return writeDocumentTo(slot, path, *documents_,
                           [this](const QString &question) { return ask(question); });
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
    opening_->openDroppedFiles(paths);
}

void TForm1::reopenLastSessionFiles()
{
    opening_->reopenLastSessionFiles();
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
    const QStringList paths = FileOpening::droppedFiles(*event->mimeData());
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
    if (!switchEncoding(n, encoding, [this] { return askReplaceNonWindows1250(); })) {
        showDocumentFormat();
        return;
    }
    UpdateStatusBar(1);
}

void TForm1::setDocumentFormat(int slot, const TextFormat &format)
{
    bindFormat(slot, format);
    showDocumentFormat();
}

void TForm1::setDocumentLineBreaks(LineBreaks breaks)
{
    const int n = activeSlot();
    if (n < 0)
        return;
    switchLineBreaks(n, breaks);
    UpdateStatusBar(1);
}

void TForm1::showDocumentFormat()
{
    const int n = activeSlot();
    if (n < 0) {
        StatusBar1->setPanelText(3, QString());
        return;
    }
    const TextFormat format = DocRecords[n].format;
    StatusBar1->setPanelText(3, formatName(format));
    checkFormatItems(EncodingItems, LineBreakItems, format);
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
        clearStatusPanels(*StatusBar1);
        return;
    }
    if (m == 1) {
        const int s = activeSlot();
        showDocumentPlace(*StatusBar1, DocPaths[s], *DocEditors[s]);
    }
    layOutStatusPanels(*StatusBar1);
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
