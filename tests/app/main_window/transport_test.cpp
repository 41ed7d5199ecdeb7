#include "tests/app/main_window/main_form_test_support.h"

#include "app/main_window/main_form_hooks.h"
#include "app/main_window/status_bar.h"
#include "app/windows/config_level_meters_form.h"
#include "controls/level_meter.h"
#include "controls/number_edit.h"
#include "controls/patterned_scroll_box.h"
#include "controls/splitter.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/io/export_render.h"
#include "platform/audio/test_wave_device.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace mainwindow;

namespace {

class TransportTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        Show();
    }

    // A generator heard on SoundOut.
    void MakeTone()
    {
        gen = Create("TestGen", QPoint(20, 20));
        out = Create("SoundOut", QPoint(20, 120));
        ASSERT_TRUE(gen && out);
        static_cast<MGDoubleProperty*>(gen->GetProcessor()->GetPropertyTable()->FindProperty("Amplitude"))->Set(0.5);
        Wire(gen, 0, out, 0);
        Wire(gen, 0, out, 1);
    }
    // Runs the meter-and-clock timer until pass is true (at most 5 s).
    bool TicksUntil(const std::function<bool()>& pass)
    {
        return QTest::qWaitFor(
            [&] {
                form->MeterUpdateTimerTimer();
                return pass();
            },
            5000);
    }

    // The user's clicks on the window: a menu title on the menu bar, then
    // an item of the menu that opened.
    bool OpenMenu(QMenu* menu)
    {
        const QRect title = form->MainMenu->actionGeometry(menu->menuAction());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->MainMenu->mapTo(form.get(), title.center()));
        return QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000);
    }
    void Choose(QMenu* menu, QAction* item)
    {
        ASSERT_TRUE(OpenMenu(menu));
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
    }

    PLContraption* gen = nullptr;
    PLContraption* out = nullptr;
};

}  // namespace

TEST(TransportTexts, ClockDisplayAtTickBoundariesAndTheCpuLoad)
{
    const struct {
        int ticks;
        const char* text;
    } clocks[] = {
        {0, "0 \u00B7 1"},        {23, "0 \u00B7 1"},  {24, "0 \u00B7 2"},  {95, "0 \u00B7 4"},
        {96, "1 \u00B7 1"},       {191, "1 \u00B7 4"}, {192, "2 \u00B7 1"}, {9599, "99 \u00B7 4"},
        {96000, "1000 \u00B7 1"}, {-1, "0 \u00B7 1"},  {-24, "0 \u00B7 0"}, {-96, "-1 \u00B7 1"},
    };
    for (const auto& k : clocks)
        EXPECT_EQ(TMainForm::ClockText(k.ticks), QString::fromUtf8(k.text)) << k.ticks;

    const struct {
        double load;
        const char* text;
    } loads[] = {
        {0.0, "CPU Load: 0.00"},       {0.05, "CPU Load: 5.00"},  {0.1234, "CPU Load: 12.34"},
        {0.99999, "CPU Load: 100.00"}, {1.5, "CPU Load: 150.00"},
    };
    for (const auto& k : loads)
        EXPECT_EQ(TMainForm::CpuLoadText(k.load), QString::fromLatin1(k.text)) << k.load;
}

