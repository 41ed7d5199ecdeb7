/*
 * Tests of the main window as it starts. Each test builds the window through the fixture's Show()
 * or Make() and checks several things: the designed menus, toolbars, panes and status bar; the New
 * menu built from the contraption factory; how the command line's document path and switches are
 * parsed and applied; the help pages that F1 and Help > Help Topics ask for; and settings written
 * to the fixture's store and read back. Tests share the fixture's form, store, folder and engine.
 * Calling form.reset() destroys the window, and the settings test reads the store only after that
 * call. A test that starts a second window resets the first before calling Show again.
 */
#include "tests/app/main_window/main_form_test_support.h"
#include "tests/forms/help_test_support.h"

#include "app/main_window/main_form_hooks.h"
#include "app/main_window/status_bar.h"
#include "app/services/app_settings.h"
#include "controls/level_meter.h"
#include "controls/number_edit.h"
#include "controls/patterned_scroll_box.h"
#include "controls/splitter.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/contraption_maker.h"
#include "forms/contraption_form.h"
#include "forms/help.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QWindow>

#include <climits>
#include <cstring>
#include <functional>

using namespace mainwindow;

namespace {

// A menu's items as "caption" or "caption\tshortcut", "-" for a separator.
QStringList Items(const QMenu* menu)
{
    // Each action becomes one string, so a whole menu compares as one list. For example, "&New"
    // with Ctrl+N gives "&New\tCtrl+N".
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            // A separator has no text, so "-" keeps its position in the list comparable.
            items << QStringLiteral("-");
            continue;
        }
        QString item = a->text();
        if (!a->shortcut().isEmpty())
            item += QLatin1Char('\t') + a->shortcut().toString();
        items << item;
    }
    return items;
}

// The hints of a toolbar's children in their order, "|" for a separator.
QStringList Hints(const TDockToolbar* toolbar)
{
    // Children are listed in the order ChildOrder gives. A separator is recognised by its
    // TDockToolbarSep type. Any other child gives its tooltip, which may be empty, as one child of
    // the transport toolbar's is.
    QStringList hints;
    for (const QWidget* w : toolbar->ChildOrder())
        hints << (qobject_cast<const TDockToolbarSep*>(w) ? QStringLiteral("|") : w->toolTip());
    return hints;
}

using MainWindowStartTest = MainFormTest;

}  // namespace

// Checks the state of a freshly shown window before any user action.
TEST_F(MainWindowStartTest, CaptionMenusAndPopupsAtStart)
{
    // Show() returns the window it made, and the global MainForm must point to it.
    TMainForm& f = Show();
    EXPECT_EQ(MainForm, &f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Untitled - Ulmatra"));
    ASSERT_NE(f.Document(), nullptr);
    // The window's document and the document singleton must be the same object.
    EXPECT_EQ(PLDocument::Instance(), f.Document());

    QStringList menus;
    for (const QAction* a : f.MainMenu->actions())
        menus << a->text();
    // The top-level captions keep their access-key ampersands, so the comparison also checks the
    // keys.
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Control", "&Help"}));
    EXPECT_EQ(Items(f.FileMenu),
              (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Reopen", "Revert", "-", "&Save\tCtrl+S", "Save &As...",
                           "-", "&Export as Wave File...\tCtrl+E", "-", "E&xit"}));
    EXPECT_EQ(Items(f.EditMenu),
              (QStringList{"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V",
                           "Cle&ar\tDel", "Select A&ll\tCtrl+A", "-", "&Settings...\tF4"}));
    EXPECT_EQ(
        Items(f.ViewMenu),
        (QStringList{"&Toolbars", "&Status Bar", "-", "&Patcher Pane", "P&roperties Pane", "-", "&Volume Control..."}));
    EXPECT_EQ(
        Items(f.ToolbarsItem),
        (QStringList{"Standard", "Transport", "Input Meters", "Output Meters", "-", "Configure Level Meters..."}));
    EXPECT_EQ(Items(f.ControlMenu),
              (QStringList{"Enable &Audio", "Enable &MIDI Controllers", "-", "Parameter Mo&dulation...\tF3", "-",
                           "&Play", "&Stop", "&Loop", "-", "&Generate Sync", "&Chase Sync"}));
    EXPECT_EQ(Items(f.HelpMenu), (QStringList{"&Help Topics", "-", "&About Ulmatra"}));
    EXPECT_EQ(Items(f.PatcherObjectPopup), (QStringList{"Edit", "Help", "-", "Cut", "Copy", "-", "Delete"}));
    EXPECT_EQ(f.PatcherObjectPopup->defaultAction(), f.PatcherEditItem);
    EXPECT_EQ(Items(f.PatcherNoObjectPopup), (QStringList{"Paste", "-", "New"}));
    EXPECT_EQ(Items(f.MetersPopup), (QStringList{"Configure Level Meters..."}));

    // Always disabled, and disabled until the windows behind them exist.
    for (const QAction* a : {f.RedoItem, f.LoopItem, f.GenerateSyncItem, f.SettingsItem, f.ConfigureModulationItem})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // The handler is called directly so the File items take the states it sets for the current
    // document. An untitled document can be saved but not reverted. With no recent files, the
    // Reopen submenu is disabled.
    f.FileMenuClick();
    EXPECT_FALSE(f.ExportAsWaveItem->isEnabled());
    EXPECT_TRUE(f.FileSaveItem->isEnabled());  // untitled
    EXPECT_FALSE(f.FileRevertItem->isEnabled());
    EXPECT_FALSE(f.FileReopenItem->menuAction()->isEnabled());  // no recent files

    // Nothing runs yet.
    EXPECT_FALSE(f.CPULoadUpdate.isActive());
    EXPECT_FALSE(f.MeterAndClockUpdate.isActive());
    EXPECT_EQ(f.CPULoadUpdate.interval(), 1000);
    EXPECT_EQ(f.MeterAndClockUpdate.interval(), 50);
    EXPECT_FALSE(f.EnableAudioItem->isChecked());
}

