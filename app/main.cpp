// The program's entry: the application object, the splash, the real-time
// engine with its settings, the main window and the program's dialogs, the
// event loop, and everything taken down again in the reverse order.

#include "app/main_window/main_form.h"
#include "app/program_windows.h"
#include "app/system_clipboard.h"
#include "app/windows/splash_form.h"
#include "contraptions/catalogue.h"
#include "engine/model/midi_control_server.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/application.h"
#include "forms/engine_message_router.h"
#include "forms/help.h"
#include "platform/settings/settings_store.h"

#include <memory>

namespace {

// The windows the program makes at start, each for the whole run.
struct ProgramWindows {
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<PLProgramDialogs> dialogs;

    // The last made goes first; the main window before the engine.
    ~ProgramWindows()
    {
        dialogs.reset();
        main.reset();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The palette's order is the order of registration.
    PLRegisterBuiltinContraptionTypes();

    PLApplication app(argc, argv);
    PLSettingsStore store;
    std::unique_ptr<TRealTimeEngine> engine;
    std::unique_ptr<PLEngineMessageRouter> router;
    PLRunShowingExceptions([&] {
        ShowSplash(store);
        engine = std::make_unique<TRealTimeEngine>();
        engine->RealTimeEngineCreate(store);
        router = std::make_unique<PLEngineMessageRouter>(*engine);
        MidiControlServer().SetLearnPoster(&PLEngineMessageRouter::PostLearnedKey);
        PLInstallSystemClipboard();
        InstallHelpHandler();
    });
    if (!engine || !router)
        return 0;

    {
        PLInstallProgramHooks();
        ProgramWindows windows;
        const bool made = PLRunShowingExceptions([&] {
            windows.main = std::make_unique<TMainForm>(store, *engine, QCoreApplication::arguments());
            windows.dialogs = std::make_unique<PLProgramDialogs>(windows.main.get(), *engine);
        });
        if (made) {
            windows.main->show();
            QApplication::exec();
        }
        // A close that did not come through the window (the session ending)
        // still runs the shut-down: the windows' destructors do.
    }

    PLRemoveProgramHooks();
    MidiControlServer().SetLearnPoster(nullptr);
    router.reset();
    PLRunShowingExceptions([&] { engine->RealTimeEngineDestroy(store); });
    engine.reset();
    return 0;
}
