// The main window on Qt's offscreen platform with the program's contraption
// types, a settings store of its own, and a real-time engine on the silent
// devices; mouse events on the patcher panel and ways to answer the
// window's modal dialogs.
#pragma once

// Before any Qt header, whose "slots" keyword the MIDI backend's members
// would meet.
#include "platform/midi/virtual_midi_input.h"

#include "tests/app/app_test_support.h"

#include "app/main_window/drubb_doc_dialogs.h"
#include "app/main_window/main_form.h"
#include "contraptions/catalogue.h"
#include "controls/patcher_panel.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/midi_control_server.h"
#include "engine/model/patch_document.h"
#include "engine/model/vst_plugin.h"
#include "engine/realtime/realtime_engine.h"
#include "platform/audio/silent_wave_device.h"
#include "platform/audio/wave_device.h"
#include "platform/settings/settings_store.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mainwindow {

// Points on a node: its body, and the middle of a port.
inline QPoint Body(const KVPatcherNode* n)
{
    return QPoint((n->Left() + n->Right()) / 2, (n->Top() + n->Bottom()) / 2);
}
inline QPoint InletPoint(const KVPatcherNode* n, int i) { return QPoint(n->Left() + 2 + 20 * i + 10, n->Top() + 2); }
inline QPoint OutletPoint(const KVPatcherNode* n, int j)
{
    return QPoint(n->Left() + 2 + 20 * j + 10, n->Bottom() - 2);
}

// The answer a test gives a message box: the button it presses, and what
// the box said.
struct BoxAnswer {
    QMessageBox::StandardButton button = QMessageBox::Ok;
    QString text;     // filled in when answered
    QString caption;  // filled in when answered
};

class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() : devices({&silent}, platform::SystemTimeSource()), midi({"Keys"}) {}

    // The plug-ins installed on the machine stay out of the window's menu:
    // its scan looks in the program's own plug-in folder only (the plug-in
    // menu's tests name their folders).
    static void SetUpTestSuite()
    {
        PLRegisterBuiltinContraptionTypes();
        VstPluginSearchFolders().clear();
    }

    void SetUp() override
    {
        // A window of a known size: the first start would maximize it.
        store.WriteInteger(PLProductSettingsKey("Main Window"), "Left", 10);
        store.WriteInteger(PLProductSettingsKey("Main Window"), "Top", 10);
        store.WriteInteger(PLProductSettingsKey("Main Window"), "Width", 900);
        store.WriteInteger(PLProductSettingsKey("Main Window"), "Height", 600);
        store.WriteInteger(PLProductSettingsKey("Main Window"), "Maximized", 0);
        engine = std::make_unique<TRealTimeEngine>(devices, midi, &server);
    }

    void TearDown() override
    {
        form.reset();
        if (engine)
            engine->StopAudio();
        engine.reset();
        PLGetTextClipboard().SetText(std::string());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Makes the window with a command line (the program's name is added).
    TMainForm& Make(QStringList arguments = {})
    {
        arguments.prepend(QStringLiteral("ulmatra"));
        form = std::make_unique<TMainForm>(store, *engine, arguments);
        return *form;
    }

    // Makes, shows and activates the window, and lets FormShow run.
    TMainForm& Show(QStringList arguments = {})
    {
        Make(std::move(arguments));
        form->show();
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get(), 1000);
        QCoreApplication::processEvents();
        // A message shown while the window started took the activation.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }

    PLDocument& Doc() const { return *form->Document(); }
    KVPatcherPanel& Panel() const { return *form->PatcherPanel; }
    QWidget* Viewport() const { return form->PatcherPanel->viewport(); }

    // The maker item of the contraption menu for a type.
    QAction* NewItem(const QString& typeName) const
    {
        for (QAction* a : form->PatcherNewItem->findChildren<QAction*>()) {
            if (a->text() == typeName && a->data().isValid())
                return a;
        }
        return nullptr;
    }

    // A right press on the empty panel at p, then the type's "New" item: a
    // new contraption there, as the user makes one.
    PLContraption* Create(const QString& typeName, QPoint p)
    {
        RightClick(p);
        QAction* item = NewItem(typeName);
        EXPECT_NE(item, nullptr) << typeName.toStdString();
        if (!item)
            return nullptr;
        EXPECT_EQ(form->PatcherPanel->PopupMenu, form->PatcherNoObjectPopup);
        const int before = Doc().GetContraptionCount();
        item->trigger();
        return Doc().GetContraptionCount() > before ? Doc().GetContraption(Doc().GetContraptionCount() - 1) : nullptr;
    }

    void LeftClick(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        SendMouse(Viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    void RightClick(QPoint p)
    {
        SendMouse(Viewport(), QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
    }
    void DoubleClick(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        SendMouse(Viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
        SendMouse(Viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, mods);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    // A left-button drag from one point to another.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        SendMouse(Viewport(), QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, mods);
        SendMouse(Viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
        SendMouse(Viewport(), QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
        SendMouse(Viewport(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
    }
    // A wire from outlet j of one node to inlet i of another, drawn with the mouse.
    void Wire(PLContraption* from, int j, PLContraption* to, int i)
    {
        Drag(OutletPoint(from->PatcherNode, j), InletPoint(to->PatcherNode, i));
    }

    // Answers the next message box (checked from the event loop).
    static std::shared_ptr<BoxAnswer> AnswerBox(QMessageBox::StandardButton button)
    {
        auto answer = std::make_shared<BoxAnswer>();
        answer->button = button;
        WhenModal([answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            answer->text = box->text();
            answer->caption = box->windowTitle();
            box->done(answer->button);
        });
        return answer;
    }
    // Answers the next file dialog with a path, or cancels it when empty;
    // dialogDirectory gets the folder the dialog showed.
    static std::shared_ptr<QString> AnswerFileDialog(const QString& path)
    {
        auto shown = std::make_shared<QString>();
        WhenModal([path, shown](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            *shown = dialog->directory().absolutePath();
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed into the name box, as the user would. A file the list
            // selected (the document's own name, once the folder is read)
            // counts before typed text unless the name box has the focus.
            for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
                view->clearSelection();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setFocus();
                name->setText(path);
            }
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible())
                dialog->reject();  // refused (a file that must exist does not): cancelled
        });
        return shown;
    }

    std::string PathOf(const std::string& name) const
    {
        return folder.filePath(QString::fromStdString(name)).toStdString();
    }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QTemporaryDir folder;
    PLSettingsStore store{std::filesystem::path(folder.filePath(QStringLiteral("settings.ini")).toStdString())};
    platform::SilentWaveBackend silent;
    platform::WaveDeviceRegistry devices;
    platform::VirtualMidiInputBackend midi;
    PLMidiControlServer server;
    std::unique_ptr<TRealTimeEngine> engine;
    std::unique_ptr<TMainForm> form;
};

}  // namespace mainwindow