TEST_F(TransportTest, PlayFromStartPlayAndStop)
{
    MakeTone();
    Doc().SetClockPosition(500);
    form->PlayFromStartToolButton->Click();
    EXPECT_TRUE(Doc().IsClockRunning());
    EXPECT_LT(Doc().GetClockPosition(), 500.0);  // from the start
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_TRUE(form->CPULoadUpdate.isActive());
    EXPECT_TRUE(form->MeterAndClockUpdate.isActive());
    EXPECT_TRUE(form->PlayToolButton->Down());
    EXPECT_TRUE(form->PlayItem->isChecked());
    EXPECT_TRUE(form->EnableAudioToolButton->Down());
    EXPECT_TRUE(form->EnableAudioItem->isChecked());
    EXPECT_EQ(form->StatusBar->Panel(1).Text, QStringLiteral("Playing on Silent Output"));
    form->CPULoadUpdateTimer();
    EXPECT_TRUE(form->StatusBar->Panel(0).Text.startsWith(QStringLiteral("CPU Load: ")));

    // Play is a toggle: the clock stops where it is and goes on from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Doc().GetClockPosition() > 0.0; }, 5000));
    form->PlayToolButton->Click();
    EXPECT_FALSE(Doc().IsClockRunning());
    EXPECT_FALSE(form->PlayToolButton->Down());
    const double stoppedAt = Doc().GetClockPosition();
    form->PlayToolButton->Click();
    EXPECT_TRUE(Doc().IsClockRunning());
    EXPECT_GE(Doc().GetClockPosition(), stoppedAt);
    EXPECT_TRUE(form->PlayToolButton->Down());
    form->StopToolButtonClick();
    EXPECT_FALSE(Doc().IsClockRunning());
    EXPECT_FALSE(form->PlayItem->isChecked());
    EXPECT_TRUE(engine->IsAudioEnabled());  // Stop leaves audio on

    // "&Play" starts from the start too, and stops a running clock.
    form->PlayItem->trigger();
    EXPECT_TRUE(Doc().IsClockRunning());
    EXPECT_TRUE(form->PlayItem->isChecked());
    form->PlayItem->trigger();
    EXPECT_FALSE(Doc().IsClockRunning());
    EXPECT_FALSE(form->PlayItem->isChecked());

    // The Enable Audio button is released by a second click: audio off.
    form->EnableAudioToolButton->Click();
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_FALSE(form->EnableAudioToolButton->Down());
    EXPECT_FALSE(form->EnableAudioItem->isChecked());
    EXPECT_FALSE(form->CPULoadUpdate.isActive());
    EXPECT_FALSE(form->MeterAndClockUpdate.isActive());
    EXPECT_EQ(form->StatusBar->Panel(0).Text, QString());
    EXPECT_EQ(form->StatusBar->Panel(1).Text, QString());
    form->EnableAudioItem->trigger();
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_TRUE(form->EnableAudioToolButton->Down());
}

TEST_F(TransportTest, TheClockDisplayAndTheMetersFollowThePatch)
{
    MakeTone();
    form->EnableAudioToolButton->Click();
    ASSERT_TRUE(engine->IsAudioEnabled());
    KVMeter* soundOut = form->OutputMeters[0];
    EXPECT_TRUE(TicksUntil([&] { return soundOut->LitSegments(0) > 0 && soundOut->LitSegments(1) > 0; }));
    EXPECT_EQ(form->InputMeters[0]->LitSegments(0), 0);

    // The display shows where the clock stands, bar and beat.
    Doc().SetClockPosition(95);
    EXPECT_TRUE(TicksUntil([&] { return form->TimecodePanel->text() == QStringLiteral("0 \u00B7 4"); }));
    Doc().SetClockPosition(96);
    EXPECT_TRUE(TicksUntil([&] { return form->TimecodePanel->text() == QStringLiteral("1 \u00B7 1"); }));
    // "Go to Start" stops the clock at 0 and shows the start.
    Doc().StartClock();
    form->GTSToolButtonClick();
    EXPECT_FALSE(Doc().IsClockRunning());
    EXPECT_EQ(Doc().GetClockPosition(), 0.0);
    EXPECT_EQ(form->TimecodePanel->text(), QStringLiteral("000 \u00B7 0"));

    // Audio off: the meters go dark and stay dark.
    form->EnableAudioItemClick();
    EXPECT_EQ(soundOut->LitSegments(0), 0);
    form->MeterUpdateTimerTimer();
    EXPECT_EQ(soundOut->LitSegments(0), 0);
}

