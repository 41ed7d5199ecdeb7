// The main window: its components, menus and toolbars, start-up and
// shut-down. The commands live beside it by topic: main_form_patcher.cpp,
// main_form_clipboard.cpp, main_form_transport.cpp, main_form_document.cpp.

#include "app/main_window/main_form.h"

#include "app/main_window/drubb_doc_dialogs.h"
#include "app/main_window/main_form_hooks.h"
#include "app/main_window/status_bar.h"
#include "app/main_window/toolbar_glyphs.h"
#include "app/services/app_settings.h"
#include "app/services/file_association.h"
#include "app/windows/about_form.h"
#include "controls/align_layout.h"
#include "controls/level_meter.h"
#include "controls/number_edit.h"
#include "controls/patcher_panel.h"
#include "controls/patterned_scroll_box.h"
#include "controls/splitter.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/toolbar_button.h"
#include "controls/toolbars/toolbar_positions.h"
#include "engine/model/patch_document.h"
#include "engine/model/vst_plugin.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/application.h"
#include "forms/artwork.h"
#include "forms/engine_message_router.h"
#include "forms/form_support.h"
#include "forms/help.h"
#include "forms/keyboard_focus.h"
#include "soundfile/sound_file_paths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <stdexcept>
#include <string_view>

// Set only by the first main window that is constructed, and cleared only by that same window's
// destructor, so a later window never takes it over.
TMainForm* MainForm = nullptr;

// A function-local static, built on its first call and kept for the whole run; every hook may be
// empty, so each caller checks a hook before calling it.
PLMainFormHooks& MainFormHooks()
{
    static PLMainFormHooks hooks;
    return hooks;
}

namespace {

// A checkable menu item whose handler sees the check mark as it was before
// the click (the handler sets it), as the menus of the design work.
QAction* AddCheckItem(QMenu* menu, const QString& caption, std::function<void()> handler)
{
    // Qt flips a checkable action's check mark before it emits triggered, so the lambda flips it
    // back. For example, a checked item that is clicked becomes unchecked, is checked again, and
    // the handler then finds it checked and decides the new state itself.
    QAction* item = menu->addAction(caption);
    item->setCheckable(true);
    QObject::connect(item, &QAction::triggered, item, [item, handler = std::move(handler)] {
        item->setChecked(!item->isChecked());
        handler();
    });
    return item;
}

// An empty shortcut leaves the item without one, and an empty handler leaves it unconnected, as
// with Loop and Generate Sync. The connection's context is the item, so the connection ends when
// the item is deleted.
QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut, std::function<void()> handler)
{
    QAction* item = menu->addAction(caption);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    if (handler)
        QObject::connect(item, &QAction::triggered, item, std::move(handler));
    return item;
}

// Each button is parented to the toolbar at a fixed 23 by 22 size and shown explicitly. An empty
// click, as given for Record, Go to End and Loop, leaves the button without an action.
TDockToolbarButton* AddButton(TDockToolbar* toolbar, PLToolbarGlyph glyph, const QString& hint, KVNotifyEvent click)
{
    auto* button = new TDockToolbarButton(toolbar);
    button->resize(23, 22);
    button->SetGlyph(PLToolbarGlyphImage(glyph));
    button->setToolTip(hint);
    button->OnClick = std::move(click);
    button->show();
    return button;
}

TDockToolbarSep* AddSeparator(TDockToolbar* toolbar)
{
    auto* sep = new TDockToolbarSep(toolbar);
    sep->show();
    return sep;
}

}  // namespace

// ---- construction ----------------------------------------------------------

TMainForm::TMainForm(PLSettingsStore& store_, TRealTimeEngine& engine_, const QStringList& arguments, QWidget* parent)
    : QWidget(parent), RecentFiles(store_, PLProductSettingsKey(PLClosedFilesKey)), store(store_), engine(engine_)
{
    // A second main window leaves the global pointing at the first.
    if (!MainForm)
        MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(PLProductName));
    setWindowIcon(PLProgramIcon(32));
    // Every widget, menu and popup exists before the steps below. Later steps depend on this: the
    // document dialogs use OpenDialog and SaveDialog, and FormCreate fills PatcherNewItem.
    BuildComponents();

    // The construction steps.
    ParseCommandLine(CommandLineOptions, arguments, &ShowCommandLineError);
    // The first paste lands one PasteStep right of and below the original.
    PasteOffset = QPoint(PasteStep, PasteStep);
    RegisterDocumentFileType();
    SetApplicationHelpFile(GetHelpFilePath());
    LoadSoundfileDirectories();
    // The dialogs are made before the document because the document is created with a pointer to
    // them. They are reset in the destructor only after ShutDown has deleted the document.
    DocumentDialogs = std::make_unique<DrubbDocDialogs>(*this);
    // The throw leaves construction, and main's PLRunShowingExceptions shows the message. The
    // window is then never shown and the event loop does not run.
    if (PLDocument::Instance())
        throw std::logic_error("The main window needs the only document, and another one exists");
    // The document takes ownership of the view data, and ViewData keeps only a raw pointer.
    // ShutDown clears that pointer when it deletes the document.
    auto viewData = std::make_unique<DrubbDocAppData>(*this);
    ViewData = viewData.get();
    document = PLDocument::CreateInstance(DocumentDialogs.get(), std::move(viewData));
    AttachDocumentToEngine();

    // This runs last because it reads the store's placements and builds the contraption menu from
    // the document's makers, which now exist.
    FormCreate();
}