// Compares the layout of the toolbars, meters, panes and status bar against the designed values.
TEST_F(MainWindowStartTest, ToolbarsPanesAndStatusBarAsDesigned)
{
    TMainForm& f = Show();
    // Pairs each toolbar with its expected object name and caption, so one loop checks all four.
    struct Bar {
        TDockToolbar* toolbar;
        const char* name;
        const char* caption;
    };
    for (const Bar& b : {Bar{f.StandardToolbar, "StandardToolbar", "Standard"},
                         Bar{f.TransportToolbar, "TransportToolbar", "Transport"},
                         Bar{f.InputMetersToolbar, "InputMetersToolbar", "Input Meters"},
                         Bar{f.OutputMetersToolbar, "OutputMetersToolbar", "Output Meters"}}) {
        EXPECT_EQ(b.toolbar->objectName(), QString::fromLatin1(b.name));
        EXPECT_EQ(b.toolbar->Caption(), QString::fromLatin1(b.caption));
        // All four toolbars share the top dock's first row. The name is streamed so a failure says
        // which toolbar it was.
        EXPECT_EQ(b.toolbar->DockedTo(), f.TopDock) << b.name;
        EXPECT_EQ(b.toolbar->DockRow(), 0) << b.name;
        EXPECT_TRUE(b.toolbar->Visible()) << b.name;
    }
    // Left to right in the order of their designed positions.
    EXPECT_LT(f.StandardToolbar->DockPos(), f.TransportToolbar->DockPos());
    EXPECT_LT(f.TransportToolbar->DockPos(), f.InputMetersToolbar->DockPos());
    EXPECT_LT(f.InputMetersToolbar->DockPos(), f.OutputMetersToolbar->DockPos());
    // Both meter toolbars share the one popup that offers Configure Level Meters.
    EXPECT_EQ(f.InputMetersToolbar->PopupMenu(), f.MetersPopup);
    EXPECT_EQ(f.OutputMetersToolbar->PopupMenu(), f.MetersPopup);

    EXPECT_EQ(Hints(f.StandardToolbar),
              (QStringList{"New", "Open", "Save", "|", "Cut", "Copy", "Paste", "|", "Undo", "Redo"}));
    EXPECT_EQ(f.NewToolButton->size(), QSize(23, 22));
    EXPECT_FALSE(f.UndoToolButton->isEnabled());
    EXPECT_FALSE(f.RedoToolButton->isEnabled());

    EXPECT_EQ(
        Hints(f.TransportToolbar),
        (QStringList{"Play From Start", "Play", "Stop", "|", "Record", "|", "Go to Start", "Go to End", "|", "Loop",
                     "|", "Bar Number \u00B7 Beat", "|", "", "Tempo", "|", "Enable Audio", "Enable MIDI Controllers"}));
    // The play, audio and MIDI toggles each sit in their own group, 1, 4 and 5, and all start
    // released.
    struct Toggle {
        TDockToolbarButton* button;
        int group;
    };
    for (const Toggle& t :
         {Toggle{f.PlayToolButton, 1}, Toggle{f.EnableAudioToolButton, 4}, Toggle{f.EnableMIDIToolButton, 5}}) {
        EXPECT_EQ(t.button->GroupIndex(), t.group);
        EXPECT_TRUE(t.button->AllowAllUp()) << t.group;  // each can be released again
        EXPECT_FALSE(t.button->Down());
    }
    // The record, go-to-start, go-to-end and loop buttons all start disabled.
    for (const TDockToolbarButton* b : {f.RecordToolButton, f.GTSToolButton, f.GTEToolButton, f.LoopToolButton})
        EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    // The timecode reads bar "000" and beat "0", separated by a middle dot, in bold.
    EXPECT_EQ(f.TimecodePanel->text(), QStringLiteral("000 \u00B7 0"));
    EXPECT_EQ(f.TimecodePanel->size(), QSize(54, 15));
    EXPECT_TRUE(f.TimecodePanel->font().bold());
    EXPECT_EQ(f.TempoNumberEdit->size(), QSize(59, 21));
    // Tempo starts at 120 within 1 to 240, moves in steps of 1, and shows one decimal in its edit
    // box.
    EXPECT_EQ(f.TempoNumberEdit->Value(), 120.0);
    EXPECT_EQ(f.TempoNumberEdit->Min(), 1.0);
    EXPECT_EQ(f.TempoNumberEdit->Max(), 240.0);
    EXPECT_EQ(f.TempoNumberEdit->Increment(), 1.0);
    EXPECT_EQ(f.TempoNumberEdit->Edit()->text(), QStringLiteral("120.0"));

    // Base names for the eight input and eight output meters. The object name appends "Meter" and
    // the tooltip appends " Levels". For example, "AuxIn3" gives "AuxIn3Meter" and "AuxIn3
    // Levels".
    const QStringList inputs{"SoundIn", "AuxIn1", "AuxIn2", "AuxIn3", "AuxIn4", "AuxIn5", "AuxIn6", "AuxIn7"};
    const QStringList outputs{"SoundOut", "AuxOut1", "AuxOut2", "AuxOut3", "AuxOut4", "AuxOut5", "AuxOut6", "AuxOut7"};
    for (std::size_t n = 0; n < 8; ++n) {
        // The size_t index is cast to qsizetype to index the QStringList.
        for (const auto& [meter, caption] : {std::pair{f.InputMeters[n], inputs[static_cast<qsizetype>(n)]},
                                             std::pair{f.OutputMeters[n], outputs[static_cast<qsizetype>(n)]}}) {
            EXPECT_EQ(meter->objectName(), caption + QStringLiteral("Meter"));
            EXPECT_EQ(meter->Caption(), caption);
            EXPECT_EQ(meter->toolTip(), caption + QStringLiteral(" Levels"));
            EXPECT_EQ(meter->size(), QSize(77, 22));
            EXPECT_EQ(meter->Orientation(), trHorizontal);
            EXPECT_EQ(meter->SegmentCount(), 14);
            EXPECT_EQ(meter->ChannelCount(), 2);
            // Only meter 0 of each side, SoundIn and SoundOut, is visible at start. Meters 1 to 7
            // are hidden.
            EXPECT_EQ(meter->isHidden(), n != 0) << caption.toStdString();
        }
    }

    EXPECT_EQ(f.TopDock->objectName(), QStringLiteral("TopDock"));
    // The left dock lives inside Panel2, the 180-pixel pane on the left.
    EXPECT_EQ(f.LeftDock->parentWidget(), f.Panel2);
    EXPECT_EQ(f.Panel2->width(), 180);
    EXPECT_EQ(f.WinSplit1->width(), 3);
    // The splitter sits directly after Panel2 and is 3 pixels wide. The scroll box starts directly
    // after the splitter.
    EXPECT_EQ(f.WinSplit1->x(), f.Panel2->x() + 180);
    EXPECT_EQ(f.WinSplit1->MinTargetSize(), 30u);
    // The splitter keeps the pane between 30 pixels and the window width less 30. For an 800-pixel
    // window the maximum is 770.
    EXPECT_EQ(f.WinSplit1->MaxTargetSize(), static_cast<std::uint32_t>(f.width() - 30));
    EXPECT_EQ(f.ScrollBox->x(), f.WinSplit1->x() + 3);
    EXPECT_FALSE(f.ScrollBox->Tile().isNull());
    // ASSERT rather than EXPECT, so Panel(1) is never read when fewer panels exist.
    ASSERT_EQ(f.StatusBar->PanelCount(), 2);
    EXPECT_EQ(f.StatusBar->Panel(0).Width, 110);
    EXPECT_EQ(f.StatusBar->Panel(0).Style, TStatusBar::psOwnerDraw);
    EXPECT_EQ(f.StatusBar->Panel(1).Width, 500);
    // The status bar's bottom edge meets the window's bottom edge.
    EXPECT_EQ(f.StatusBar->y() + f.StatusBar->height(), f.height());
}

