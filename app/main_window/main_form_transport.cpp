// The main window's transport, meters, timers, status bar and View menu.

#include "app/main_window/main_form.h"

#include "app/main_window/main_form_hooks.h"
#include "app/main_window/status_bar.h"
#include "app/services/app_settings.h"
#include "app/windows/config_level_meters_form.h"
#include "controls/align_layout.h"
#include "controls/level_meter.h"
#include "controls/number_edit.h"
#include "controls/patterned_scroll_box.h"
#include "controls/splitter.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/model/contraption.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/form_support.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <set>

// ---- the transport ----------------------------------------------------------

void TMainForm::UpdateTransportControls()
{
    // The play button and menu item show the document's clock; with no document they show it
    // stopped.
    const bool running = document && document->IsClockRunning();
    PlayToolButton->SetDown(running);
    PlayItem->setChecked(running);

    // The CPU load timer runs only with audio on; the meter timer runs while audio or MIDI
    // controllers are on, since MeterUpdateTimerTimer also brings the editors up to date for the
    // controllers.
    if (engine.IsAudioEnabled()) {
        EnableAudioItem->setChecked(true);
        EnableAudioToolButton->SetDown(true);
        if (!CPULoadUpdate.isActive())
            CPULoadUpdate.start();
        if (!MeterAndClockUpdate.isActive())
            MeterAndClockUpdate.start();
    } else {
        if (engine.IsMidiControllersEnabled()) {
            if (!MeterAndClockUpdate.isActive())
                MeterAndClockUpdate.start();
        } else {
            MeterAndClockUpdate.stop();
        }
        EnableAudioItem->setChecked(false);
        EnableAudioToolButton->SetDown(false);
        // Turning audio off empties all meters and the CPU load panel, so no old reading stays.
        CPULoadUpdate.stop();
        for (KVMeter* meter : InputMeters)
            meter->ClearValues();
        for (KVMeter* meter : OutputMeters)
            meter->ClearValues();
        StatusBar->SetPanelText(0, QString());
    }
    EnableMIDIToolButton->SetDown(engine.IsMidiControllersEnabled());
    // The menu check copies the button's state rather than asking the engine again, so the two
    // agree.
    EnableMIDIControllersItem->setChecked(EnableMIDIToolButton->Down());
    ChaseSyncItem->setChecked(engine.IsChaseSyncEnabled());
    UpdateAudioDeviceText();
}

void TMainForm::UpdateAudioDeviceText()
{
    // Which devices the patch plays on: the silent device and why, or the
    // names of the output devices opened.
    QString text;
    if (engine.IsAudioEnabled()) {
        if (!engine.FallbackReason().empty()) {
            text = QString::fromStdString(engine.FallbackReason());
        } else {
            const KVWaveStream& stream = engine.WaveStream();
            std::vector<std::string> names;
            // Each engine slot with an open stream slot contributes its output device's name; a
            // device index outside 1 to the list's end is passed over, and a name that two slots
            // share appears once.
            for (int slot = 0; slot < TRealTimeEngine::kSlots; ++slot) {
                const int streamSlot = engine.OutputStreamSlot(slot);
                if (streamSlot < 0)
                    continue;
                const int device = stream.OutputDevices(streamSlot);
                const auto& list = stream.OutputDeviceList();
                if (device > 0 && device < static_cast<int>(list.size()) &&
                    std::find(names.begin(), names.end(), list[static_cast<std::size_t>(device)]) == names.end())
                    names.push_back(list[static_cast<std::size_t>(device)]);
            }
            // With audio on but no output contraption, no device was opened, and the text says so
            // instead of naming none.
            if (names.empty()) {
                text = QStringLiteral("Audio is on; no output contraption is in the patch.");
            } else {
                QStringList devices;
                for (const std::string& n : names)
                    devices << QString::fromStdString(n);
                text = QStringLiteral("Playing on ") + devices.join(QStringLiteral(", "));
            }
        }
    }
    StatusBar->SetPanelText(1, text);
}

void TMainForm::ControlMenuClick()
{
    // The Control menu's items are enabled from the engine each time it opens; Parameter
    // Modulation is enabled only when its hook is set.
    EnableAudioItem->setEnabled(engine.CanEnableAudio());
    EnableMIDIControllersItem->setEnabled(engine.CanEnableMidiControllers());
    ChaseSyncItem->setEnabled(engine.CanChaseSync());
    ConfigureModulationItem->setEnabled(static_cast<bool>(MainFormHooks().ConfigureModulation));
}

