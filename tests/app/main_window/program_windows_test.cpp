// The main window with the program's dialogs and hooks as the program makes
// them: the menu commands open the audio settings, modulation and export
// windows, editors open in the properties pane, and everything is let go
// again in order.

#include "tests/app/main_window/main_form_test_support.h"

#include "app/main_window/main_form_hooks.h"
#include "app/program_windows.h"
#include "app/windows/about_form.h"
#include "app/windows/config_level_meters_form.h"
#include "app/windows/initial_help_form.h"
#include "app/windows/unknown_contraptions_form.h"
#include "controls/patterned_scroll_box.h"
#include "engine/model/contraption_form_state.h"
#include "engine/ui/config_automation_form.h"
#include "engine/ui/quick_map_midi_form.h"
#include "engine/ui/settings_form.h"
#include "forms/contraption_form.h"
#include "forms/preset_menu_form.h"
#include "forms/set_value_form.h"
#include "soundfile/ui/directory_selection_form.h"
#include "soundfile/ui/export_as_wave_form.h"
#include "soundfile/ui/progress_form.h"

#include <QScrollBar>
#include <QTimer>

using namespace mainwindow;

namespace {

class ProgramWindowsTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        PLInstallProgramHooks();
        Show();
        dialogs = std::make_unique<PLProgramDialogs>(form.get(), *engine);
    }
    void TearDown() override
    {
        dialogs.reset();
        MainFormTest::TearDown();
        PLRemoveProgramHooks();
    }

    // Triggers an item, closes the modal window its command runs, and
    // answers that window's class name (empty when none ran).
    static QString ModalOpenedBy(QAction* item)
    {
        QString name;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&name] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                name = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        poll.start(5);
        item->trigger();
        return name;
    }

    std::unique_ptr<PLProgramDialogs> dialogs;
};

}  // namespace

TEST_F(ProgramWindowsTest, TheDialogsExistAndTheMenusOpenThem)
{
    for (const void* window :
         {static_cast<const void*>(AboutForm), static_cast<const void*>(InitialHelpForm),
          static_cast<const void*>(UnknownContraptionsForm), static_cast<const void*>(ConfigLevelMetersForm)})
        EXPECT_NE(window, nullptr);
    EXPECT_NE(ProgressForm, nullptr);
    EXPECT_NE(DirectorySelectionForm, nullptr);
    EXPECT_NE(PresetMenuForm, nullptr);
    EXPECT_NE(SetValueForm, nullptr);
    EXPECT_NE(QuickMapMIDIForm, nullptr);

    ASSERT_TRUE(form->SettingsItem->isEnabled());
    EXPECT_EQ(ModalOpenedBy(form->SettingsItem), QStringLiteral("TSettingsForm"));
    ASSERT_TRUE(form->ConfigureModulationItem->isEnabled());
    EXPECT_EQ(ModalOpenedBy(form->ConfigureModulationItem), QStringLiteral("TConfigAutomationForm"));

    // Export needs an output in the patch; audio that was on is on again
    // after the export window closes.
    form->FileMenuClick();
    EXPECT_FALSE(form->ExportAsWaveItem->isEnabled());
    EXPECT_EQ(ModalOpenedBy(form->ExportAsWaveItem), QString());
    form->ExportAsWaveItemClick();  // Ctrl+E with the menu never opened: nothing
    ASSERT_NE(Create("SoundOut", QPoint(20, 20)), nullptr);
    form->FileMenuClick();
    ASSERT_TRUE(form->ExportAsWaveItem->isEnabled());
    form->EnableAudioItemClick();
    ASSERT_TRUE(engine->IsAudioEnabled());
    EXPECT_EQ(ModalOpenedBy(form->ExportAsWaveItem), QStringLiteral("TExportAsWaveForm"));
    EXPECT_TRUE(engine->IsAudioEnabled());
}

TEST_F(ProgramWindowsTest, EditorsOpenInThePropertiesPaneWhichIsTakenBackAtTheEnd)
{
    EXPECT_EQ(TContraptionForm::PropertiesPane(), form->ScrollBox);
    EXPECT_EQ(form->ScrollBox->verticalScrollBar()->singleStep(), 10);
    EXPECT_EQ(form->ScrollBox->horizontalScrollBar()->singleStep(), 10);

    PLContraption* gen = Create("TestGen", QPoint(20, 20));
    ASSERT_NE(gen, nullptr);
    DoubleClick(Body(gen->PatcherNode));
    auto* editor = dynamic_cast<QWidget*>(gen->GetFormState()->GetForm());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(form->ScrollBox->isAncestorOf(editor));
    EXPECT_TRUE(editor->isVisible());

    // The editors follow the audio thread's changes on the 50 ms tick
    // while MIDI controllers are on.
    form->EnableMIDIToolButton->Click();
    ASSERT_TRUE(form->MeterAndClockUpdate.isActive());
    form->MeterUpdateTimerTimer();

    dialogs.reset();
    form.reset();
    EXPECT_EQ(TContraptionForm::PropertiesPane(), nullptr);
    EXPECT_EQ(SettingsForm, nullptr);
    EXPECT_EQ(ExportAsWaveForm, nullptr);
    EXPECT_EQ(ConfigAutomationForm, nullptr);
    EXPECT_EQ(AboutForm, nullptr);
    EXPECT_EQ(UnknownContraptionsForm, nullptr);
}