// Checks that the patcher's New submenu mirrors the factory and that a second SoundOut cannot be
// added.
TEST_F(MainWindowStartTest, TheNewMenuFollowsThePaletteAndGreysATakenSoundOut)
{
    TMainForm& f = Show();
    // The expected menu from the makers: the six categories, then any other
    // in order of first use, each with its types in registration order.
    QStringList categories{"Input / Output", "Signal Generators", "Effects", "Filters", "Mixers", "Busses"};
    // Types are appended per category as the loop meets them, which gives registration order.
    std::map<QString, QStringList> types;
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    for (int i = 0; i < factory.GetMakerCount(); ++i) {
        const QString category = QString::fromLatin1(factory.GetMaker(i)->GetCategory());
        if (!categories.contains(category))
            categories << category;
        types[category] << QString::fromLatin1(factory.GetMaker(i)->GetTypeName());
    }
    QStringList shown;
    for (const QAction* a : f.PatcherNewItem->actions())
        shown << a->text();
    EXPECT_EQ(shown, categories);
    // Exactly one category lies beyond the six fixed ones.
    EXPECT_EQ(categories.size(), 7);
    EXPECT_EQ(categories.back(), QStringLiteral("Beta"));  // after "Busses"
    EXPECT_FALSE(shown.contains(QStringLiteral("VST Plugins")));
    for (const QAction* a : f.PatcherNewItem->actions()) {
        QStringList items;
        for (const QAction* item : a->menu()->actions())
            items << item->text();
        // Each category's submenu must list that category's types in factory order.
        EXPECT_EQ(items, types[a->text()]) << a->text().toStdString();
    }
    const QAction* first = f.PatcherNewItem->actions().first()->menu()->actions().first();
    EXPECT_EQ(first->text(), QStringLiteral("SoundIn"));
    // The item carries the maker's index in its data, here SoundIn's index.
    EXPECT_EQ(first->data().toInt(), factory.FindMaker("SoundIn")->GetIndex());

    // A taken SoundOut is greyed, the other types are not.
    RightClick(QPoint(300, 200));
    EXPECT_TRUE(NewItem("SoundOut")->isEnabled());
    ASSERT_NE(Create("SoundOut", QPoint(40, 40)), nullptr);
    RightClick(QPoint(300, 200));
    EXPECT_FALSE(NewItem("SoundOut")->isEnabled());
    EXPECT_TRUE(NewItem("SoundIn")->isEnabled());
    EXPECT_TRUE(NewItem("TestGen")->isEnabled());
    // Chosen anyway: nothing is made, the panel stays as it was.
    f.NewContraptionItemClick(NewItem("SoundOut"));
    EXPECT_EQ(Doc().GetContraptionCount(), 1);
    EXPECT_EQ(Panel().NodeCount(), 1);
}