void TMainForm::EnableAudioItemClick()
{
    // The controls follow the engine afterwards, also when starting fails.
    const ControlsResync resync{this};
    if (engine.IsAudioEnabled()) {
        // The wait cursor shows while the stream stops; starting has none.
        const PLWaitCursor wait;
        engine.StopAudio();
    } else {
        engine.StartAudio();
    }
}

void TMainForm::EnableMIDIControllersItemClick()
{
    const ControlsResync resync{this};
    if (engine.IsMidiControllersEnabled())
        engine.DisableMidiControllers();
    else
        engine.EnableMidiControllers();
}

void TMainForm::ChaseSyncItemClick()
{
    const ControlsResync resync{this};
    if (engine.IsChaseSyncEnabled())
        engine.DisableChaseSync();
    else
        engine.EnableChaseSync();
}

void TMainForm::ConfigureModulationItemClick()
{
    if (MainFormHooks().ConfigureModulation)
        MainFormHooks().ConfigureModulation();
}

void TMainForm::PlayFromStartToolButtonClick() { StartOrStopClock(true); }

void TMainForm::PlayToolButtonClick() { StartOrStopClock(false); }

void TMainForm::StartOrStopClock(bool fromStart)
{
    if (!document)
        return;
    const ControlsResync resync{this};
    // One button starts and stops: a running clock is stopped and nothing else happens.
    if (document->IsClockRunning()) {
        document->StopClock();
        return;
    }
    // Play from start rewinds to zero first; plain play continues from where the clock stopped.
    if (fromStart)
        document->SetClockPosition(0.0);
    document->StartClock();
    // Starting the clock also turns audio on when it was off.
    if (!engine.IsAudioEnabled())
        engine.StartAudio();
}

void TMainForm::StopToolButtonClick()
{
    if (document)
        document->StopClock();
    UpdateTransportControls();
}

void TMainForm::GTSToolButtonClick()
{
    if (document) {
        document->StopClock();
        document->SetClockPosition(0.0);
    }
    // The timecode is reset here at once, since the meter timer writes it only while audio is on.
    TimecodePanel->setText(QStringLiteral("000 \u00B7 0"));
    UpdateTransportControls();
}

void TMainForm::TempoNumberEditChange(double value)
{
    if (document)
        document->SetTempo(value);
    // UpdateFileCommands lets Save and Revert show whatever the new tempo did to the document's
    // state.
    UpdateFileCommands();
}

// ---- timers and the status bar ------------------------------------------------

QString TMainForm::CpuLoadText(double load) { return QString::asprintf("CPU Load: %3.2f", load * 100.0); }

QString TMainForm::ClockText(int ticks)
{
    // 24 ticks make a beat and 4 beats a bar; bars count from 0, beats from 1. For example, 130
    // ticks give 5 beats, so bar 1, beat 2, shown as 1 · 2.
    const int beats = ticks / 24;
    const int bar = beats / 4;
    const int beat = beats % 4 + 1;
    return QString::number(bar) + QStringLiteral(" \u00B7 ") + QString::number(beat);
}

void TMainForm::CPULoadUpdateTimer()
{
    // Audio on with nothing to play on leaves the stream closed: it has no
    // load, and the last reading would stand still.
    const KVWaveStream& stream = engine.WaveStream();
    StatusBar->SetPanelText(0, stream.Active() ? CpuLoadText(stream.CpuLoad()) : QString::fromLatin1(StreamClosedText));
    // The panel is drawn by its owner: a new reading repaints it even when
    // the text stays.
    StatusBar->update(StatusBar->PanelRect(0));
}

void TMainForm::MeterUpdateTimerTimer()
{
    if (engine.IsAudioEnabled()) {
        // Meters, timecode and, when locked, tempo come from one snapshot, so they all show the
        // same moment.
        const MeterSnapshot snapshot = engine.GetDisplaySnapshot();
        // Eight meters per row, as the meter arrays hold; channel 0 takes the left peak and
        // channel 1 the right.
        for (std::size_t i = 0; i < 8; ++i) {
            InputMeters[i]->SetValues(0, snapshot.inputPeaks[i].left);
            InputMeters[i]->SetValues(1, snapshot.inputPeaks[i].right);
            OutputMeters[i]->SetValues(0, snapshot.outputPeaks[i].left);
            OutputMeters[i]->SetValues(1, snapshot.outputPeaks[i].right);
        }
        TimecodePanel->setText(ClockText(snapshot.clockPosition));
        // While sync is locked, the tempo edit follows the engine's tempo.
        if (snapshot.syncLocked)
            TempoNumberEdit->SetValue(snapshot.tempo);
    }
    if (engine.IsMidiControllersEnabled()) {
        // What the audio thread noted for the editors, then their controls.
        if (document) {
            for (int i = 0; i < document->GetContraptionCount(); ++i)
                document->GetContraption(i)->DeliverDeferredRefresh();
        }
        if (MainFormHooks().RefreshAllForms)
            MainFormHooks().RefreshAllForms();
    }
}