TEST_F(TransportTest, WhileMidiControllersAreOnTheEditorsAreRefreshedWithoutAudio)
{
    int refreshes = 0;
    MainFormHooks().RefreshAllForms = [&refreshes] { ++refreshes; };
    engine->SetMidiDevices(-1, -1);
    form->ControlMenuClick();
    EXPECT_FALSE(form->EnableMIDIControllersItem->isEnabled());  // no device chosen
    engine->SetMidiDevices(0, -1);
    form->ControlMenuClick();
    EXPECT_TRUE(form->EnableMIDIControllersItem->isEnabled());
    EXPECT_FALSE(form->ChaseSyncItem->isEnabled());

    form->EnableMIDIToolButton->Click();
    EXPECT_TRUE(engine->IsMidiControllersEnabled());
    EXPECT_TRUE(form->EnableMIDIToolButton->Down());
    EXPECT_TRUE(form->EnableMIDIControllersItem->isChecked());
    EXPECT_TRUE(form->MeterAndClockUpdate.isActive());
    EXPECT_FALSE(form->CPULoadUpdate.isActive());
    form->MeterUpdateTimerTimer();
    EXPECT_EQ(refreshes, 1);

    // Audio on and off again: the meters and the load are cleared, the
    // editors still refreshed.
    form->EnableAudioItemClick();
    form->OutputMeters[0]->SetValues(0, 1.0f);
    form->StatusBar->SetPanelText(0, QStringLiteral("CPU Load: 1.00"));
    form->EnableAudioItemClick();
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_EQ(form->OutputMeters[0]->LitSegments(0), 0);
    EXPECT_EQ(form->StatusBar->Panel(0).Text, QString());
    EXPECT_FALSE(form->CPULoadUpdate.isActive());
    EXPECT_TRUE(form->MeterAndClockUpdate.isActive());
    form->MeterUpdateTimerTimer();
    EXPECT_EQ(refreshes, 2);

    // The MIDI button is released by a second click.
    form->EnableMIDIToolButton->Click();
    EXPECT_FALSE(engine->IsMidiControllersEnabled());
    EXPECT_FALSE(form->EnableMIDIToolButton->Down());
    EXPECT_FALSE(form->MeterAndClockUpdate.isActive());
    form->MeterUpdateTimerTimer();
    EXPECT_EQ(refreshes, 2);
    MainFormHooks().RefreshAllForms = nullptr;
}

TEST_F(TransportTest, ANewOutputIsHeardAtOnceAndTheStatusBarSaysWhere)
{
    form->EnableAudioItemClick();
    ASSERT_TRUE(engine->IsAudioEnabled());
    EXPECT_EQ(engine->OutputStreamSlot(0), -1);
    EXPECT_EQ(form->StatusBar->Panel(1).Text, QStringLiteral("Audio is on; no output contraption is in the patch."));
    ASSERT_NE(Create("SoundOut", QPoint(20, 20)), nullptr);
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_GE(engine->OutputStreamSlot(0), 0);
    EXPECT_EQ(form->StatusBar->Panel(1).Text, QStringLiteral("Playing on Silent Output"));
    // Deleting it closes the output again.
    LeftClick(Body(Doc().GetContraption(0)->PatcherNode));
    form->ClearItemClick();
    EXPECT_EQ(engine->OutputStreamSlot(0), -1);
}

TEST_F(TransportTest, TheCpuLoadPanelSaysWhenTheStreamIsClosed)
{
    // A tone playing: the panel shows the load within a second or two.
    MakeTone();
    QTest::mouseClick(form->EnableAudioToolButton, Qt::LeftButton, {}, form->EnableAudioToolButton->rect().center());
    ASSERT_TRUE(engine->IsAudioEnabled());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->StatusBar->Panel(0).Text.startsWith(QStringLiteral("CPU Load: ")); }, 3000));
    // The user deletes the SoundOut: audio stays on with the stream closed,
    // and the panel says so instead of keeping the last reading.
    Panel().setFocus();
    LeftClick(Body(out->PatcherNode));
    QTest::keyClick(form->windowHandle(), Qt::Key_Delete);
    ASSERT_FALSE(engine->HasSoundOut());
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->StatusBar->Panel(0).Text == QLatin1String(TMainForm::StreamClosedText); }, 3000))
        << form->StatusBar->Panel(0).Text.toStdString();
}

TEST_F(TransportTest, TheTempoEditSetsTheTempoAndALoadSetsTheEdit)
{
    form->TempoNumberEdit->Step(1, false);
    EXPECT_EQ(Doc().GetTempo(), 121.0);
    EXPECT_TRUE(Doc().IsModified());
    AnswerFileDialog(QString::fromStdString(PathOf("tempo.plh")));
    form->FileSaveAsItemClick();
    ASSERT_FALSE(Doc().IsModified());
    Doc().SetTempo(90);
    // Reverting shows the document's tempo without touching the document.
    AnswerBox(QMessageBox::Yes);
    form->FileRevertItemClick();
    EXPECT_EQ(Doc().GetTempo(), 121.0);
    EXPECT_EQ(form->TempoNumberEdit->Value(), 121.0);
    EXPECT_FALSE(Doc().IsModified());
}