// ---- the command line ------------------------------------------------------------

namespace {

// Fixture for tests that start the window with command-line arguments.
class CommandLineStartTest : public MainFormTest {
protected:
    // A saved document of a generator heard on SoundOut; no window is left.
    std::string SavedDocument(const char* name)
    {
        // A window is needed to create nodes. It is destroyed afterwards, so the test can start
        // its own window with Show(arguments).
        Make();
        Create("TestGen", QPoint(20, 20));
        Create("SoundOut", QPoint(20, 100));
        const std::string path = PathOf(name);
        EXPECT_TRUE(Doc().Write(path.c_str()));
        // The singleton document is emptied, so the next window starts without these nodes unless
        // the file is opened.
        Doc().Clear();
        form.reset();
        return path;
    }
};

}  // namespace

TEST_F(CommandLineStartTest, ADocumentWithSwitchesInAnyCaseOpensAndPlays)
{
    const std::string path = SavedDocument("song.plh");
    // The switches are written in mixed case to show that matching ignores case.
    Show({QString::fromStdString(path), "/startdacs", "/StartClock"});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    EXPECT_EQ(Panel().NodeCount(), 2);
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_TRUE(Doc().IsClockRunning());
    EXPECT_LT(Doc().GetClockPosition(), 96.0);  // from the start
    EXPECT_TRUE(form->PlayToolButton->Down());
    EXPECT_TRUE(form->EnableAudioToolButton->Down());
    EXPECT_TRUE(form->CommandLineOptions.StartDacs);
}

// Nodes stored at the ends of the int range: the document opens and the view
// draws at once, the far nodes at the edge of the view's range, and what the
// document holds stays as it was read, through drawing, scrolling and copying.
TEST_F(CommandLineStartTest, FarNodesOpenAndKeepTheirStoredPositions)
{
    // Builds and saves a document whose node positions lie at the extremes of int. The window is
    // then reopened from the command line.
    Make();
    PLContraption* gen = Create("TestGen", QPoint(20, 20));
    PLContraption* gain = Create("MGain", QPoint(200, 20));
    ASSERT_TRUE(gen && gain);
    // The connection makes ConnectionCount show that links survive the extreme positions.
    ASSERT_TRUE(Doc().Connect(gen, 0, gain, 0));
    gen->SetPatcherPosition(INT_MAX, INT_MIN);
    gain->SetPatcherPosition(1000000000, -5);
    const std::string path = PathOf("far.plh");
    ASSERT_TRUE(Doc().Write(path.c_str()));
    Doc().Clear();
    form.reset();

    Show({QString::fromStdString(path)});
    // The nodes may appear after Show returns, so the count is polled for up to 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panel().NodeCount() == 2; }, 5000));
    ASSERT_EQ(Panel().ConnectionCount(), 1);
    PLContraption* far = PLContraptionFactory::Instance().FindContraption("TestGen_1");
    ASSERT_NE(far, nullptr);
    // On screen the node is clamped to MaxPlacement on both axes, while the stored position stays
    // INT_MAX, INT_MIN, as checked after copying.
    EXPECT_EQ(far->PatcherNode->Left(), KVPatcherPanel::MaxPlacement);
    EXPECT_EQ(far->PatcherNode->Top(), -KVPatcherPanel::MaxPlacement);
    EXPECT_FALSE(Panel().WindowImage().isNull());
    // A click on empty space measures the view (as any button release does);
    // then scrolled to the far node and back.
    LeftClick(QPoint(5, Panel().ClientHeight() - 5));
    Panel().horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    Panel().verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // With the view scrolled to its right and top ends, the far node's Top() reads 3.
    EXPECT_EQ(far->PatcherNode->Top(), 3);
    Panel().horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);

    // Copying writes positions relative to the selection's corner and
    // leaves the stored ones alone.
    Panel().SelectAll();
    form->CopyItemClick();
    int x = 0;
    int y = 0;
    far->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(INT_MAX, INT_MIN));
    const std::string text = Doc().WriteText();
    // The document text still holds the stored values: 2147483647 and -2147483648 are INT_MAX and
    // INT_MIN, and the second node keeps 1000000000, -5.
    EXPECT_NE(text.find("{ 2147483647 -2147483648 F Z Z"), std::string::npos);
    EXPECT_NE(text.find("{ 1000000000 -5 F Z Z"), std::string::npos);
    // Selecting, scrolling and copying leave the document unmodified.
    EXPECT_FALSE(Doc().IsModified());
}