void TMainForm::StatusBarDrawPanel(QPainter& painter, int index, const QRect& rect)
{
    // Only panel 0 is drawn here, and only while audio is on; other panels and the off state are
    // left to the status bar.
    if (index != 0 || !engine.IsAudioEnabled())
        return;
    const QPalette& pal = StatusBar->palette();
    painter.fillRect(rect, pal.color(QPalette::Button));
    // The text is red when TakeDropoutFlag answers true at the moment of drawing; otherwise it
    // uses the palette's button text colour.
    painter.setPen(engine.TakeDropoutFlag() ? QColor(Qt::red) : pal.color(QPalette::ButtonText));
    // The text is inset 2 pixels from the panel's top left corner.
    const QRect text = rect.adjusted(2, 2, 0, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, StatusBar->Panel(0).Text);
}

// ---- the View menu -------------------------------------------------------------

QString TMainForm::VolumeControlProgram()
{
    // The first of these programs found on the search path is used; an empty result disables the
    // View menu's volume control item.
    for (const char* program : {"pavucontrol", "pavucontrol-qt", "pwvucontrol"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void TMainForm::ViewMenuClick()
{
    // The View menu's checks are set from what is actually visible each time it opens.
    StatusBarItem->setChecked(!StatusBar->isHidden());
    PatcherPaneItem->setChecked(!Panel2->isHidden());
    PropertiesPaneItem->setChecked(!ScrollBox->isHidden());
    VolumeControlItem->setEnabled(!VolumeControlProgram().isEmpty());
}

void TMainForm::ToolbarsItemClick()
{
    StandardItem->setChecked(StandardToolbar->Visible());
    TransportItem->setChecked(TransportToolbar->Visible());
    InputMetersItem->setChecked(InputMetersToolbar->Visible());
    OutputMetersItem->setChecked(OutputMetersToolbar->Visible());
}

void TMainForm::StandardItemClick() { StandardToolbar->setVisible(!StandardToolbar->Visible()); }

void TMainForm::TransportItemClick() { TransportToolbar->setVisible(!TransportToolbar->Visible()); }

void TMainForm::InputMetersItemClick() { InputMetersToolbar->setVisible(!InputMetersToolbar->Visible()); }

void TMainForm::OutputMetersItemClick() { OutputMetersToolbar->setVisible(!OutputMetersToolbar->Visible()); }

void TMainForm::StatusBarItemClick()
{
    // The bar takes the opposite of the item's check, and the check is then read back from the
    // bar, so it matches what the bar did.
    StatusBar->setVisible(!StatusBarItem->isChecked());
    StatusBarItem->setChecked(!StatusBar->isHidden());
}

void TMainForm::ApplyPaneWidthRule()
{
    KVAlignLayout* layout = KVAlignLayout::Of(Panel2);
    layout->SetAlign(Panel2, alLeft);
    // A pane within PaneMargin of the window's full width would leave the properties no room, so
    // it is set to half the window, for example 400 in a window 800 wide.
    const int clientWidth = width();
    if (Panel2->width() >= clientWidth - PaneMargin)
        SetPatcherPaneWidth(clientWidth / 2);
}

void TMainForm::ShowPatcherPaneBesideProperties()
{
    // The splitter sits at the pane's right edge and sizes it.
    KVAlignLayout* layout = KVAlignLayout::Of(Panel2);
    WinSplit1->SetTargetControl(Panel2);
    layout->SetAlign(WinSplit1, alLeft, Panel2);
    Panel2->show();
    WinSplit1->show();
    layout->Realign();
}

void TMainForm::PatcherPaneItemClick()
{
    // The check is toggled here by hand and then drives the layout: hiding the pane hides its
    // splitter too; shown beside visible properties, it goes left with the splitter; otherwise it
    // fills the window.
    PatcherPaneItem->setChecked(!PatcherPaneItem->isChecked());
    KVAlignLayout* layout = KVAlignLayout::Of(Panel2);
    if (!PatcherPaneItem->isChecked()) {
        WinSplit1->hide();
        Panel2->hide();
    } else if (!ScrollBox->isHidden()) {
        ApplyPaneWidthRule();
        ShowPatcherPaneBesideProperties();
    } else {
        layout->SetAlign(Panel2, alClient);
        Panel2->show();
    }
    // The left dock moves to whichever of the pane and the window is now showing.
    PlaceLeftDock();
    layout->Realign();
}

void TMainForm::PlaceLeftDock()
{
    // The dock lives in the pane while the pane is shown and in the window otherwise; when it is
    // already there, nothing moves.
    QWidget* host = Panel2->isHidden() ? static_cast<QWidget*>(this) : Panel2;
    if (LeftDock->parentWidget() == host)
        return;
    // It leaves its old layout before reparenting, so that layout no longer places it.
    if (KVAlignLayout* from = KVAlignLayout::Of(LeftDock))
        from->removeWidget(LeftDock);
    LeftDock->setParent(host);
    // In the window the pane and the splitter, its other left-aligned
    // children, are hidden with it.
    KVAlignLayout* to = KVAlignLayout::Of(LeftDock);
    to->SetAlign(LeftDock, alLeft);
    LeftDock->show();
    to->Realign();
}

void TMainForm::PropertiesPaneItemClick()
{
    PropertiesPaneItem->setChecked(!PropertiesPaneItem->isChecked());
    KVAlignLayout* layout = KVAlignLayout::Of(Panel2);
    // Showing the properties puts a visible patcher pane on the left with its splitter; hiding
    // them lets the pane fill the window and hides the splitter too.
    if (PropertiesPaneItem->isChecked()) {
        if (!Panel2->isHidden()) {
            ApplyPaneWidthRule();
            ShowPatcherPaneBesideProperties();
        }
        ScrollBox->show();
    } else if (!ScrollBox->isHidden()) {
        ScrollBox->hide();
        WinSplit1->hide();
        layout->SetAlign(Panel2, alClient);
    }
    layout->Realign();
}

void TMainForm::VolumeControlItemClick()
{
    const QString program = VolumeControlProgram();
    if (!program.isEmpty())
        QProcess::startDetached(program, {});
}

void TMainForm::ConfigureLevelMetersItemClick()
{
    const PLMeterRow inputs = MeterRow(InputMeters);
    const PLMeterRow outputs = MeterRow(OutputMeters);
    // An existing level meters form is reused; otherwise a dialog made on the stack lasts for this
    // call only.
    if (ConfigLevelMetersForm) {
        ConfigLevelMetersForm->SetMeters(inputs, outputs);
        ConfigLevelMetersForm->exec();
        return;
    }
    TConfigLevelMetersForm dialog(this);
    dialog.SetMeters(inputs, outputs);
    dialog.exec();
}

// ---- toolbars changing docks -----------------------------------------------------

void TMainForm::InputMetersToolbarDockChangingHidden(TEdgeDock* newDock)
{
    MetersDockChangingHidden(InputMetersToolbar, InputMeters, newDock);
}

void TMainForm::OutputMetersToolbarDockChangingHidden(TEdgeDock* newDock)
{
    MetersDockChangingHidden(OutputMetersToolbar, OutputMeters, newDock);
}

void TMainForm::MetersDockChangingHidden(TDockToolbar* toolbar, std::array<KVMeter*, 8>& meters, TEdgeDock* newDock)
{
    // The dock being left holds its updates from here until OutputMetersToolbarDockChanged ends
    // them and clears DeferredDock.
    DeferredDock = toolbar->DockedTo();
    if (DeferredDock)
        DeferredDock->BeginUpdate();
    // On the top or bottom dock the meters lie 77 by 22, on a side dock 22 by 77, with the
    // orientation to match.
    const bool across = newDock == TopDock || newDock == BottomDock;
    for (KVMeter* meter : meters) {
        meter->resize(across ? QSize(77, 22) : QSize(22, 77));
        meter->SetOrientation(across ? trHorizontal : trVertical);
    }
}

void TMainForm::TransportToolbarDockChangingHidden(TEdgeDock* newDock)
{
    DeferredDock = TransportToolbar->DockedTo();
    if (DeferredDock)
        DeferredDock->BeginUpdate();
    // Floating, with no new dock, counts as horizontal; on a side dock the image, the two
    // separators, the tempo edit and the timecode are hidden.
    const bool horizontal = !newDock || newDock == TopDock || newDock == BottomDock;
    for (QWidget* w :
         std::initializer_list<QWidget*>{Image1, DockToolbarSep5, DockToolbarSep6, TempoNumberEdit, TimecodePanel})
        w->setVisible(horizontal);
}

void TMainForm::OutputMetersToolbarDockChanged()
{
    // DeferredDock is taken and cleared before EndUpdate, so a second call finds nothing to end.
    if (DeferredDock) {
        TEdgeDock* dock = DeferredDock;
        DeferredDock = nullptr;
        dock->EndUpdate();
    }
}