TEST_F(TransportTest, MeterAndTransportToolbarsChangeShapeOnTheSides)
{
    form->InputMetersToolbar->SetParent(form->LeftDock);
    EXPECT_EQ(form->InputMetersToolbar->DockedTo(), form->LeftDock);
    for (const KVMeter* m : form->InputMeters) {  // hidden ones too
        EXPECT_EQ(m->size(), QSize(22, 77));
        EXPECT_EQ(m->Orientation(), trVertical);
    }
    EXPECT_EQ(form->OutputMeters[0]->size(), QSize(77, 22));
    EXPECT_EQ(form->TopDock->ArrangeLock(), 0);
    EXPECT_EQ(form->DeferredDock, nullptr);
    form->InputMetersToolbar->SetParent(form->TopDock);
    for (const KVMeter* m : form->InputMeters) {
        EXPECT_EQ(m->size(), QSize(77, 22));
        EXPECT_EQ(m->Orientation(), trHorizontal);
    }
    form->OutputMetersToolbar->SetParent(form.get());  // floating: upright too
    EXPECT_EQ(form->OutputMeters[3]->size(), QSize(22, 77));
    form->OutputMetersToolbar->SetParent(form->BottomDock);
    EXPECT_EQ(form->OutputMeters[3]->size(), QSize(77, 22));

    const std::vector<QWidget*> wide{form->Image1, form->DockToolbarSep5, form->DockToolbarSep6, form->TempoNumberEdit,
                                     form->TimecodePanel};
    form->TransportToolbar->SetParent(form->RightDock);
    for (const QWidget* w : wide)
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    form->TransportToolbar->SetParent(form.get());
    for (const QWidget* w : wide)
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    form->TransportToolbar->SetParent(form->LeftDock);
    EXPECT_TRUE(form->TempoNumberEdit->isHidden());
    form->TransportToolbar->SetParent(form->TopDock);
    EXPECT_FALSE(form->TempoNumberEdit->isHidden());
    EXPECT_EQ(form->TopDock->ArrangeLock(), 0);
    EXPECT_EQ(form->LeftDock->ArrangeLock(), 0);
}

TEST_F(TransportTest, ViewCommands)
{
    const int clientWidth = form->width();
    // Status bar.
    form->ViewMenuClick();
    EXPECT_TRUE(form->StatusBarItem->isChecked());
    form->StatusBarItem->trigger();
    EXPECT_TRUE(form->StatusBar->isHidden());
    EXPECT_FALSE(form->StatusBarItem->isChecked());
    form->StatusBarItem->trigger();
    EXPECT_FALSE(form->StatusBar->isHidden());

    // Without the properties pane the patcher pane fills the window.
    form->PropertiesPaneItem->trigger();
    EXPECT_TRUE(form->ScrollBox->isHidden());
    EXPECT_TRUE(form->WinSplit1->isHidden());
    EXPECT_EQ(form->Panel2->width(), clientWidth);
    form->ViewMenuClick();
    EXPECT_FALSE(form->PropertiesPaneItem->isChecked());
    // Back: the full-width pane takes half the window.
    form->PropertiesPaneItem->trigger();
    EXPECT_FALSE(form->ScrollBox->isHidden());
    EXPECT_FALSE(form->WinSplit1->isHidden());
    EXPECT_EQ(form->Panel2->width(), clientWidth / 2);
    EXPECT_EQ(form->WinSplit1->x(), form->Panel2->x() + clientWidth / 2);

    // Without the patcher pane the properties pane takes its place.
    form->PatcherPaneItem->trigger();
    EXPECT_TRUE(form->Panel2->isHidden());
    EXPECT_TRUE(form->WinSplit1->isHidden());
    EXPECT_EQ(form->ScrollBox->x(), 0);
    form->PatcherPaneItem->trigger();
    EXPECT_FALSE(form->Panel2->isHidden());
    EXPECT_EQ(form->ScrollBox->x(), form->WinSplit1->x() + 3);

    // Toolbars shown and hidden from View > Toolbars.
    form->ToolbarsItemClick();
    EXPECT_TRUE(form->InputMetersItem->isChecked());
    form->InputMetersItem->trigger();
    EXPECT_FALSE(form->InputMetersToolbar->Visible());
    form->ToolbarsItemClick();
    EXPECT_FALSE(form->InputMetersItem->isChecked());
    EXPECT_TRUE(form->StandardItem->isChecked());
    form->InputMetersItem->trigger();
    EXPECT_TRUE(form->InputMetersToolbar->Visible());
}