// The two flags let the window be destroyed without going through closeEvent, for example when the
// session ends. ShutDown and FormDestroy then still run once each, with the engine and document
// taken down before the layout is saved.
TMainForm::~TMainForm()
{
    if (!closed)
        ShutDown();
    if (!destroyed)
        FormDestroy();
    // The document that pointed to these dialogs is already gone by now.
    DocumentDialogs.reset();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::BuildComponents()
{
    resize(DesignedWidth, DesignedHeight);
    auto* layout = new KVAlignLayout(this);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(MainMenu);

    // The status bar lies along the bottom edge, below the bottom dock.
    StatusBar = new TStatusBar(this);
    layout->AddWidget(StatusBar, alBottom);
    // Panel 0 is 110 pixels wide and painted by StatusBarDrawPanel through OnDrawPanel; panel 1 is
    // 500 wide.
    StatusBar->AddPanel(110, TStatusBar::psOwnerDraw);
    StatusBar->AddPanel(500);
    StatusBar->OnDrawPanel = [this](TStatusBar*, QPainter& p, int index, const QRect& r) {
        StatusBarDrawPanel(p, index, r);
    };

    TopDock = new TEdgeDock(this, dpTop);
    TopDock->setObjectName(QStringLiteral("TopDock"));
    TopDock->SetBoundLines(DockBoundLines({blTop, blBottom}));
    BottomDock = new TEdgeDock(this, dpBottom);
    BottomDock->setObjectName(QStringLiteral("BottomDock"));
    RightDock = new TEdgeDock(this, dpRight);
    RightDock->setObjectName(QStringLiteral("RightDock"));

    // The patcher pane: the left dock and the patcher panel.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* paneLayout = new KVAlignLayout(Panel2);
    layout->AddWidget(Panel2, alLeft);
    Panel2->resize(180, Panel2->height());
    LeftDock = new TEdgeDock(Panel2, dpLeft);
    LeftDock->setObjectName(QStringLiteral("LeftDock"));
    PatcherPanel = new KVPatcherPanel(Panel2);
    PatcherPanel->setObjectName(QStringLiteral("PatcherPanel"));
    PatcherPanel->SetBorderStyle(bsSingle);
    paneLayout->AddWidget(PatcherPanel, alClient);
    // Keys whose editor closes, or whose box can no longer take them, come
    // to the patcher.
    PLSetKeysRestingPlace(*this, PatcherPanel);

    // The splitter is 3 pixels wide and resizes Panel2 between 30 and 5000 pixels. FormResize
    // replaces the upper bound with the client width less PaneMargin, and ReadWidth in the
    // document sections clamps stored widths to this bound.
    WinSplit1 = new TWinSplit(this);
    WinSplit1->setObjectName(QStringLiteral("WinSplit1"));
    WinSplit1->resize(3, WinSplit1->height());
    WinSplit1->setCursor(Qt::SplitHCursor);
    WinSplit1->SetTargetControl(Panel2);
    WinSplit1->SetMinTargetSize(30);
    WinSplit1->SetMaxTargetSize(5000);

    // ScrollBox is the properties pane. It is handed to the SetPropertiesPane hook at the end of
    // construction and taken back in FormDestroy.
    ScrollBox = new TPatternedScrollBox(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->SetTile(KVPaneTile());
    ScrollBox->horizontalScrollBar()->setSingleStep(10);
    ScrollBox->verticalScrollBar()->setSingleStep(10);
    layout->AddWidget(ScrollBox, alClient);

    // The toolbars are built after TopDock because each one is parented to it at row 0, ordered by
    // position: Standard at 0, Transport at 209, and the meters at 594 and 1223.
    BuildStandardToolbar();
    BuildTransportToolbar();
    BuildMetersToolbar(InputMetersToolbar, "InputMetersToolbar", "Input Meters", 594, "SoundIn", "AuxIn", InputMeters);
    BuildMetersToolbar(OutputMetersToolbar, "OutputMetersToolbar", "Output Meters", 1223, "SoundOut", "AuxOut",
                       OutputMeters);

    // Neither timer is started here; both are stopped in ShutDown. The CPU load refreshes once a
    // second, and the meters and clock every 50 ms, which is twenty times a second.
    CPULoadUpdate.setInterval(1000);
    connect(&CPULoadUpdate, &QTimer::timeout, this, &TMainForm::CPULoadUpdateTimer);
    MeterAndClockUpdate.setInterval(50);
    connect(&MeterAndClockUpdate, &QTimer::timeout, this, &TMainForm::MeterUpdateTimerTimer);

    // Qt's own dialog is used rather than the native one, so that TypedFile can find its
    // "fileNameEdit" line edit. Both dialogs live as long as the window and are reused on every
    // open and save.
    OpenDialog = new QFileDialog(this, QStringLiteral("Open"));
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Only existing files can be accepted, and a typed name with no suffix gets ".plh".
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setDefaultSuffix(QStringLiteral("plh"));
    // Shown as "Ulmatra document (*.plh)" and "All files (*.*)"; the
    // patterns in the last brackets take both cases, and every file.
    OpenDialog->setNameFilters(
        {QStringLiteral("Ulmatra document (*.plh) (*.plh *.PLH)"), QStringLiteral("All files (*.*) (*)")});
    // AnyFile lets a new name be accepted; a name typed without a suffix gets ".plh" added.
    SaveDialog = new QFileDialog(this, QStringLiteral("Save"));
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setDefaultSuffix(QStringLiteral("plh"));
    SaveDialog->setNameFilters(
        {QStringLiteral("Ulmatra document (*.plh) (*.plh *.PLH)"), QStringLiteral("All documents (*.*) (*)")});

    // BuildPopups must follow the meters toolbars, because it gives both of them its MetersPopup.
    BuildMenus();
    BuildPopups();

    PatcherPanel->OnClick = [this](QObject*) { UpdateEditControls(); };
    PatcherPanel->OnDblClick = [this](QObject*) { PatcherPanelDblClick(); };
    PatcherPanel->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        PatcherPanelMouseDown(button, x, y);
    };
    PatcherPanel->OnMoveNode = [this](QObject*, KVPatcherNode* node) { PatcherPanelMoveNode(node); };
    // The create and delete handlers are hooked separately from the others. This lets ShutDown
    // unhook them before the panel deletes everything, so those deletions do not reach the
    // document.
    HookPatcherEvents(true);

    // The help key opens the help's contents.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { ShowHelpFinder(); });

    // There is no router when PLEngineMessageRouter has no instance; then the window gets no
    // engine messages. Of the messages it does get, only sync locked and sync lost refresh the
    // transport controls.
    if (PLEngineMessageRouter* router = PLEngineMessageRouter::Instance()) {
        router->RegisterMainWindow(this, [this](const PLEngineMessage& message) {
            if (message.message == PLSyncLockedMessage || message.message == PLSyncLostMessage)
                UpdateTransportControls();
        });
    }
    if (MainFormHooks().SetPropertiesPane)
        MainFormHooks().SetPropertiesPane(ScrollBox);
}

void TMainForm::HookPatcherEvents(bool on)
{
    if (!on) {
        PatcherPanel->OnCreateConnection = nullptr;
        PatcherPanel->OnDeleteConnection = nullptr;
        PatcherPanel->OnDeleteNode = nullptr;
        return;
    }
    PatcherPanel->OnCreateConnection = [this](QObject*, KVPatcherConnection* c, bool& abort) {
        PatcherPanelCreateConnection(c, abort);
    };
    PatcherPanel->OnDeleteConnection = [this](QObject*, KVPatcherConnection* c, bool& abort) {
        PatcherPanelDeleteConnection(c, abort);
    };
    PatcherPanel->OnDeleteNode = [this](QObject*, KVPatcherNode* node) { PatcherPanelDeleteNode(node); };
}

// The toolbar is built without a parent and filled with buttons first, then placed into TopDock at
// row 0, position 0. Undo and Redo start disabled.
void TMainForm::BuildStandardToolbar()
{
    auto* t = new TDockToolbar();
    StandardToolbar = t;
    t->setObjectName(QStringLiteral("StandardToolbar"));
    t->SetCaption(QStringLiteral("Standard"));
    NewToolButton = AddButton(t, PLToolbarGlyph::New, QStringLiteral("New"), [this](QObject*) { FileNewItemClick(); });
    OpenToolButton =
        AddButton(t, PLToolbarGlyph::Open, QStringLiteral("Open"), [this](QObject*) { FileOpenItemClick(); });
    SaveToolButton =
        AddButton(t, PLToolbarGlyph::Save, QStringLiteral("Save"), [this](QObject*) { FileSaveItemClick(); });
    AddSeparator(t);
    CutToolButton = AddButton(t, PLToolbarGlyph::Cut, QStringLiteral("Cut"), [this](QObject*) { CutItemClick(); });
    CopyToolButton = AddButton(t, PLToolbarGlyph::Copy, QStringLiteral("Copy"), [this](QObject*) { CopyItemClick(); });
    PasteToolButton =
        AddButton(t, PLToolbarGlyph::Paste, QStringLiteral("Paste"), [this](QObject*) { PasteItemClick(); });
    AddSeparator(t);
    UndoToolButton = AddButton(t, PLToolbarGlyph::Undo, QStringLiteral("Undo"), [this](QObject*) { UndoItemClick(); });
    RedoToolButton = AddButton(t, PLToolbarGlyph::Redo, QStringLiteral("Redo"), [this](QObject*) { RedoItemClick(); });
    UndoToolButton->setEnabled(false);
    RedoToolButton->setEnabled(false);
    t->SetDockRow(0);
    t->SetDockPos(0);
    t->SetParent(TopDock);
}

// Play, Loop, Enable Audio and Enable MIDI each get a group index of their own: 1, 2, 4 and 5.
// Record, Go to Start, Go to End and Loop start disabled, and only Go to Start has a click handler
// among them.
void TMainForm::BuildTransportToolbar()
{
    auto* t = new TDockToolbar();
    TransportToolbar = t;
    t->setObjectName(QStringLiteral("TransportToolbar"));
    t->SetCaption(QStringLiteral("Transport"));
    PlayFromStartToolButton = AddButton(t, PLToolbarGlyph::PlayFromStart, QStringLiteral("Play From Start"),
                                        [this](QObject*) { PlayFromStartToolButtonClick(); });
    PlayToolButton =
        AddButton(t, PLToolbarGlyph::Play, QStringLiteral("Play"), [this](QObject*) { PlayToolButtonClick(); });
    PlayToolButton->SetGroupIndex(1);
    PlayToolButton->SetAllowAllUp(true);
    StopToolButton =
        AddButton(t, PLToolbarGlyph::Stop, QStringLiteral("Stop"), [this](QObject*) { StopToolButtonClick(); });
    AddSeparator(t);
    RecordToolButton = AddButton(t, PLToolbarGlyph::Record, QStringLiteral("Record"), {});
    RecordToolButton->setEnabled(false);
    AddSeparator(t);
    GTSToolButton = AddButton(t, PLToolbarGlyph::GoToStart, QStringLiteral("Go to Start"),
                              [this](QObject*) { GTSToolButtonClick(); });
    GTSToolButton->setEnabled(false);
    GTEToolButton = AddButton(t, PLToolbarGlyph::GoToEnd, QStringLiteral("Go to End"), {});
    GTEToolButton->setEnabled(false);
    AddSeparator(t);
    LoopToolButton = AddButton(t, PLToolbarGlyph::Loop, QStringLiteral("Loop"), {});
    LoopToolButton->SetGroupIndex(2);
    LoopToolButton->SetAllowAllUp(true);
    LoopToolButton->setEnabled(false);
    AddSeparator(t);

    // The bar and beat readout starts at "000 · 0" in bold 9 point type, centred in 54 by 15
    // pixels.
    TimecodePanel = new QLabel(QStringLiteral("000 \u00B7 0"), t);
    TimecodePanel->setObjectName(QStringLiteral("TimecodePanel"));
    TimecodePanel->resize(54, 15);
    QFont bold = TimecodePanel->font();
    bold.setPointSize(9);
    bold.setBold(true);
    TimecodePanel->setFont(bold);
    TimecodePanel->setAlignment(Qt::AlignCenter);
    TimecodePanel->setToolTip(QStringLiteral("Bar Number \u00B7 Beat"));
    TimecodePanel->show();
    DockToolbarSep5 = AddSeparator(t);
    Image1 = new QLabel(t);
    Image1->setObjectName(QStringLiteral("Image1"));
    {
        // The glyph's background colour is taken with a full alpha byte so that it matches opaque
        // pixels. MaskOutColor then gives those pixels zero alpha, which makes them transparent.
        QImage tempo = PLToolbarGlyphImage(PLToolbarGlyph::Tempo);
        tempo.setAlphaChannel(tempo.createMaskFromColor(PLGlyphBackground | 0xFF000000u, Qt::MaskOutColor));
        Image1->setPixmap(QPixmap::fromImage(tempo));
    }
    Image1->resize(16, 16);
    Image1->show();
    // The tempo runs from 1 to 240 in steps of 1 and starts at 120. Each change goes to
    // TempoNumberEditChange.
    TempoNumberEdit = new KVNumberEdit(t);
    TempoNumberEdit->setObjectName(QStringLiteral("TempoNumberEdit"));
    TempoNumberEdit->resize(59, 21);
    TempoNumberEdit->setToolTip(QStringLiteral("Tempo"));
    TempoNumberEdit->SetMin(1);
    TempoNumberEdit->SetMax(240);
    TempoNumberEdit->SetValue(120);
    TempoNumberEdit->SetAutoIncrement(false);
    TempoNumberEdit->SetIncrement(1);
    TempoNumberEdit->OnChange = [this](QObject*, double value) { TempoNumberEditChange(value); };
    TempoNumberEdit->show();
    DockToolbarSep6 = AddSeparator(t);
    EnableAudioToolButton = AddButton(t, PLToolbarGlyph::EnableAudio, QStringLiteral("Enable Audio"),
                                      [this](QObject*) { EnableAudioItemClick(); });
    EnableAudioToolButton->SetGroupIndex(4);
    EnableAudioToolButton->SetAllowAllUp(true);
    EnableMIDIToolButton = AddButton(t, PLToolbarGlyph::EnableMidi, QStringLiteral("Enable MIDI Controllers"),
                                     [this](QObject*) { EnableMIDIControllersItemClick(); });
    EnableMIDIToolButton->SetGroupIndex(5);
    EnableMIDIToolButton->SetAllowAllUp(true);
    // The Transport toolbar shares OutputMetersToolbarDockChanged with both meters toolbars.
    t->OnDockChangingHidden = [this](QObject*, TEdgeDock* dock) { TransportToolbarDockChangingHidden(dock); };
    t->OnDockChanged = [this](QObject*) { OutputMetersToolbarDockChanged(); };
    t->SetDockRow(0);
    t->SetDockPos(209);
    t->SetParent(TopDock);
}

// Each of the eight meters is a two-channel horizontal meter with 14 segments. Meter 0 is
// captioned slot0, such as "SoundIn"; meter n is auxPrefix followed by n, so the input toolbar's
// meter 3 is "AuxIn3", named "AuxIn3Meter". Only meter 0 starts visible, until FormCreate loads
// the stored visibility.
void TMainForm::BuildMetersToolbar(TDockToolbar*& toolbar, const char* name, const char* caption, int pos,
                                   const char* slot0, const char* auxPrefix, std::array<KVMeter*, 8>& meters)
{
    auto* t = new TDockToolbar();
    toolbar = t;
    t->setObjectName(QString::fromLatin1(name));
    t->SetCaption(QString::fromLatin1(caption));
    for (int n = 0; n < 8; ++n) {
        const QString meterCaption =
            n == 0 ? QString::fromLatin1(slot0) : QString::fromLatin1(auxPrefix) + QString::number(n);
        auto* meter = new KVMeter(t);
        meter->setObjectName(meterCaption + QStringLiteral("Meter"));
        meter->SetCaption(meterCaption);
        meter->SetOrientation(trHorizontal);
        meter->SetSegmentCount(14);
        meter->SetChannelCount(2);
        meter->resize(77, 22);
        meter->setToolTip(meterCaption + QStringLiteral(" Levels"));
        meter->setVisible(n == 0);
        meters[static_cast<std::size_t>(n)] = meter;
    }
    // The hidden-dock handler is chosen by the address of the array passed in. Only InputMeters
    // gets the input handler; any other array gets the output one.
    if (&meters == &InputMeters)
        t->OnDockChangingHidden = [this](QObject*, TEdgeDock* dock) { InputMetersToolbarDockChangingHidden(dock); };
    else
        t->OnDockChangingHidden = [this](QObject*, TEdgeDock* dock) { OutputMetersToolbarDockChangingHidden(dock); };
    t->OnDockChanged = [this](QObject*) { OutputMetersToolbarDockChanged(); };
    t->SetDockRow(0);
    t->SetDockPos(pos);
    t->SetParent(TopDock);
}

void TMainForm::BuildMenus()
{
    // FileMenuClick runs each time the File menu is about to open.
    FileMenu = MainMenu->addMenu(QStringLiteral("&File"));
    connect(FileMenu, &QMenu::aboutToShow, this, &TMainForm::FileMenuClick);
    FileNewItem =
        AddItem(FileMenu, QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { FileNewItemClick(); });
    FileOpenItem = AddItem(FileMenu, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O),
                           [this] { FileOpenItemClick(); });
    // The Reopen submenu is left empty here.
    FileReopenItem = FileMenu->addMenu(QStringLiteral("&Reopen"));
    FileRevertItem = AddItem(FileMenu, QStringLiteral("Revert"), {}, [this] { FileRevertItemClick(); });
    FileMenu->addSeparator();
    FileSaveItem =
        AddItem(FileMenu, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { FileSaveItemClick(); });
    FileSaveAsItem = AddItem(FileMenu, QStringLiteral("Save &As..."), {}, [this] { FileSaveAsItemClick(); });
    FileMenu->addSeparator();
    ExportAsWaveItem = AddItem(FileMenu, QStringLiteral("&Export as Wave File..."), QKeySequence(Qt::CTRL | Qt::Key_E),
                               [this] { ExportAsWaveItemClick(); });
    FileMenu->addSeparator();
    FileExitItem = AddItem(FileMenu, QStringLiteral("E&xit"), {}, [this] { FileExitItemClick(); });

    EditMenu = MainMenu->addMenu(QStringLiteral("&Edit"));
    UndoItem =
        AddItem(EditMenu, QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoItemClick(); });
    RedoItem =
        AddItem(EditMenu, QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { RedoItemClick(); });
    RedoItem->setEnabled(false);
    EditMenu->addSeparator();
    CutItem = AddItem(EditMenu, QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutItemClick(); });
    CopyItem =
        AddItem(EditMenu, QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyItemClick(); });
    PasteItem =
        AddItem(EditMenu, QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteItemClick(); });
    ClearItem = AddItem(EditMenu, QStringLiteral("Cle&ar"), QKeySequence(Qt::Key_Delete), [this] { ClearItemClick(); });
    SelectAllItem = AddItem(EditMenu, QStringLiteral("Select A&ll"), QKeySequence(Qt::CTRL | Qt::Key_A),
                            [this] { SelectAllItemClick(); });
    EditMenu->addSeparator();
    // ControlsResync refreshes the transport, edit and file controls in its destructor. This
    // happens when the dialog returns, and also when it throws. Without the hook the item does
    // nothing and stays disabled.
    SettingsItem = AddItem(EditMenu, QStringLiteral("&Settings..."), QKeySequence(Qt::Key_F4), [this] {
        if (!MainFormHooks().ShowAudioSettings)
            return;
        // The dialog may have restarted or stopped audio.
        const ControlsResync resync{this};
        MainFormHooks().ShowAudioSettings();
    });
    SettingsItem->setEnabled(static_cast<bool>(MainFormHooks().ShowAudioSettings));

    ViewMenu = MainMenu->addMenu(QStringLiteral("&View"));
    connect(ViewMenu, &QMenu::aboutToShow, this, &TMainForm::ViewMenuClick);
    ToolbarsItem = ViewMenu->addMenu(QStringLiteral("&Toolbars"));
    connect(ToolbarsItem, &QMenu::aboutToShow, this, &TMainForm::ToolbarsItemClick);
    // These check items go through AddCheckItem, so each handler sees the mark as it was before
    // the click. All three start checked, matching the panes and status bar, which are shown.
    StatusBarItem = AddCheckItem(ViewMenu, QStringLiteral("&Status Bar"), [this] { StatusBarItemClick(); });
    ViewMenu->addSeparator();
    PatcherPaneItem = AddCheckItem(ViewMenu, QStringLiteral("&Patcher Pane"), [this] { PatcherPaneItemClick(); });
    PropertiesPaneItem =
        AddCheckItem(ViewMenu, QStringLiteral("P&roperties Pane"), [this] { PropertiesPaneItemClick(); });
    PatcherPaneItem->setChecked(true);
    PropertiesPaneItem->setChecked(true);
    StatusBarItem->setChecked(true);
    ViewMenu->addSeparator();
    VolumeControlItem =
        AddItem(ViewMenu, QStringLiteral("&Volume Control..."), {}, [this] { VolumeControlItemClick(); });

    ControlMenu = MainMenu->addMenu(QStringLiteral("&Control"));
    connect(ControlMenu, &QMenu::aboutToShow, this, &TMainForm::ControlMenuClick);
    EnableAudioItem = AddCheckItem(ControlMenu, QStringLiteral("Enable &Audio"), [this] { EnableAudioItemClick(); });
    EnableMIDIControllersItem = AddCheckItem(ControlMenu, QStringLiteral("Enable &MIDI Controllers"),
                                             [this] { EnableMIDIControllersItemClick(); });
    ControlMenu->addSeparator();
    ConfigureModulationItem = AddItem(ControlMenu, QStringLiteral("Parameter Mo&dulation..."), QKeySequence(Qt::Key_F3),
                                      [this] { ConfigureModulationItemClick(); });
    ConfigureModulationItem->setEnabled(static_cast<bool>(MainFormHooks().ConfigureModulation));
    ControlMenu->addSeparator();
    // The Play menu item starts playback from the start, not from the current position as the Play
    // button does.
    PlayItem = AddCheckItem(ControlMenu, QStringLiteral("&Play"), [this] { PlayFromStartToolButtonClick(); });
    StopItem = AddItem(ControlMenu, QStringLiteral("&Stop"), {}, [this] { StopToolButtonClick(); });
    LoopItem = AddItem(ControlMenu, QStringLiteral("&Loop"), {}, {});
    LoopItem->setEnabled(false);
    ControlMenu->addSeparator();
    GenerateSyncItem = AddItem(ControlMenu, QStringLiteral("&Generate Sync"), {}, {});
    GenerateSyncItem->setEnabled(false);
    ChaseSyncItem = AddCheckItem(ControlMenu, QStringLiteral("&Chase Sync"), [this] { ChaseSyncItemClick(); });

    HelpMenu = MainMenu->addMenu(QStringLiteral("&Help"));
    HelpTopicsItem = AddItem(HelpMenu, QStringLiteral("&Help Topics"), {}, [this] { ShowHelpFinder(); });
    HelpMenu->addSeparator();
    // An existing AboutForm is reused; otherwise a temporary one is shown modally and destroyed
    // when it closes.
    AboutItem = AddItem(HelpMenu, QStringLiteral("&About Ulmatra"), {}, [this] {
        if (AboutForm) {
            AboutForm->exec();
            return;
        }
        TAboutForm about(this);
        about.exec();
    });
}