TEST_F(CommandLineStartTest, ADocumentOpensInTheWindowsRealSizeAfterItWasPainted)
{
    // A document saved with a 700-pixel patcher pane, named on the command
    // line of a first (maximized) start: the pane is as wide as saved, and
    // the window was painted before the document opened.
    std::string path = SavedDocument("wide.plh");
    // The numbers after the "splitter:" and "visual1:" headers are replaced up to the end of their
    // lines. For example, "splitter:\n\t<n>\n" becomes "splitter:\n\t700\n".
    std::string text = ReadFile(path);
    for (const char* header : {"splitter:\n\t", "visual1:\n\t"}) {
        const std::size_t at = text.find(header);
        ASSERT_NE(at, std::string::npos);
        const std::size_t from = at + std::strlen(header);
        text.replace(from, text.find('\n', from) - from, "700");
    }
    WriteFile(path, text);
    // Removing the Main Window key makes this a first start, which opens maximized.
    store.DeleteKey(PLProductSettingsKey("Main Window"));

    // Make() rather than Show(), so the event filter is in place before the first show.
    Make({QString::fromStdString(path)});
    bool painted = false;
    bool paintedBeforeTheDocument = false;
    // Forwards every event it sees and returns false, so the window still receives all of them.
    struct Watch : QObject {
        std::function<void(QEvent*)> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            seen(e);
            return false;
        }
    } watch;
    // painted latches at the first Paint event. When the title switches to the document's name,
    // the test records whether a paint came first.
    watch.seen = [&](QEvent* e) {
        if (e->type() == QEvent::Paint)
            painted = true;
        if (e->type() == QEvent::WindowTitleChange && form->windowTitle() == QStringLiteral("wide - Ulmatra"))
            paintedBeforeTheDocument = painted;
    };
    form->installEventFilter(&watch);
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle() == QStringLiteral("wide - Ulmatra"); }, 5000));
    // The filter is removed before watch goes out of scope at the end of the test.
    form->removeEventFilter(&watch);
    EXPECT_TRUE(form->isMaximized());
    EXPECT_TRUE(paintedBeforeTheDocument);
    // The window is wider than designed because it is maximized, and the pane still has the saved
    // 700 pixels.
    EXPECT_GT(form->width(), TMainForm::DesignedWidth);
    EXPECT_EQ(form->Panel2->width(), 700);
}

TEST_F(CommandLineStartTest, SwitchesWithoutADocumentDoNothing)
{
    // Without a document the switches are parsed, as StartDacs shows, but neither audio nor the
    // clock starts.
    Show({"/STARTDACS", "/STARTCLOCK", "/STARTADCS"});
    EXPECT_TRUE(form->CommandLineOptions.StartDacs);
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_FALSE(Doc().IsClockRunning());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Untitled - Ulmatra"));

    // STARTCLOCK without STARTDACS counts for nothing.
    form.reset();
    const std::string path = SavedDocument("quiet.plh");
    Show({QString::fromStdString(path), "/startclock"});
    // Given alone, startclock is not even recorded.
    EXPECT_FALSE(form->CommandLineOptions.StartClock);
    EXPECT_FALSE(Doc().IsClockRunning());
    EXPECT_FALSE(engine->IsAudioEnabled());
}

TEST_F(CommandLineStartTest, ASecondDocumentIsAnErrorAndTheFirstStillOpens)
{
    const std::string path = SavedDocument("first.plh");
    // A relative path names a file of the current folder, made absolute.
    const QString current = QDir::currentPath();
    // The current folder is the fixture folder only while Show parses the arguments, so
    // "first.plh" resolves to the saved path.
    QDir::setCurrent(folder.path());
    // The box is armed before Show. It answers Ok and keeps the caption and text it was given.
    auto box = AnswerBox(QMessageBox::Ok);
    Show({"first.plh", "/STARTDACS", "second.plh", "/STARTCLOCK"});
    QDir::setCurrent(current);
    EXPECT_EQ(box->caption, QStringLiteral("Ulmatra Command Line Error"));
    // Parameters are counted from 1, so "second.plh" is number 3, and the message quotes it as
    // given.
    EXPECT_EQ(box->text, QStringLiteral("Bad command line parameter number 3: \"second.plh\""));
    // Parsing stops at the error. The document path and /STARTDACS given before it still take
    // effect, and /STARTCLOCK after it is never read.
    EXPECT_EQ(form->CommandLineOptions.DocumentPath, std::optional<std::string>(path));
    EXPECT_FALSE(form->CommandLineOptions.StartClock);  // after the error: not parsed
    EXPECT_EQ(form->windowTitle(), QStringLiteral("first - Ulmatra"));
    EXPECT_TRUE(engine->IsAudioEnabled());
}

