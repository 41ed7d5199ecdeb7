// The plug-in types in the main window: listed under "VST Plugins" after
// the built-in types, sub-folders first, then the system's plug-in folder
// as a sub-menu; made from the menu with their editor; each broken plug-in
// with its messages and nothing made, and a document that uses one opened
// untitled. The tests' plug-ins lie in "VSTplugins" beside this test program
// (see CMakeLists); the system's are those of zam-plugins and
// lsp-plugins-vst.
#include "tests/app/main_window/main_form_test_support.h"

#include "app/program_windows.h"
#include "controls/patterned_scroll_box.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/vst_plugin.h"
#include "engine/ui/vst_editor.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace mainwindow {
namespace {

// The system's plug-in folder, and a plug-in of it (zam-plugins).
const char* const SystemFolder = "/usr/lib/vst";
const char* const SystemPlugin = "/usr/lib/vst/ZamComp-vst.so";

// The program's damaged copy of a system plug-in: its first 100,000 bytes.
std::string TruncatedPluginPath()
{
    return (std::filesystem::path(VstPluginFolder()) / "Broken" / "Truncated.so").string();
}

// What one message box showed.
struct Shown {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    bool operator==(const Shown&) const = default;
};

class VstMenuTest : public MainFormTest {
protected:
    // Before the window's scan (once per run): a truncated copy of a system
    // plug-in among the broken ones, and the system's folder searched after
    // the program's.
    static void SetUpTestSuite()
    {
        MainFormTest::SetUpTestSuite();
        std::ifstream in(SystemPlugin, std::ios::binary);
        std::string head(100000, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        std::ofstream(TruncatedPluginPath(), std::ios::binary) << head;
        VstPluginSearchFolders() = {SystemFolder};
    }
    // The program's hooks: its editors open in the window's properties pane.
    void SetUp() override
    {
        MainFormTest::SetUp();
        PLInstallProgramHooks();
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        PLRemoveProgramHooks();
    }
    QMenu* PluginMenu() const
    {
        const QList<QAction*> items = form->PatcherNewItem->actions();
        return items.isEmpty() ? nullptr : items.back()->menu();
    }
    static QStringList Captions(const QMenu* menu)
    {
        QStringList captions;
        for (const QAction* a : menu->actions())
            captions << a->text();
        return captions;
    }
    // Answers the next count message boxes with OK, keeping what they showed.
    static std::shared_ptr<std::vector<Shown>> AnswerBoxes(int count)
    {
        auto shown = std::make_shared<std::vector<Shown>>();
        auto answer = std::make_shared<std::function<void(QWidget*)>>();
        *answer = [shown, answer, count](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box)
                shown->push_back({box->windowTitle(), box->text(), box->icon()});
            modal->close();
            if (static_cast<int>(shown->size()) < count)
                WhenModal(*answer);
            else
                *answer = nullptr;  // no cycle left behind
        };
        WhenModal(*answer);
        return shown;
    }
};

}  // namespace