void TMainForm::BuildPopups()
{
    // There are two patcher popups: one for a click on an object, where Edit is the default
    // action, and one for empty space. The New submenu of the second is filled by
    // BuildContraptionMenu during FormCreate.
    PatcherObjectPopup = new QMenu(this);
    PatcherObjectPopup->setObjectName(QStringLiteral("PatcherObjectPopup"));
    PatcherEditItem = AddItem(PatcherObjectPopup, QStringLiteral("Edit"), {}, [this] { PatcherEditItemClick(); });
    PatcherObjectPopup->setDefaultAction(PatcherEditItem);
    PatcherHelpItem = AddItem(PatcherObjectPopup, QStringLiteral("Help"), {}, [this] { PatcherHelpItemClick(); });
    PatcherObjectPopup->addSeparator();
    PatcherCutItem = AddItem(PatcherObjectPopup, QStringLiteral("Cut"), {}, [this] { CutItemClick(); });
    PatcherCopyItem = AddItem(PatcherObjectPopup, QStringLiteral("Copy"), {}, [this] { CopyItemClick(); });
    PatcherObjectPopup->addSeparator();
    PatcherDeleteItem = AddItem(PatcherObjectPopup, QStringLiteral("Delete"), {}, [this] { PatcherDeleteItemClick(); });

    PatcherNoObjectPopup = new QMenu(this);
    PatcherNoObjectPopup->setObjectName(QStringLiteral("PatcherNoObjectPopup"));
    PatcherPasteItem = AddItem(PatcherNoObjectPopup, QStringLiteral("Paste"), {}, [this] { PatcherPasteItemClick(); });
    PatcherNoObjectPopup->addSeparator();
    PatcherNewItem = PatcherNoObjectPopup->addMenu(QStringLiteral("New"));
    PatcherNewItem->setObjectName(QStringLiteral("PatcherNewItem"));

    // Both meters toolbars share this one popup.
    MetersPopup = new QMenu(this);
    MetersPopup->setObjectName(QStringLiteral("MetersPopup"));
    AddItem(MetersPopup, QStringLiteral("Configure Level Meters..."), {}, [this] { ConfigureLevelMetersItemClick(); });
    InputMetersToolbar->SetPopupMenu(MetersPopup);
    OutputMetersToolbar->SetPopupMenu(MetersPopup);
}