TEST_F(TransportTest, ThePaneCommandsLeaveTheMenuBarAboveTheToolbars)
{
    const int menuBottom = form->MainMenu->geometry().bottom();
    ASSERT_GT(menuBottom, 0);
    // Properties pane off and on; the patcher pane off and on beside it.
    for (QAction* item :
         {form->PropertiesPaneItem, form->PropertiesPaneItem, form->PatcherPaneItem, form->PatcherPaneItem}) {
        Choose(form->ViewMenu, item);
        EXPECT_EQ(form->MainMenu->geometry().top(), 0) << item->text().toStdString();
        EXPECT_GT(form->TopDock->y(), menuBottom) << item->text().toStdString();
        EXPECT_GT(form->Panel2->y(), form->TopDock->geometry().bottom()) << item->text().toStdString();
        // File is still there to be clicked.
        ASSERT_TRUE(OpenMenu(form->FileMenu)) << item->text().toStdString();
        form->FileMenu->hide();
    }
    EXPECT_FALSE(form->ScrollBox->isHidden());
    EXPECT_FALSE(form->Panel2->isHidden());
}

TEST_F(TransportTest, ToolbarsOnTheLeftEdgeStayWhateverPanesShow)
{
    form->TransportToolbar->SetParent(form->LeftDock);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->PlayToolButton->isVisible());
    // The button's place on the window, and what lies there.
    auto onWindow = [&](QWidget* w) { return w->mapTo(form.get(), w->rect().center()); };
    auto shows = [&](QWidget* w) {
        return w->isVisible() && form->childAt(onWindow(w)) == w && !w->visibleRegion().isEmpty();
    };

    // Patcher pane hidden: the dock moves to the window's left edge, and the
    // properties pane starts beside it.
    Choose(form->ViewMenu, form->PatcherPaneItem);
    ASSERT_TRUE(form->Panel2->isHidden());
    EXPECT_TRUE(form->TransportToolbar->isVisible());
    EXPECT_TRUE(shows(form->PlayToolButton));
    EXPECT_TRUE(shows(form->EnableAudioToolButton));
    EXPECT_EQ(form->LeftDock->x(), 0);
    EXPECT_EQ(form->ScrollBox->x(), form->LeftDock->width());
    ASSERT_TRUE(OpenMenu(form->ViewMenu));
    EXPECT_FALSE(form->PatcherPaneItem->isChecked());
    form->ViewMenu->hide();
    ASSERT_TRUE(OpenMenu(form->ViewMenu));
    QTest::mouseClick(form->ViewMenu->windowHandle(), Qt::LeftButton, {},
                      form->ViewMenu->actionGeometry(form->ToolbarsItem->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ToolbarsItem->isVisible(); }, 2000));
    EXPECT_TRUE(form->TransportItem->isChecked());
    form->ToolbarsItem->hide();
    form->ViewMenu->hide();

    // Play on the left edge is the user's to click.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onWindow(form->PlayToolButton));
    EXPECT_TRUE(Doc().IsClockRunning());
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onWindow(form->PlayToolButton));
    EXPECT_FALSE(Doc().IsClockRunning());

    // The properties pane hidden as well: the toolbar still shows.
    Choose(form->ViewMenu, form->PropertiesPaneItem);
    ASSERT_TRUE(form->ScrollBox->isHidden());
    EXPECT_TRUE(shows(form->PlayToolButton));

    // Both panes back: the dock is on the patcher pane's left edge again.
    Choose(form->ViewMenu, form->PatcherPaneItem);
    Choose(form->ViewMenu, form->PropertiesPaneItem);
    ASSERT_FALSE(form->Panel2->isHidden());
    ASSERT_FALSE(form->ScrollBox->isHidden());
    EXPECT_EQ(form->LeftDock->parentWidget(), form->Panel2);
    EXPECT_EQ(form->LeftDock->x(), 0);
    EXPECT_EQ(form->PatcherPanel->x(), form->LeftDock->width());
    EXPECT_EQ(form->Panel2->x(), 0);
    EXPECT_TRUE(shows(form->PlayToolButton));
    EXPECT_EQ(form->TransportToolbar->DockedTo(), form->LeftDock);
}