TEST_F(VstMenuTest, PluginTypesFollowTheBuiltInOnesWithSubFoldersFirst)
{
    ASSERT_TRUE(std::filesystem::exists(SystemPlugin)) << "zam-plugins is not installed (scripts/deps.sh)";
    Show();
    const QList<QAction*> top = form->PatcherNewItem->actions();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.back()->text(), QStringLiteral("VST Plugins"));
    EXPECT_EQ(top.size(), 8);  // the six categories, "Beta", then the plug-ins
    QMenu* plugins = PluginMenu();
    ASSERT_NE(plugins, nullptr);
    // Listed in reverse order of their names, the folders first; the folder
    // without a plug-in is left out. The system's folder follows as a
    // sub-menu named by its path, laid out the same way.
    EXPECT_EQ(Captions(plugins), (QStringList{"Effects", "Broken", "Tone_Box", SystemFolder}));
    EXPECT_EQ(Captions(plugins->actions()[0]->menu()), QStringList{"Accumulator"});
    EXPECT_EQ(Captions(plugins->actions()[1]->menu()),
              (QStringList{"Truncated", "Null_Entry", "Not_A_Library", "No_Entry", "No_Dispatcher", "Bad_Magic"}));
    const QMenu* system = plugins->actions()[3]->menu();
    ASSERT_NE(system, nullptr);
    const QStringList systemItems = Captions(system);
    ASSERT_FALSE(systemItems.isEmpty());
    EXPECT_EQ(systemItems.first(), QStringLiteral("lsp-plugins"));
    EXPECT_TRUE(systemItems.contains(QStringLiteral("ZamDelay-vst"))) << systemItems.join(' ').toStdString();
    EXPECT_TRUE(systemItems.contains(QStringLiteral("ZamComp-vst")));
    EXPECT_TRUE(Captions(system->actions().first()->menu()).contains(QStringLiteral("comp-delay-mono")));
    EXPECT_EQ(
        static_cast<VSTContraptionMaker*>(PLContraptionFactory::Instance().FindMaker("ZamDelay-vst"))->GetLibraryPath(),
        "/usr/lib/vst/ZamDelay-vst.so");
    const QAction* tone = plugins->actions()[2];
    PLContraptionMaker* maker = PLContraptionFactory::Instance().GetMaker(tone->data().toInt());
    ASSERT_NE(maker, nullptr);
    EXPECT_STREQ(maker->GetTypeName(), "Tone_Box");
    EXPECT_STREQ(maker->GetCategory(), "VST Plugins");

    // A second window of the same run lists the same types once.
    const int makers = PLContraptionFactory::Instance().GetMakerCount();
    form.reset();
    Show();
    EXPECT_EQ(PLContraptionFactory::Instance().GetMakerCount(), makers);
    EXPECT_EQ(form->PatcherNewItem->actions().size(), 8);
    EXPECT_EQ(Captions(PluginMenu()), (QStringList{"Effects", "Broken", "Tone_Box", SystemFolder}));
}

TEST_F(VstMenuTest, APluginContraptionIsMadeFromTheMenuAndEditedInTheGrid)
{
    Show();
    PLContraption* tone = Create(QStringLiteral("Tone_Box"), QPoint(60, 40));
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->GetName(), "Tone_Box_1");
    ASSERT_NE(tone->PatcherNode, nullptr);
    EXPECT_EQ(Panel().NodeCount(), 1);
    EXPECT_EQ(tone->GetInletCount(), 2);
    EXPECT_TRUE(Doc().IsModified());
    PLContraption* accumulator = Create(QStringLiteral("Accumulator"), QPoint(60, 140));
    ASSERT_NE(accumulator, nullptr);

    // A double click on its node opens its editor in the properties pane.
    LeftClick(Body(tone->PatcherNode));
    DoubleClick(Body(tone->PatcherNode));
    auto* editor = dynamic_cast<TVSTContraptionForm*>(tone->GetFormState()->GetForm());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), form->ScrollBox->Content());
    EXPECT_EQ(editor->ParametersGrid->rowCount(), 12);
    EXPECT_EQ(editor->size(), QSize(250, 210));
}