void TMainForm::FormCreate()
{
    // The placement and the meter visibility are loaded before the toolbar positions are restored.
    // RestoreToolbarPositions records the window size at that moment, and QueueFormShow compares
    // against it.
    LoadMainWindowPlacement(store, *this, StatusBar);
    normalPlacement = new PLNormalPlacement(*this);
    LoadMeterVisibility(store, MeterRow(InputMeters), MeterRow(OutputMeters));
    RestoreToolbarPositions();
    // The Edit commands follow every focus change anywhere in the application.
    connect(qApp, &QApplication::focusChanged, this, &TMainForm::UpdateEditControls);
    // A shortcut is looked up after its key was offered to the focus as a
    // ShortcutOverride: the File commands are brought up to date there.
    qApp->installEventFilter(this);
    BuildToolbarsMenu();
    BuildContraptionMenu();
    UpdateCaption();
    UpdateTransportControls();
    UpdateEditControls();
    UpdateFileCommands();
}

// Unlike AddCheckItem, setCheckable is called after connecting here. Qt's own toggle of the mark
// therefore stands before each of these handlers runs.
void TMainForm::BuildToolbarsMenu()
{
    StandardItem = AddItem(ToolbarsItem, QStringLiteral("Standard"), {}, [this] { StandardItemClick(); });
    TransportItem = AddItem(ToolbarsItem, QStringLiteral("Transport"), {}, [this] { TransportItemClick(); });
    InputMetersItem = AddItem(ToolbarsItem, QStringLiteral("Input Meters"), {}, [this] { InputMetersItemClick(); });
    OutputMetersItem = AddItem(ToolbarsItem, QStringLiteral("Output Meters"), {}, [this] { OutputMetersItemClick(); });
    for (QAction* item : {StandardItem, TransportItem, InputMetersItem, OutputMetersItem})
        item->setCheckable(true);
    ToolbarsItem->addSeparator();
    ConfigureLevelMetersItem = AddItem(ToolbarsItem, QStringLiteral("Configure Level Meters..."), {},
                                       [this] { ConfigureLevelMetersItemClick(); });
}