TEST_F(TransportTest, NarrowingTheWindowKeepsThePanesInProportion)
{
    form->resize(800, 600);
    QCoreApplication::processEvents();
    form->Panel2->resize(200, form->Panel2->height());
    form->resize(400, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Panel2->width(), 100);
    EXPECT_EQ(form->WinSplit1->MaxTargetSize(), 370u);
    EXPECT_EQ(form->ScrollBox->width(), 400 - 100 - 3);
    // A pane that would come closer than 30 pixels to the right edge.
    form->resize(800, 600);
    form->Panel2->resize(760, form->Panel2->height());
    form->resize(200, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Panel2->width(), 170);
    // Widening leaves the pane alone.
    form->resize(900, 600);
    EXPECT_EQ(form->Panel2->width(), 170);
    EXPECT_EQ(form->WinSplit1->MaxTargetSize(), 870u);
}

TEST_F(TransportTest, TheLevelMeterDialogShowsAndHidesMeters)
{
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TConfigLevelMetersForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->InputCheckBoxes[0]->setChecked(false);
        dialog->InputCheckBoxes[3]->setChecked(true);
        dialog->OKButtonClick();
    });
    form->MetersPopup->actions().first()->trigger();
    EXPECT_TRUE(form->InputMeters[0]->isHidden());
    EXPECT_FALSE(form->InputMeters[3]->isHidden());
    EXPECT_FALSE(form->OutputMeters[0]->isHidden());
}

