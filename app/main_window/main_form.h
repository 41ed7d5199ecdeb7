// The program's main window: the patcher pane with its panel, the
// properties pane that holds the contraption editors, the docked toolbars
// (standard commands, transport, level meters), the status bar, the menus,
// and every command that edits, plays, opens and saves the patch.
//
// The window owns the single document from its construction until it
// closes. Everything runs on the GUI thread; what the audio thread changes
// reaches the window through the engine's snapshots and messages.
#pragma once

#include "app/services/command_line.h"
#include "app/services/reload_manager.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class DrubbDocAppData;
class DrubbDocDialogs;
class KVMeter;
class KVNumberEdit;
class KVPatcherConnection;
class KVPatcherNode;
class KVPatcherPanel;
class PLContraption;
class PLDocument;
class PLNormalPlacement;
struct PLPastedFragment;
class PLSettingsStore;
class QAction;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class TDockToolbar;
class TDockToolbarButton;
class TDockToolbarSep;
struct VSTPluginMenuItem;
class TEdgeDock;
class TPatternedScrollBox;
class TRealTimeEngine;
class TStatusBar;
class TWinSplit;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 706;         // client width, pixels
    static constexpr int DesignedHeight = 396;        // client height, pixels
    static constexpr int PasteStep = 25;              // pixels between two pasted copies
    static constexpr int PaneMargin = 30;             // the patcher pane stays this far from the right edge
    static constexpr int UnexposedStartDelay = 2000;  // ms: FormShow of a window that is not exposed

    // Builds the window and runs the construction steps: the command line
    // (arguments as QCoreApplication::arguments gives them; a bad one shows
    // its error box here), the recent files, the document file type, the
    // help file, the sound-file folders and the single document; then
    // FormCreate: placement, meters and toolbars from the store, the menus.
    // The engine and the store must outlive the window. Becomes MainForm.
    TMainForm(PLSettingsStore& store, TRealTimeEngine& engine, const QStringList& arguments, QWidget* parent = nullptr);
    // Runs the shut-down steps that a close has not run (audio off, the
    // document deleted), then FormDestroy, then writes the recent files.
    ~TMainForm() override;

    // ---- start-up and shut-down ------------------------------------------

    // Applies the command line when it names a document: opens it, then
    // the start-up switches. Runs once, after the window was first shown
    // and exposed (painted in its real size).
    void FormShow();
    // The save question; when the user lets the window close: the document
    // into the recent files, MIDI, sync and audio off, the sound-file
    // folders saved, the document deleted. False (nothing changed) when
    // the close is refused.
    bool FormClose();
    // Saves placement, toolbar positions and meter masks.
    void FormDestroy();
    // Keeps the patcher pane's share of a window narrowed from
    // oldClientWidth, and its distance from the right edge.
    void FormResize(int oldClientWidth);
    // "<title> - Ulmatra", or "Untitled - Ulmatra".
    void UpdateCaption();
    void FileExitItemClick();
    // The help's contents page.
    virtual void ShowHelpFinder();

    // The single document; null once the window has closed.
    PLDocument* Document() const { return document.get(); }
    TRealTimeEngine& Engine() const { return engine; }
    PLSettingsStore& Store() const { return store; }

    // ---- patcher editing -------------------------------------------------

    void NewContraptionItemClick(QAction* item);
    void PatcherPanelMouseDown(Qt::MouseButton button, int x, int y);
    void PatcherPanelDblClick();
    void PatcherPanelCreateConnection(KVPatcherConnection* connection, bool& abort);
    void PatcherPanelDeleteConnection(KVPatcherConnection* connection, bool& abort);
    void PatcherPanelDeleteNode(KVPatcherNode* node);
    void PatcherPanelMoveNode(KVPatcherNode* node);
    void PatcherEditItemClick();
    void PatcherHelpItemClick();
    void PatcherDeleteItemClick();
    void UndoItemClick();
    void RedoItemClick();
    void CutItemClick();
    void CopyItemClick();
    void PasteItemClick();
    void ClearItemClick();
    void SelectAllItemClick();
    void UpdateEditControls();
    // The panel made anew from the document, without touching the document.
    void RebuildPatcherView();
    // The contraption a node shows.
    static PLContraption* ContraptionOf(const KVPatcherNode* node);

    // ---- patch clipboard -------------------------------------------------

    // The selection as patch text on the clipboard; nothing without a
    // selected node. False, said and nothing copied, when the text holds a
    // text that a document cannot keep (as a save refuses it), such as a
    // sound file's full path longer than that.
    bool CopySelectionToClipboard();
    // The clipboard holds text beginning "contraptions:" and longer than it.
    bool ClipboardHasPatch() const;
    // The patch text of the selected nodes and the wires among them, node
    // positions relative to the selection's corner, which becomes
    // PasteOffset; empty without a selected node. With refused, a text
    // whose record holds a text the reader would refuse is not made: the
    // answer is empty, PasteOffset stays, and *refused says why
    // (PLTooLongTextReason); *refused is empty otherwise.
    std::string SelectionPatchText(std::string* refused = nullptr);
    // Adds the fragment to the document (read as a document is) and the
    // panel at PasteOffset and selects it; unknown types and what could
    // not be read are reported, wires to contraptions outside the fragment
    // and to ports that do not exist are dropped.
    void PastePatchText(const std::string& text);
    void PatcherPasteItemClick();

    // ---- transport, meters, timers, view ---------------------------------

    void UpdateTransportControls();
    void ControlMenuClick();
    void EnableAudioItemClick();
    void EnableMIDIControllersItemClick();
    void ChaseSyncItemClick();
    void ConfigureModulationItemClick();
    void PlayFromStartToolButtonClick();
    void PlayToolButtonClick();
    void StopToolButtonClick();
    void GTSToolButtonClick();
    void TempoNumberEditChange(double value);
    void CPULoadUpdateTimer();
    void MeterUpdateTimerTimer();
    // "<bar> · <beat>" of a song position in ticks (24 per beat, 4 beats
    // per bar; bars from 0, beats from 1).
    static QString ClockText(int ticks);
    // "CPU Load: " and the load in percent with two decimals.
    static QString CpuLoadText(double load);
    // Panel 0 while audio is on but the stream is closed (no output).
    static constexpr const char* StreamClosedText = "Stream closed";
    void ViewMenuClick();
    void ToolbarsItemClick();
    void StandardItemClick();
    void TransportItemClick();
    void InputMetersItemClick();
    void OutputMetersItemClick();
    void StatusBarItemClick();
    void PatcherPaneItemClick();
    void PropertiesPaneItemClick();
    void VolumeControlItemClick();
    void ConfigureLevelMetersItemClick();
    void InputMetersToolbarDockChangingHidden(TEdgeDock* newDock);
    void OutputMetersToolbarDockChangingHidden(TEdgeDock* newDock);
    void TransportToolbarDockChangingHidden(TEdgeDock* newDock);
    void OutputMetersToolbarDockChanged();
    // The desktop mixer that "&Volume Control..." starts; empty when none
    // is installed.
    static QString VolumeControlProgram();

    // ---- document commands ------------------------------------------------

    void FileMenuClick();
    // Save, Revert and Export enabled as the document and the patch are
    // now. Runs after every command and patcher edit of the window (read,
    // new, saved, a contraption made or deleted, a wire, a move, the
    // tempo), as the File menu opens and, with UpdateEditControls, before a
    // key can reach a shortcut of the window, so Ctrl+S, Ctrl+E and the
    // Edit keys act on the state at the time they are pressed, also after
    // an editor's edit.
    void UpdateFileCommands();
    void FileNewItemClick();
    void FileOpenItemClick();
    void ReopenItemClick(const std::string& path);
    void FileRevertItemClick();
    void FileSaveItemClick();
    void FileSaveAsItemClick();
    void ExportAsWaveItemClick();

    // ---- components --------------------------------------------------------

    QMenuBar* MainMenu = nullptr;
    TEdgeDock* TopDock = nullptr;
    TEdgeDock* BottomDock = nullptr;
    TEdgeDock* LeftDock = nullptr;  // on the patcher pane's left edge (the window's, the pane hidden)
    TEdgeDock* RightDock = nullptr;
    QWidget* Panel2 = nullptr;  // the patcher pane
    KVPatcherPanel* PatcherPanel = nullptr;
    TWinSplit* WinSplit1 = nullptr;
    TPatternedScrollBox* ScrollBox = nullptr;  // the properties pane
    TStatusBar* StatusBar = nullptr;           // panel 0: the CPU load; panel 1: where the audio plays

    TDockToolbar* StandardToolbar = nullptr;
    TDockToolbarButton* NewToolButton = nullptr;
    TDockToolbarButton* OpenToolButton = nullptr;
    TDockToolbarButton* SaveToolButton = nullptr;
    TDockToolbarButton* CutToolButton = nullptr;
    TDockToolbarButton* CopyToolButton = nullptr;
    TDockToolbarButton* PasteToolButton = nullptr;
    TDockToolbarButton* UndoToolButton = nullptr;
    TDockToolbarButton* RedoToolButton = nullptr;

    TDockToolbar* TransportToolbar = nullptr;
    TDockToolbarButton* PlayFromStartToolButton = nullptr;
    TDockToolbarButton* PlayToolButton = nullptr;
    TDockToolbarButton* StopToolButton = nullptr;
    TDockToolbarButton* RecordToolButton = nullptr;
    TDockToolbarButton* GTSToolButton = nullptr;  // "Go to Start"
    TDockToolbarButton* GTEToolButton = nullptr;  // "Go to End"
    TDockToolbarButton* LoopToolButton = nullptr;
    QLabel* TimecodePanel = nullptr;  // bar · beat
    TDockToolbarSep* DockToolbarSep5 = nullptr;
    QLabel* Image1 = nullptr;  // the tempo icon
    KVNumberEdit* TempoNumberEdit = nullptr;
    TDockToolbarSep* DockToolbarSep6 = nullptr;
    TDockToolbarButton* EnableAudioToolButton = nullptr;
    TDockToolbarButton* EnableMIDIToolButton = nullptr;

    TDockToolbar* InputMetersToolbar = nullptr;
    TDockToolbar* OutputMetersToolbar = nullptr;
    std::array<KVMeter*, 8> InputMeters{};   // SoundInMeter, AuxIn1Meter..AuxIn7Meter
    std::array<KVMeter*, 8> OutputMeters{};  // SoundOutMeter, AuxOut1Meter..AuxOut7Meter

    QTimer CPULoadUpdate;        // 1000 ms, while audio is on
    QTimer MeterAndClockUpdate;  // 50 ms, while audio or MIDI controllers are on
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveDialog = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* FileNewItem = nullptr;
    QAction* FileOpenItem = nullptr;
    QMenu* FileReopenItem = nullptr;
    QAction* FileRevertItem = nullptr;
    QAction* FileSaveItem = nullptr;
    QAction* FileSaveAsItem = nullptr;
    QAction* ExportAsWaveItem = nullptr;
    QAction* FileExitItem = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* UndoItem = nullptr;
    QAction* RedoItem = nullptr;
    QAction* CutItem = nullptr;
    QAction* CopyItem = nullptr;
    QAction* PasteItem = nullptr;
    QAction* ClearItem = nullptr;
    QAction* SelectAllItem = nullptr;
    QAction* SettingsItem = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* ToolbarsItem = nullptr;
    QAction* StandardItem = nullptr;
    QAction* TransportItem = nullptr;
    QAction* InputMetersItem = nullptr;
    QAction* OutputMetersItem = nullptr;
    QAction* ConfigureLevelMetersItem = nullptr;
    QAction* StatusBarItem = nullptr;
    QAction* PatcherPaneItem = nullptr;
    QAction* PropertiesPaneItem = nullptr;
    QAction* VolumeControlItem = nullptr;
    QMenu* ControlMenu = nullptr;
    QAction* EnableAudioItem = nullptr;
    QAction* EnableMIDIControllersItem = nullptr;
    QAction* ConfigureModulationItem = nullptr;
    QAction* PlayItem = nullptr;
    QAction* StopItem = nullptr;
    QAction* LoopItem = nullptr;
    QAction* GenerateSyncItem = nullptr;
    QAction* ChaseSyncItem = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* HelpTopicsItem = nullptr;
    QAction* AboutItem = nullptr;

    QMenu* PatcherObjectPopup = nullptr;
    QAction* PatcherEditItem = nullptr;
    QAction* PatcherHelpItem = nullptr;
    QAction* PatcherCutItem = nullptr;
    QAction* PatcherCopyItem = nullptr;
    QAction* PatcherDeleteItem = nullptr;
    QMenu* PatcherNoObjectPopup = nullptr;
    QAction* PatcherPasteItem = nullptr;
    QMenu* PatcherNewItem = nullptr;  // the contraption menu
    QMenu* MetersPopup = nullptr;

    // ---- state -------------------------------------------------------------

    ::CommandLineOptions CommandLineOptions;
    std::unique_ptr<DrubbDocDialogs> DocumentDialogs;
    DrubbDocAppData* ViewData = nullptr;  // owned by the document
    KVReloadManager RecentFiles;
    QPoint LastRightClickPoint;  // panel client coordinates of the last right press
    QPoint PasteOffset;          // where the next pasted fragment's corner goes
    TEdgeDock* DeferredDock = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The application's keys on their way to a shortcut (see
    // UpdateFileCommands), in this window and its floating toolbars: the
    // keys of the window's commands (New, Open, Save, Export, Settings,
    // Parameter Modulation) are their shortcuts in every box.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // This window, or one of its toolbars floating.
    bool IsOwnWindow(const QWidget* window) const;
    // A key that is the shortcut of one of the window's enabled commands
    // that do not act on the focused control.
    bool IsWindowCommandKey(const QKeyEvent* e) const;
    // Brings the transport and Edit controls in line with the engine and
    // the selection as it goes out of scope, also when a command throws.
    struct ControlsResync {
        TMainForm* form;
        ~ControlsResync();
    };

    void BuildComponents();
    void BuildMenus();
    void BuildPopups();
    void BuildStandardToolbar();
    void BuildTransportToolbar();
    void BuildMetersToolbar(TDockToolbar*& toolbar, const char* name, const char* caption, int pos, const char* slot0,
                            const char* auxPrefix, std::array<KVMeter*, 8>& meters);
    // A row of meters as the meter settings take it.
    static std::array<QWidget*, 8> MeterRow(const std::array<KVMeter*, 8>& meters);
    void MetersDockChangingHidden(TDockToolbar* toolbar, std::array<KVMeter*, 8>& meters, TEdgeDock* newDock);
    void FormCreate();
    void BuildToolbarsMenu();
    void BuildContraptionMenu();
    // Scans the plug-in folder (the first time in a run) and fills menu
    // with its plug-ins and sub-folders; true when there was a plug-in.
    bool BuildVstPluginMenu(QMenu* menu);
    void AddVstPluginItems(QMenu* menu, const std::vector<VSTPluginMenuItem>& items);
    void HookPatcherEvents(bool on);
    // Opens the editor of every selected node that has one; the window of
    // the last, or null when none opened.
    QWidget* ShowSelectedEditors();
    // Shut-down after a close the user allowed.
    void ShutDown();
    // FormShow from the event loop, once.
    void QueueFormShow();
    // The docked toolbars' positions from the store, in the window's
    // present size.
    void RestoreToolbarPositions();
    // The engine plays the document from now on; it no longer does.
    void AttachDocumentToEngine();
    void DetachDocumentFromEngine();
    // The patcher pane left-aligned again, and halved when it would leave
    // less than PaneMargin of the window beside it.
    void ApplyPaneWidthRule();
    // The patcher pane and the splitter shown, the splitter at the pane's
    // right edge.
    void ShowPatcherPaneBesideProperties();
    // The left dock on the patcher pane's left edge while the pane shows,
    // and on the window's left edge while it is hidden, so the toolbars
    // docked there stay in view.
    void PlaceLeftDock();
    // Panel 1 of the status bar: where the audio plays, or why it is silent.
    void UpdateAudioDeviceText();
    // A running clock stops; a stopped one starts, from the start when
    // asked, and audio with it.
    void StartOrStopClock(bool fromStart);
    void StatusBarDrawPanel(QPainter& painter, int index, const QRect& rect);
    // Nodes for the contraptions a paste made, at PasteOffset plus their
    // positions in the text, and the connections among them; the new
    // nodes become the selection.
    void AddPastedNodes(const PLPastedFragment& fragment);
    void SetPatcherPaneWidth(int width);

    friend class DrubbDocAppData;

    PLSettingsStore& store;
    TRealTimeEngine& engine;
    std::unique_ptr<PLDocument> document;          // the single document; null once closed
    PLNormalPlacement* normalPlacement = nullptr;  // where the window lies when not maximized (a child)
    bool shown = false;                            // the window has been shown
    bool formShowQueued = false;                   // FormShow has been queued
    QSize toolbarsLoadedAt;                        // the window's size when the toolbar positions were loaded
    bool closed = false;                           // the shut-down steps have run
    bool destroyed = false;                        // FormDestroy has run
    std::vector<QAction*> contraptionItems;        // the maker items of the contraption menu
};

// The program's main window (null when none exists).
extern TMainForm* MainForm;