// For example, a maker in "Filters" goes into the third fixed submenu. A maker in "Delays" gets a
// new submenu after the six, which later "Delays" makers reuse. A maker with a null or empty
// category goes directly under New. The six fixed submenus are made even when they stay empty.
void TMainForm::BuildContraptionMenu()
{
    // The categories of the built-in types, in this order; a category of
    // its own gets a submenu after them.
    std::vector<QMenu*> submenus;
    for (const char* category : {"Input / Output", "Signal Generators", "Effects", "Filters", "Mixers", "Busses"})
        submenus.push_back(PatcherNewItem->addMenu(QString::fromLatin1(category)));
    const int count = document->GetMakerCount();
    for (int index = 0; index < count; ++index) {
        const char* typeName = nullptr;
        const char* category = nullptr;
        // A maker whose information cannot be read is left out. Its index is skipped, so the
        // indexes of the others stay as they are.
        if (!document->GetMakerInfo(index, typeName, category))
            continue;
        // Plug-in types (registered by an earlier window of this run) are
        // listed under the plug-in menu alone.
        if (category && std::string_view(category) == VSTContraptionMaker::Category)
            continue;
        QMenu* parent = PatcherNewItem;
        if (category && *category) {
            const QString caption = QString::fromUtf8(category);
            parent = nullptr;
            for (QMenu* m : submenus) {
                if (m->title() == caption) {
                    parent = m;
                    break;
                }
            }
            if (!parent) {
                parent = PatcherNewItem->addMenu(caption);
                submenus.push_back(parent);
            }
        }
        // The action carries the maker's index, which NewContraptionItemClick reads back from the
        // item.
        QAction* item = parent->addAction(QString::fromUtf8(typeName));
        item->setData(index);
        connect(item, &QAction::triggered, this, [this, item] { NewContraptionItemClick(item); });
        contraptionItems.push_back(item);
    }
    // The plug-in types, each library of the plug-in folder registered as a
    // type by the scan (once per run), under "VST Plugins" when there are
    // any.
    auto* plugins = new QMenu(QStringLiteral("VST Plugins"), PatcherNewItem);
    if (BuildVstPluginMenu(plugins))
        PatcherNewItem->addMenu(plugins);
    else
        delete plugins;
}