TEST_F(CommandLineStartTest, AMissingDocumentIsReportedAndTheWindowStillOpens)
{
    auto box = AnswerBox(QMessageBox::Ok);
    Show({QString::fromStdString(PathOf("gone.plh")), "/STARTDACS"});
    // The failure is reported after Show returns, so the test polls for the box text for up to
    // 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->text.isEmpty(); }, 5000));
    // The path and the system's reason, after the sentence.
    EXPECT_EQ(box->text.toStdString(),
              "An error occurred while opening the document.\n" + PathOf("gone.plh") + ": No such file or directory");
    EXPECT_EQ(box->caption, QStringLiteral("Ulmatra"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Untitled - Ulmatra"));
    EXPECT_TRUE(engine->IsAudioEnabled());  // the switches still apply
}

// A path through a link and "..": p6/lnk/../s2.plh, where lnk leads to
// deep/x, is p6/deep/s2.plh as the file system (and ulmatra-render) reads
// it, and not p6/s2.plh: on the command line, in full or relative to the
// current folder, typed into File > Open, and from File > Reopen. Once that
// file is gone, each says the path given with the system's reason, though
// p6/s2.plh is there.
TEST_F(CommandLineStartTest, APathThroughALinkAndDotDotIsReadAsTheFileSystemReadsIt)
{
    namespace fs = std::filesystem;
    // The folder is made canonical so its own path holds no links, and the expected strings match
    // exactly.
    const fs::path p6 = fs::canonical(folder.path().toStdString()) / "p6";
    fs::create_directories(p6 / "deep" / "x");
    // lnk points to deep/x, so lnk/.. is deep as the file system resolves it.
    fs::create_directory_symlink(p6 / "deep" / "x", p6 / "lnk");
    // One generator beside the folder the link leads to, two beside the link.
    auto document = [](int generators) {
        // Builds minimal .plh text. Generator n sits at y = 60 * n; for n = 2 the position reads
        // "{ 20 120". One node therefore means deep/s2.plh was opened, and two mean p6/s2.plh.
        std::string text = ".plh 0.6\ntempo:\n\t120\ncontraptions:\n";
        for (int n = 1; n <= generators; ++n)
            text += "\tTestGen\tTestGen_" + std::to_string(n) + "\t{ 0.5, 440, 0 }\t{ }{ }{ 20 " +
                std::to_string(60 * n) + " F Z Z -1 -1 Z Z Z Z  }\t\n";
        return text + "connections:\ncontrollers:\nend\n";
    };
    WriteFile((p6 / "deep" / "s2.plh").string(), document(1));
    WriteFile((p6 / "s2.plh").string(), document(2));
    // through is kept unnormalised. DocumentPath must equal it, so a relative argument is made
    // absolute but its link and ".." are left in place.
    const std::string through = (p6 / "lnk" / ".." / "s2.plh").string();
    const QString current = QDir::currentPath();
    for (const QString& given : {QStringLiteral("lnk/../s2.plh"), QString::fromStdString(through)}) {
        SCOPED_TRACE(given.toStdString());
        form.reset();
        // The relative form resolves against p6 only while Show runs. The folder is restored right
        // after.
        QDir::setCurrent(QString::fromStdString(p6.string()));
        Show({given});
        QDir::setCurrent(current);
        EXPECT_EQ(form->CommandLineOptions.DocumentPath, std::optional<std::string>(through));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("s2 - Ulmatra"));
        EXPECT_EQ(Panel().NodeCount(), 1);
    }
    // File > New puts it into the recent files; File > Reopen opens it.
    QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Panel().NodeCount(), 0);
    // The File menu opened with the mouse, and an item chosen by its
    // access key.
    auto fileMenu = [this](Qt::Key key) {
        // Clicks the centre of the File title in the menu bar, waits up to 2000 ms for the menu,
        // then presses the access key.
        const QRect title = form->MainMenu->actionGeometry(form->FileMenu->menuAction());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->MainMenu->mapTo(form.get(), title.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->FileMenu->isVisible(); }, 2000));
        QTest::keyClick(form->FileMenu->windowHandle(), key);
    };
    // File > Reopen > the first document.
    auto reopen = [&] {
        fileMenu(Qt::Key_R);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->FileReopenItem->isVisible(); }, 2000));
        // Key 0 picks the first entry in the recent-files list.
        QTest::keyClick(form->FileReopenItem->windowHandle(), Qt::Key_0);
    };
    reopen();
    // The document keeps the path as given, link and ".." included.
    EXPECT_STREQ(Doc().GetFileName(), through.c_str());
    EXPECT_EQ(Panel().NodeCount(), 1);
    // Typed into the open dialog, which opens in the folder the document
    // was in; Save As suggests its file.
    QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    // The answer types through into the open dialog and keeps the folder the dialog opened in.
    const std::shared_ptr<QString> shown = AnswerFileDialog(QString::fromStdString(through));
    QTest::keyClick(form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    // The dialog opened in deep, the folder the link path resolves to.
    EXPECT_EQ(shown->toStdString(), (p6 / "deep").string());
    EXPECT_STREQ(Doc().GetFileName(), through.c_str());
    EXPECT_EQ(Panel().NodeCount(), 1);
    QString suggested;
    // The next modal window is closed after the file it suggests is recorded.
    WhenModal([&suggested](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            suggested = dialog->selectedFiles().value(0);
        modal->close();
    });
    // The A key picks Save As on the File menu.
    fileMenu(Qt::Key_A);
    EXPECT_EQ(suggested.toStdString(), (p6 / "deep" / "s2.plh").string());

    // Only the file the link path reaches is removed. p6/s2.plh remains, so a purely textual
    // reading of ".." would still find a file.
    fs::remove(p6 / "deep" / "s2.plh");
    const std::string said =
        "An error occurred while opening the document.\n" + through + ": No such file or directory";
    QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    // A fresh box is armed for the reopen attempt.
    auto box = AnswerBox(QMessageBox::Ok);
    reopen();
    EXPECT_EQ(box->text.toStdString(), said);
    EXPECT_EQ(box->caption, QStringLiteral("Ulmatra"));
    EXPECT_EQ(Panel().NodeCount(), 0);
    // The same failure, this time through the command line.
    form.reset();
    box = AnswerBox(QMessageBox::Ok);
    Show({QString::fromStdString(through)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->text.isEmpty(); }, 5000));
    EXPECT_EQ(box->text.toStdString(), said);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Untitled - Ulmatra"));
    EXPECT_EQ(Panel().NodeCount(), 0);
}