TEST_F(VstMenuTest, EachBrokenPluginShowsItsMessagesAndMakesNothing)
{
    Show();
    const QString failure = QStringLiteral("An error occured while creating a VST Plugin contraption.");
    const QString caption = QStringLiteral("Unsupported VST Plugin");
    const std::string notALibrary = (std::filesystem::path(VstPluginFolder()) / "Broken" / "Not A Library.so").string();
    const struct {
        const char* type;
        Shown first;
    } cases[] = {
        {"Not_A_Library",
         {"bad dll handle", QString::fromStdString(notALibrary + "\nThe file is not a shared library (no ELF header)."),
          QMessageBox::NoIcon}},
        // A damaged copy of a real plug-in: refused before the system's
        // loader, which would end the program, sees it.
        {"Truncated",
         {"bad dll handle",
          QString::fromStdString(TruncatedPluginPath() +
                                 "\nThe library is damaged: a loadable segment lies beyond the end of the file (a "
                                 "truncated copy?)."),
          QMessageBox::NoIcon}},
        {"No_Entry", {"", "main didn't return a ptr", QMessageBox::NoIcon}},
        {"Null_Entry", {"", "no dispatcher", QMessageBox::NoIcon}},
        {"No_Dispatcher", {"", "no dispatcher", QMessageBox::NoIcon}},
        {"Bad_Magic", {"", "bad magic", QMessageBox::NoIcon}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::shared_ptr<std::vector<Shown>> shown = AnswerBoxes(2);
        EXPECT_EQ(Create(QString::fromLatin1(c.type), QPoint(100, 100)), nullptr);
        EXPECT_EQ(*shown, (std::vector<Shown>{c.first, {caption, failure, QMessageBox::Warning}}));
        EXPECT_EQ(Panel().NodeCount(), 0);
        EXPECT_EQ(Doc().GetContraptionCount(), 0);
        EXPECT_FALSE(Doc().IsModified());
    }
}

TEST_F(VstMenuTest, SystemPluginsAreMadeFromTheirFoldersSubMenu)
{
    Show();
    // Made from the menu as the tests' own are: loaded now, not at start.
    auto* zam = static_cast<VSTContraptionMaker*>(PLContraptionFactory::Instance().FindMaker("ZamDelay-vst"));
    ASSERT_NE(zam, nullptr);
    PLContraption* delay = Create(QStringLiteral("ZamDelay-vst"), QPoint(60, 40));
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->GetName(), "ZamDelay-vst_1");
    EXPECT_TRUE(zam->IsLibraryLoaded());
    EXPECT_EQ(delay->GetInletCount(), 1);
    EXPECT_EQ(delay->GetOutletCount(), 1);
    PLContraption* lsp = Create(QStringLiteral("comp-delay-mono"), QPoint(60, 140));
    ASSERT_NE(lsp, nullptr);
    EXPECT_EQ(lsp->GetName(), "comp-delay-mono_1");
    EXPECT_EQ(Panel().NodeCount(), 2);
    EXPECT_TRUE(Doc().IsModified());
}

TEST_F(VstMenuTest, ADocumentUsingARefusedPluginOpensUntitledAndLeavesItsFileAlone)
{
    Show();
    const std::string path = PathOf("with refused plug-ins.plh");
    const std::string record = "\t{ 0.5 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n";
    const std::string text = ".plh 0.6\ntempo:\n\t120\ncontraptions:\n\tTruncated\tTruncated_1" + record +
        "\tTone_Box\tTone_Box_1" + record + "\tNot_A_Library\tNot_A_Library_1" + record + "\tTruncated\tTruncated_2" +
        record + "connections:\n\tTruncated_1\t0\tTone_Box_1\t0\ncontrollers:\nend\n";
    WriteFile(path, text);

    // Each record's refusal is said (two boxes each), then the document's
    // report lists the types as unavailable.
    auto boxes = std::make_shared<QStringList>();
    auto rows = std::make_shared<QStringList>();
    auto answer = std::make_shared<std::function<void(QWidget*)>>();
    *answer = [boxes, rows, answer](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            *boxes << box->windowTitle();
        else if (auto* list = modal->findChild<QTreeWidget*>()) {
            *rows << modal->windowTitle();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                *rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(1);
        }
        modal->close();
        if (rows->isEmpty())
            WhenModal(*answer);
        else
            *answer = nullptr;  // no cycle left behind
    };
    WhenModal(*answer);
    form->ReopenItemClick(path);
    EXPECT_EQ(*boxes,
              (QStringList{"bad dll handle", "Unsupported VST Plugin", "bad dll handle", "Unsupported VST Plugin",
                           "bad dll handle", "Unsupported VST Plugin"}));
    EXPECT_EQ(*rows, (QStringList{"Document Contains Unavailable Contraptions", "Not_A_Library 1", "Truncated 2"}));

    // What could be made is there, as an untitled document: a Save asks for
    // a name, and the file keeps its records.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Untitled - Ulmatra"));
    ASSERT_EQ(Doc().GetContraptionCount(), 1);
    EXPECT_EQ(Doc().GetContraption(0)->GetName(), "Tone_Box_1");
    const std::shared_ptr<QString> asked = AnswerFileDialog(QString());
    form->FileSaveItemClick();
    EXPECT_FALSE(asked->isEmpty());  // the save dialog was shown, and cancelled
    EXPECT_EQ(ReadFile(path), text);
}

}  // namespace mainwindow