// Both statics are set once per process: the first call scans, and every later main window reuses
// the same items and the same result.
bool TMainForm::BuildVstPluginMenu(QMenu* menu)
{
    static std::vector<VSTPluginMenuItem> items;
    static const bool found = ScanVstPlugins(items);
    AddVstPluginItems(menu, items);
    return found;
}

// An entry with a negative makerIndex is a folder. Its items become a submenu, built by calling
// this function recursively.
void TMainForm::AddVstPluginItems(QMenu* menu, const std::vector<VSTPluginMenuItem>& items)
{
    for (const VSTPluginMenuItem& entry : items) {
        QString caption = QString::fromStdString(entry.caption);
        // Doubling the ampersand makes a file name such as "A&B" show literally, instead of
        // turning B into a mnemonic.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // no mnemonics in file names
        if (entry.makerIndex < 0) {
            AddVstPluginItems(menu->addMenu(caption), entry.items);
            continue;
        }
        QAction* item = menu->addAction(caption);
        item->setData(entry.makerIndex);
        connect(item, &QAction::triggered, this, [this, item] { NewContraptionItemClick(item); });
        contraptionItems.push_back(item);
    }
}

// Copies the eight meter pointers into a row of plain widget pointers for the stored-visibility
// load and save.
std::array<QWidget*, 8> TMainForm::MeterRow(const std::array<KVMeter*, 8>& meters)
{
    PLMeterRow row{};
    std::copy(meters.begin(), meters.end(), row.begin());
    return row;
}