TEST_F(MainWindowStartTest, HelpTopicsNamesThePageItCannotShow)
{
    // No browser launcher: Help > Help Topics, chosen with the mouse, says
    // which page it could not open.
    const QString contents = folder.filePath(QStringLiteral("index.html"));
    {
        QFile page(contents);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    // The opener always reports failure, so Help Topics must show its message.
    SetHelpUrlOpener([](const QUrl&) { return false; });
    TMainForm& f = Show();
    SetApplicationHelpFile(contents);  // the window set the one beside the program
    auto box = AnswerBox(QMessageBox::Ok);
    const QRect title = f.MainMenu->actionGeometry(f.HelpMenu->menuAction());
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, f.MainMenu->mapTo(&f, title.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.HelpMenu->isVisible(); }, 2000));
    QTest::mouseClick(f.HelpMenu->windowHandle(), Qt::LeftButton, {},
                      f.HelpMenu->actionGeometry(f.HelpTopicsItem).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->text.isEmpty(); }, 5000));
    EXPECT_EQ(box->caption, QStringLiteral("Ulmatra"));
    // The message names the page that could not be opened.
    EXPECT_TRUE(box->text.contains(contents)) << box->text.toStdString();
    // The global opener and help file are cleared so later tests do not see them.
    SetHelpUrlOpener({});
    SetApplicationHelpFile(QString());
}

TEST_F(MainWindowStartTest, F1AndHelpTopicsOpenTheContents)
{
    TMainForm& f = Show();
    // While this object lives it records the pages that help opens.
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));  // after the window set its own
    QTest::keyClick(f.windowHandle(), Qt::Key_F1);
    // Each Take() is expected to hold only the pages opened since the previous one.
    EXPECT_EQ(help.Take(), std::vector<std::string>({"index.html"}));
    const QRect title = f.MainMenu->actionGeometry(f.HelpMenu->menuAction());
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, f.MainMenu->mapTo(&f, title.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.HelpMenu->isVisible(); }, 2000));
    QTest::mouseClick(f.HelpMenu->windowHandle(), Qt::LeftButton, {},
                      f.HelpMenu->actionGeometry(f.HelpTopicsItem).center());
    std::vector<std::string> pages;
    // The page from the menu click may arrive later, so the test polls for up to 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            pages = help.Take();
            return !pages.empty();
        },
        5000));
    EXPECT_EQ(pages, std::vector<std::string>({"index.html"}));
}