TEST_F(TransportTest, TheVolumeControlNeedsADesktopMixer)
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir bin;
    qputenv("PATH", bin.path().toLocal8Bit());
    form->ViewMenuClick();
    EXPECT_FALSE(form->VolumeControlItem->isEnabled());
    const QString mixer = bin.filePath(QStringLiteral("pavucontrol"));
    {
        QFile f(mixer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    form->ViewMenuClick();
    EXPECT_TRUE(form->VolumeControlItem->isEnabled());
    EXPECT_EQ(TMainForm::VolumeControlProgram(), mixer);
    qputenv("PATH", path);
}

// ---- starting audio that fails --------------------------------------------------

namespace {

// An engine whose only output device refuses to open, and no silent device
// to stand in.
class BrokenDeviceTest : public MainFormTest {
protected:
    BrokenDeviceTest()
        : broken({}, {{"Busy Out", 2, platform::WaveResult::DeviceBusy}}), brokenDevices({&broken}, broken.Clock())
    {
    }
    void SetUp() override
    {
        MainFormTest::SetUp();
        engine = std::make_unique<TRealTimeEngine>(brokenDevices, midi, &server);
        Show();
        ASSERT_NE(Create("SoundOut", QPoint(20, 20)), nullptr);
    }

    platform::TestWaveBackend broken;
    platform::WaveDeviceRegistry brokenDevices;
};

}  // namespace

TEST_F(BrokenDeviceTest, TheTransportFollowsTheEngineWhenStartingAudioFails)
{
    EXPECT_THROW(form->EnableAudioToolButton->Click(), std::runtime_error);
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_FALSE(form->EnableAudioToolButton->Down());
    EXPECT_FALSE(form->EnableAudioItem->isChecked());
    EXPECT_FALSE(form->CPULoadUpdate.isActive());
    EXPECT_FALSE(form->MeterAndClockUpdate.isActive());

    EXPECT_THROW(form->PlayFromStartToolButton->Click(), std::runtime_error);
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_FALSE(form->EnableAudioToolButton->Down());
    EXPECT_EQ(form->PlayToolButton->Down(), Doc().IsClockRunning());
}

// ---- what the patch sounds like ---------------------------------------------------

namespace {

// An engine on a device whose buffers the test takes back itself, with the
// samples the patch wrote into them.
class HeardPatchTest : public MainFormTest {
protected:
    HeardPatchTest() : output({}, {{"Test Out", 2}}), outputDevices({&output}, output.Clock()) {}
    void SetUp() override
    {
        MainFormTest::SetUp();
        engine = std::make_unique<TRealTimeEngine>(outputDevices, midi, &server);
        Show();
    }
    void TearDown() override
    {
        StopAudioWhilePlaying();
        MainFormTest::TearDown();
    }
    // Audio off while the device keeps handing buffers back, as a device does.
    void StopAudioWhilePlaying()
    {
        if (!engine || !engine->IsAudioEnabled())
            return;
        std::atomic<bool> stopped{false};
        std::thread device([&] {
            while (!stopped) {
                if (!output.CompleteNext(platform::WaveDirection::Output, 0))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        form->EnableAudioToolButton->Click();
        stopped = true;
        device.join();
    }

    platform::TestWaveBackend output;
    platform::WaveDeviceRegistry outputDevices;
};

}  // namespace

TEST_F(HeardPatchTest, APatchBuiltWithTheMouseSoundsAsTheCoreRendersIt)
{
    PLContraption* gen = Create("TestGen", QPoint(20, 20));
    PLContraption* mixer = Create("M2Mixer", QPoint(20, 110));
    PLContraption* out = Create("SoundOut", QPoint(20, 200));
    ASSERT_TRUE(gen && mixer && out);
    MGPropertyTable* table = gen->GetProcessor()->GetPropertyTable();
    static_cast<MGDoubleProperty*>(table->FindProperty("Amplitude"))->Set(0.5);
    static_cast<MGDoubleProperty*>(table->FindProperty("Frequency"))->Set(1000.0);
    // What an editor would set: the mixer's gains, which start at 0.
    MGPropertyTable* gains = mixer->GetProcessor()->GetPropertyTable();
    static_cast<MGDoubleProperty*>(gains->FindProperty("MasterGain"))->Set(1.0);
    static_cast<MGDoubleProperty*>(gains->FindProperty("Gain_0"))->Set(0.8);
    Wire(gen, 0, mixer, 0);
    Wire(mixer, 0, out, 0);
    Wire(mixer, 0, out, 1);
    const std::string path = PathOf("heard.plh");
    AnswerFileDialog(QString::fromStdString(path));
    form->FileSaveAsItemClick();
    ASSERT_FALSE(Doc().IsModified());

    // What the device is given, buffer after buffer: first the buffers
    // queued silent when the stream opened, then the patch's, the first of
    // them faded in.
    form->EnableAudioToolButton->Click();
    ASSERT_TRUE(engine->IsAudioEnabled());
    platform::TestWaveDevice* device =
        output.WaitOpenDevice(platform::WaveDirection::Output, 0, std::chrono::milliseconds(5000));
    ASSERT_NE(device, nullptr);
    const int queuedSilent = engine->WaveStream().OutputBufferCount();
    const std::size_t bufferFrames = static_cast<std::size_t>(engine->WaveStream().OutputBufferSize()) / 4;
    std::vector<std::vector<std::int16_t>> buffers;
    while (buffers.size() < static_cast<std::size_t>(queuedSilent) + 4) {
        // Each buffer handed back is computed and queued again before the
        // next goes, so the device never runs dry.
        ASSERT_TRUE(device->WaitQueued(queuedSilent, std::chrono::milliseconds(5000)));
        buffers.emplace_back();
        ASSERT_TRUE(device->CompleteNext(&buffers.back()));
    }
    StopAudioWhilePlaying();
    ASSERT_FALSE(engine->IsAudioEnabled());
    for (int b = 0; b < queuedSilent; ++b) {
        EXPECT_TRUE(std::all_of(buffers[static_cast<std::size_t>(b)].begin(),
                                buffers[static_cast<std::size_t>(b)].end(), [](std::int16_t v) { return v == 0; }));
    }
    std::vector<std::int16_t> heard;
    for (std::size_t b = static_cast<std::size_t>(queuedSilent); b < buffers.size(); ++b)
        heard.insert(heard.end(), buffers[b].begin(), buffers[b].end());

    // The same patch read afresh and rendered offline by the core: the
    // same samples, after the faded first buffer.
    form->ReopenItemClick(path);
    ASSERT_EQ(Doc().GetContraptionCount(), 3);
    const std::size_t frames = heard.size() / 2;
    std::vector<short> rendered(2 * frames);
    ASSERT_EQ(RenderExportChunk(Doc(), rendered.data(), static_cast<std::uint32_t>(frames)),
              static_cast<int>(frames / 256));
    const std::size_t from = 2 * bufferFrames;
    EXPECT_TRUE(std::equal(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end(),
                           rendered.begin() + static_cast<std::ptrdiff_t>(from)));
    const auto loudest = *std::max_element(heard.begin(), heard.end());
    EXPECT_GT(loudest, 8000);       // a tone, not silence
    EXPECT_EQ(heard[0], heard[1]);  // the same on both sides
}