// A scope guard: leaving the scope in any way brings the three groups of controls up to date.
TMainForm::ControlsResync::~ControlsResync()
{
    form->UpdateTransportControls();
    form->UpdateEditControls();
    form->UpdateFileCommands();
}

// ---- start-up --------------------------------------------------------------

void TMainForm::AttachDocumentToEngine()
{
    // The engine plays this document and its input/output pool from now on.
    engine.AttachDocument(document.get());
}

// Without a document there is nothing to detach, so a second call does nothing.
void TMainForm::DetachDocumentFromEngine()
{
    // Audio is off here; the engine lets the document go before it is deleted.
    if (document)
        engine.DetachDocument(document.get());
}

void TMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show sets up the delayed open; a window shown again later skips it.
    if (shown)
        return;
    shown = true;
    // The command line's document opens once the window is on the screen:
    // exposed, so it has its real size (a maximized start grows after it is
    // shown, and the document's pane width is held to the window's width)
    // and has been painted before the document and the switches take their
    // time; and a message about the document shows over it. A window that
    // is never exposed (on another desktop) opens it a little later anyway.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    // The expose filter and this timer both lead to QueueFormShow, and only the first of them to
    // arrive acts.
    QTimer::singleShot(UnexposedStartDelay, this, &TMainForm::QueueFormShow);
}

// The window size at loading is kept for QueueFormShow to compare against.
void TMainForm::RestoreToolbarPositions()
{
    LoadToolbarPositionsFromRegistry(this, store, PLProductSettingsKey(PLToolbarsKey));
    toolbarsLoadedAt = size();
}

void TMainForm::QueueFormShow()
{
    // Guards against the second of the expose and the timer, so that FormShow is queued once.
    if (formShowQueued)
        return;
    formShowQueued = true;
    if (QWindow* window = windowHandle())
        window->removeEventFilter(this);
    // The docks arranged the stored positions in the window's size before
    // it was shown, sliding a row that did not fit back into the dock and
    // holding positions to its length. A window that the window manager
    // gave another size (a maximized one) has them again in that size, so
    // the toolbars come back where they were left. Nobody has moved one
    // before the window is on the screen.
    if (size() != toolbarsLoadedAt)
        RestoreToolbarPositions();
    // Queued rather than called directly, so that the event that triggered it, usually the expose,
    // is handled and painted first.
    QMetaObject::invokeMethod(this, &TMainForm::FormShow, Qt::QueuedConnection);
}

// Runs only with a document and a command-line path. The file's folder becomes the dialogs'
// folder, and the view and controls are rebuilt. Audio is then started before playback from the
// start, in that order, when the options ask for them.
void TMainForm::FormShow()
{
    if (!document || !CommandLineOptions.DocumentPath)
        return;
    const std::string path = *CommandLineOptions.DocumentPath;
    document->OpenFile(path.c_str());
    SetDocumentDialogDirectory(path.c_str());
    RebuildPatcherView();
    UpdateCaption();
    UpdateTransportControls();
    UpdateEditControls();
    UpdateFileCommands();
    if (CommandLineOptions.StartDacs)
        EnableAudioItemClick();
    if (CommandLineOptions.StartClock)
        PlayFromStartToolButtonClick();
}

// For example, a null or empty title gives "Untitled - " followed by the product name.
void TMainForm::UpdateCaption()
{
    const char* title = document ? document->GetTitle() : nullptr;
    const QString name = title && *title ? QString::fromUtf8(title) : QStringLiteral("Untitled");
    setWindowTitle(name + QStringLiteral(" - ") + QString::fromLatin1(PLProductName));
}

void TMainForm::FileExitItemClick() { close(); }

void TMainForm::ShowHelpFinder() { ::ShowHelpFinder(); }

// A floating tool window, such as a toolbar dragged out of its dock, counts as part of this window
// only when this form owns it.
bool TMainForm::IsOwnWindow(const QWidget* window) const
{
    if (window == this)
        return true;
    const auto* toolWindow = qobject_cast<const TCustomToolWindow*>(window);
    return toolWindow && toolWindow->Floating() && toolWindow->OwningForm() == this;
}