TEST_F(MainWindowStartTest, F1InAnEditorOpensItsTypesPage)
{
    // The user opens the node's editor with a double-click and presses F1
    // at once, then clicks in it (on its name, or in its text box when it
    // has one) and presses F1 again: the type's page each time, also for a
    // type without a help context. After a click on the empty patcher, F1
    // is the contents again.
    MainFormHooks().SetPropertiesPane = [](TPatternedScrollBox* pane) { TContraptionForm::SetPropertiesPane(pane); };
    TMainForm& f = Show();
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    // Page names need not follow type names; for example, "SDelay" maps to "stereo-delay.html".
    const struct {
        const char* type;
        const char* page;
    } cases[] = {
        {"Flanger", "flanger.html"},         {"Phaser", "phaser.html"},           {"SDelay", "stereo-delay.html"},
        {"4x4Matrix", "gate-matrices.html"}, {"Arpeggiator", "arpeggiator.html"}, {"Nebuliser", "granular-delay.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PLContraption* made = Create(QString::fromLatin1(c.type), QPoint(20, 20));
        ASSERT_NE(made, nullptr);
        DoubleClick(Body(made->PatcherNode));
        auto* editor = dynamic_cast<TContraptionForm*>(made->GetFormState()->GetForm());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        QTest::keyClick(f.windowHandle(), Qt::Key_F1);
        EXPECT_EQ(help.Take(), std::vector<std::string>{c.page}) << "F1 right after the double click";
        auto* text = editor->ClientArea()->findChild<QLineEdit*>();
        // The test clicks the editor's text box if it has one, otherwise its label.
        QWidget* target = text ? static_cast<QWidget*>(text) : editor->_PLFormLabel;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
        // Focus must be inside the editor before F1, or the test would not check what it claims.
        ASSERT_TRUE(editor->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == editor);
        QTest::keyClick(f.windowHandle(), Qt::Key_F1);
        EXPECT_EQ(help.Take(), std::vector<std::string>{c.page});

        // A click on empty patcher space moves focus away from the editor, so F1 gives the
        // contents page again.
        LeftClick(QPoint(150, 400));
        QTest::keyClick(f.windowHandle(), Qt::Key_F1);
        EXPECT_EQ(help.Take(), std::vector<std::string>{"index.html"});
        // The node is selected and cleared, so each case starts with an empty document.
        LeftClick(Body(made->PatcherNode));
        f.ClearItemClick();
        ASSERT_EQ(Doc().GetContraptionCount(), 0);
    }
    TContraptionForm::SetPropertiesPane(nullptr);
    MainFormHooks().SetPropertiesPane = nullptr;
}

// ---- settings ----------------------------------------------------------------------

TEST_F(MainWindowStartTest, SettingsAreWrittenAtTheEndAndReadAtTheStart)
{
    TMainForm& f = Show();
    f.setGeometry(40, 50, 780, 560);  // within the 800 x 600 offscreen screen
    f.StatusBarItem->trigger();       // hidden
    // After these changes input meters 0 and 2 are shown, output meter 0 is hidden and output
    // meter 7 is shown.
    f.InputMeters[2]->show();
    f.OutputMeters[0]->hide();
    f.OutputMeters[7]->show();
    // Moves the transport toolbar to the bottom dock.
    f.TransportToolbar->SetParent(f.BottomDock);
    // Pending events are processed so the geometry has settled before it is read.
    QCoreApplication::processEvents();
    const QRect geometry = f.geometry();
    const QPoint frame = f.frameGeometry().topLeft();
    // Destroying the window writes the settings that the checks below read.
    form.reset();

    // The frame's corner and the client's size.
    const std::string window = PLProductSettingsKey("Main Window");
    // Left and Top come from the frame's corner. Width and Height come from the client size.
    EXPECT_EQ(store.ReadInteger(window, "Left"), frame.x());
    EXPECT_EQ(store.ReadInteger(window, "Top"), frame.y());
    EXPECT_EQ(store.ReadInteger(window, "Width"), 780);
    EXPECT_EQ(store.ReadInteger(window, "Height"), 560);
    EXPECT_EQ(store.ReadInteger(window, "Maximized"), 0);
    EXPECT_EQ(store.ReadInteger(window, "StatusBar"), 0);
    // Bit n is set when meter n is shown. Inputs 0 and 2 give 0b101, which is 5. Output 7 alone
    // gives 0b10000000, which is 128.
    EXPECT_EQ(store.ReadInteger(PLProductSettingsKey("Meters"), "InputMeters"), 0b101);
    EXPECT_EQ(store.ReadInteger(PLProductSettingsKey("Meters"), "OutputMeters"), 0b10000000);
    // Each toolbar has its own key, named "Toolbars\\" followed by its object name.
    EXPECT_EQ(store.ReadString(PLProductSettingsKey("Toolbars") + "\\TransportToolbar", "DockedTo"),
              std::optional<std::string>("BottomDock"));

    // A new window reads the saved settings and must restore all of them.
    TMainForm& again = Show();
    EXPECT_EQ(again.geometry(), geometry);
    EXPECT_TRUE(again.StatusBar->isHidden());
    EXPECT_FALSE(again.InputMeters[0]->isHidden());
    EXPECT_FALSE(again.InputMeters[2]->isHidden());
    EXPECT_TRUE(again.InputMeters[1]->isHidden());
    EXPECT_TRUE(again.OutputMeters[0]->isHidden());
    EXPECT_FALSE(again.OutputMeters[7]->isHidden());
    EXPECT_EQ(again.TransportToolbar->DockedTo(), again.BottomDock);
    // A toolbar that was not moved stays in the top dock.
    EXPECT_EQ(again.StandardToolbar->DockedTo(), again.TopDock);
}

TEST_F(MainWindowStartTest, AFirstStartIsMaximizedWithTheDesignedSize)
{
    // Without the Main Window key, the store holds no saved window state.
    store.DeleteKey(PLProductSettingsKey("Main Window"));
    TMainForm& f = Make();
    // The window is maximized as soon as Make() returns.
    EXPECT_TRUE(f.windowState().testFlag(Qt::WindowMaximized));
    // Restoring the window from maximized gives the designed size.
    f.showNormal();
    EXPECT_EQ(f.size(), QSize(TMainForm::DesignedWidth, TMainForm::DesignedHeight));
}