// Only these six commands are checked, and only while enabled. For example, Ctrl+E counts while
// Export is enabled; when Export is disabled, a text box keeps the key.
bool TMainForm::IsWindowCommandKey(const QKeyEvent* e) const
{
    const QKeySequence key(e->keyCombination());
    for (const QAction* item :
         {FileNewItem, FileOpenItem, FileSaveItem, ExportAsWaveItem, SettingsItem, ConfigureModulationItem}) {
        if (item->isEnabled() && item->shortcuts().contains(key))
            return true;
    }
    return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // Watched objects that are not widgets, such as the window handle, fall through to the expose
    // check.
    if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        const auto* w = static_cast<QWidget*>(watched);
        if (IsOwnWindow(w->window())) {
            // Once per key: it is offered to the focus first, then to its
            // parents.
            const QWidget* focus = QApplication::focusWidget();
            // When no widget has the focus, the form itself receives the override, so the commands
            // are still refreshed once.
            if (w == focus || (!focus && w == this)) {
                UpdateFileCommands();
                UpdateEditControls();
            }
            // The window's commands come before what a box would make of
            // their keys (Ctrl+E is the end of the line in a text box): the
            // key is not offered to the box, and its shortcut runs. The Edit
            // commands' keys stay the box's, which does with them what the
            // commands would do with it.
            if (IsWindowCommandKey(static_cast<QKeyEvent*>(e)))
                return true;
        }
    }
    // The window's first exposure is painted when the event is handled;
    // FormShow follows it.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        QueueFormShow();
    // Every other event goes on unchanged.
    return QWidget::eventFilter(watched, e);
}

// ---- shut-down -------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* e)
{
    // After a shut-down, further close events are accepted without asking again.
    if (closed || FormClose())
        e->accept();
    else
        e->ignore();
}

bool TMainForm::FormClose()
{
    if (closed)
        return true;
    // CanClose returns false when closing is refused, for example when the save question is
    // cancelled. The window then stays open and nothing is shut down.
    if (document && !document->CanClose())
        return false;
    ShutDown();
    return true;
}

void TMainForm::ShutDown()
{
    // Set first, so that the destructor and any later close event do not shut down a second time.
    closed = true;
    if (document) {
        // The document's file goes into the recent files before the document is deleted below.
        if (const char* file = document->GetFileName())
            RecentFiles.Add(file);
    }
    {
        const PLWaitCursor wait;
        // Each step runs even when one before it fails; what fails is shown.
        PLRunShowingExceptions([this] { engine.DisableMidiControllers(); });
        PLRunShowingExceptions([this] { engine.DisableChaseSync(); });
        PLRunShowingExceptions([this] { engine.StopAudio(); });
    }
    // The timers stop after the engine has stopped, so no further meter or clock update reaches
    // it.
    CPULoadUpdate.stop();
    MeterAndClockUpdate.stop();
    SaveSoundfileDirectories();
    // The panel lets go of the contraptions before they go.
    HookPatcherEvents(false);
    PatcherPanel->DeleteAll();
    // The engine lets go of the document before reset deletes it.
    DetachDocumentFromEngine();
    document.reset();
    // The document owned the view data, so the raw pointer would dangle otherwise.
    ViewData = nullptr;
}

void TMainForm::FormDestroy()
{
    destroyed = true;
    // The focus connection and the application filter are removed first, so no event reaches the
    // window while it is being taken down.
    disconnect(qApp, &QApplication::focusChanged, this, &TMainForm::UpdateEditControls);
    qApp->removeEventFilter(this);
    // The placement kept by normalPlacement is preferred; without it, the current position and
    // size are saved.
    SaveMainWindowPlacement(store, *this, normalPlacement ? normalPlacement->Placement() : QRect(pos(), size()),
                            StatusBar);
    // A failure to save the toolbar positions is shown, and the meter visibility is still saved
    // after it.
    PLRunShowingExceptions(
        [this] { SaveToolbarPositionsToRegistry(this, store, PLProductSettingsKey(PLToolbarsKey)); });
    SaveMeterVisibility(store, MeterRow(InputMeters), MeterRow(OutputMeters));
    // The pane given to the hook at construction goes with this window, so the hook is cleared.
    if (MainFormHooks().SetPropertiesPane)
        MainFormHooks().SetPropertiesPane(nullptr);
}

// ---- layout ----------------------------------------------------------------

void TMainForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The width before the resize lets FormResize scale the patcher pane.
    FormResize(e->oldSize().width());
}

void TMainForm::FormResize(int oldClientWidth)
{
    // The children are placed for the new size already; the panes' total
    // width before it follows from the old size.
    const int clientWidth = width();
    // Nothing is scaled unless there is an old width and both panes are shown; the first resize
    // event has no valid old width. For example, with the right dock hidden, an old width of 1000
    // and a 400 wide pane, sum is 1000. Shrinking the window to 800 gives the pane 400/1000 of
    // 800, which is 320, unless that comes within PaneMargin of the new width.
    if (oldClientWidth > 0 && !Panel2->isHidden() && !ScrollBox->isHidden()) {
        const int right = RightDock->isHidden() ? 0 : RightDock->width();
        const int sum = std::max(Panel2->width() + WinSplit1->width(), oldClientWidth - right);
        if (clientWidth < sum) {
            const float ratio = static_cast<float>(Panel2->width()) / static_cast<float>(sum);
            int w = static_cast<int>(static_cast<float>(clientWidth) * ratio);
            if (w >= clientWidth - PaneMargin)
                w = clientWidth - PaneMargin;
            SetPatcherPaneWidth(w);
        }
    }
    // The splitter's limit is always updated, never below zero, so a dragged or read width leaves
    // at least PaneMargin for the properties pane.
    WinSplit1->SetMaxTargetSize(static_cast<std::uint32_t>(std::max(0, clientWidth - PaneMargin)));
}

void TMainForm::SetPatcherPaneWidth(int width_)
{
    // Negative widths become zero. Realign then places the pane's own children, the left dock and
    // the patcher panel, at once.
    Panel2->resize(std::max(0, width_), Panel2->height());
    if (KVAlignLayout* layout = KVAlignLayout::Of(Panel2))
        layout->Realign();
}
