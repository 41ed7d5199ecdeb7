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

#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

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

// A folder that $LXVST_PATH names, searched before the system's, of this
// test program alone (the programs of the tests run side by side): DISTRHO's
// bit crusher and cycle shifter under one file name in two sub-folders,
// system plug-ins under the names of built-in types, and a plug-in replaced
// by a library without an entry point before it is first placed.
std::string SearchFolder()
{
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("ulmatra-vst-menu-" + std::to_string(::getpid())) / "search A")
            .string();
    return folder;
}
std::string ReplacedPluginPath() { return (std::filesystem::path(SearchFolder()) / "Replaced.so").string(); }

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
        namespace fs = std::filesystem;
        std::error_code ec;
        // The test programs run side by side and each writes the copy: the
        // bytes go to a file of this program and take the copy's name in
        // one step, so no program meets a copy half written.
        const std::string part = TruncatedPluginPath() + "." + std::to_string(::getpid());
        std::ofstream(part, std::ios::binary) << head;
        fs::rename(part, TruncatedPluginPath(), ec);
        const fs::path search = SearchFolder();
        fs::remove_all(search, ec);
        fs::create_directories(search / "one", ec);
        fs::create_directories(search / "two", ec);
        fs::copy_file("/usr/lib/vst/MaBitcrush-vst.so", search / "one" / "Twice.so", ec);
        fs::copy_file("/usr/lib/vst/CycleShifter-vst.so", search / "two" / "Twice.so", ec);
        fs::copy_file(SystemPlugin, search / "TestGen.so", ec);
        fs::copy_file("/usr/lib/vst/ZamDelay-vst.so", search / "Flanger.so", ec);
        fs::copy_file(fs::path(VstPluginFolder()) / "Tone Box.so", ReplacedPluginPath(), ec);
        VstPluginSearchFolders() = {search.string(), SystemFolder};
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(SearchFolder()).parent_path(), ec);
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
    const QString search = QString::fromStdString(SearchFolder());
    EXPECT_EQ(Captions(plugins), (QStringList{"Effects", "Broken", "Tone_Box", search, SystemFolder}));
    EXPECT_EQ(Captions(plugins->actions()[0]->menu()), QStringList{"Accumulator"});
    // A library without an entry point ("No Entry.so") is no plug-in.
    EXPECT_EQ(Captions(plugins->actions()[1]->menu()),
              (QStringList{"Truncated", "Null_Entry", "Not_A_Library", "No_Dispatcher", "Bad_Magic"}));
    // One type name is one library, and no built-in type's name is taken:
    // of the search folder only the first "Twice" is listed.
    const QMenu* searched = plugins->actions()[3]->menu();
    ASSERT_NE(searched, nullptr);
    ASSERT_EQ(Captions(searched), (QStringList{"one", "Replaced"}));
    EXPECT_EQ(Captions(searched->actions()[0]->menu()), QStringList{"Twice"});
    const QMenu* system = plugins->actions()[4]->menu();
    ASSERT_NE(system, nullptr);
    const QStringList systemItems = Captions(system);
    ASSERT_FALSE(systemItems.isEmpty());
    EXPECT_EQ(systemItems.first(), QStringLiteral("lsp-plugins"));
    EXPECT_TRUE(systemItems.contains(QStringLiteral("ZamDelay-vst"))) << systemItems.join(' ').toStdString();
    EXPECT_TRUE(systemItems.contains(QStringLiteral("ZamComp-vst")));
    // The bundle's shared library beside LSP's plug-ins is none of them.
    const QStringList lsp = Captions(system->actions().first()->menu());
    EXPECT_TRUE(lsp.contains(QStringLiteral("comp-delay-mono")));
    EXPECT_FALSE(lsp.contains(QStringLiteral("lsp-plugins-vst2-1.2.5")));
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
    EXPECT_EQ(Captions(PluginMenu()), (QStringList{"Effects", "Broken", "Tone_Box", search, SystemFolder}));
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
        {"Replaced",
         {"",
          QString::fromStdString(ReplacedPluginPath() +
                                 "\nThe library is not a VST 2 plug-in: it exports none of the entry points "
                                 "VSTPluginMain, main and Main."),
          QMessageBox::NoIcon}},
        {"Null_Entry", {"", "no dispatcher", QMessageBox::NoIcon}},
        {"No_Dispatcher", {"", "no dispatcher", QMessageBox::NoIcon}},
        {"Bad_Magic", {"", "bad magic", QMessageBox::NoIcon}},
    };
    // The plug-in listed as "Replaced" is replaced now.
    std::filesystem::copy_file(std::filesystem::path(VstPluginFolder()) / "Broken" / "No Entry.so",
                               ReplacedPluginPath(), std::filesystem::copy_options::overwrite_existing);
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

namespace {

// Closes every message box shown while it lives, keeping what each said.
class MessageBoxCatcher {
public:
    MessageBoxCatcher()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->close();
            }
        });
        poll.start(5);
    }
    QStringList texts;

private:
    QTimer poll;
};

}  // namespace

TEST_F(VstMenuTest, ADocumentOfPluginsComesBackAsItWasSavedAfterTheProgramEnded)
{
    for (const char* library : {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "/usr/lib/vst/MaBitcrush-vst.so"})
        ASSERT_TRUE(std::filesystem::exists(library)) << library << " is installed by scripts/deps.sh";
    Show();
    // LSP's compressor (its "Setup" choice RMS is a third of its range),
    // the first "Twice" of the search folder (DISTRHO's bit crusher at 6
    // bits), and the built-in types whose names libraries of that folder
    // bear, wired: test generator -> flanger -> compressor -> bit crusher.
    PLContraption* gen = Create(QStringLiteral("TestGen"), QPoint(40, 30));
    PLContraption* flanger = Create(QStringLiteral("Flanger"), QPoint(40, 110));
    PLContraption* comp = Create(QStringLiteral("compressor-stereo"), QPoint(40, 190));
    PLContraption* twice = Create(QStringLiteral("Twice"), QPoint(40, 270));
    ASSERT_TRUE(gen && flanger && comp && twice);
    Wire(gen, 0, flanger, 0);
    Wire(flanger, 0, comp, 0);
    Wire(comp, 0, twice, 0);
    ASSERT_EQ(Doc().GetContraptionCount(), 4);
    // What the grids of the plug-ins' editors show, opened as the user
    // opens them.
    auto gridTexts = [this](PLContraption* c) {
        LeftClick(Body(c->PatcherNode));
        DoubleClick(Body(c->PatcherNode));
        auto* editor = dynamic_cast<TVSTContraptionForm*>(c->GetFormState()->GetForm());
        QStringList rows;
        if (!editor)
            return rows;
        for (int r = 0; r < editor->ParametersGrid->rowCount(); ++r)
            for (int column = 0; column < 3; ++column)
                rows << (editor->ParametersGrid->item(r, column) ? editor->ParametersGrid->item(r, column)->text()
                                                                 : QString());
        return rows;
    };
    const QStringList compGrid = gridTexts(comp);
    const QStringList twiceGrid = gridTexts(twice);
    const std::string compName = comp->GetName();
    const std::string twiceName = twice->GetName();
    const std::string genName = gen->GetName();
    ASSERT_TRUE(compGrid.contains(QStringLiteral("RMS"))) << compGrid.join(' ').toStdString();
    ASSERT_TRUE(twiceGrid.contains(QStringLiteral("6.000000"))) << twiceGrid.join(' ').toStdString();

    // Ctrl+S names the file; the program ends.
    const std::string path = PathOf("plug-ins.plh");
    AnswerFileDialog(QString::fromStdString(path));
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(Doc().IsModified());
    const std::string saved = ReadFile(path);
    EXPECT_TRUE(form->close());
    form.reset();

    // Started again, the document opened with Ctrl+O: everything as saved,
    // and nothing said.
    Show();
    MessageBoxCatcher boxes;
    AnswerFileDialog(QString::fromStdString(path));
    QTest::keyClick(form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("plug-ins - Ulmatra"));
    EXPECT_EQ(Doc().WriteText(), saved);
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    ASSERT_NE(factory.FindContraption(compName), nullptr);
    EXPECT_EQ(gridTexts(factory.FindContraption(compName)), compGrid);
    ASSERT_NE(factory.FindContraption(twiceName), nullptr);
    EXPECT_EQ(gridTexts(factory.FindContraption(twiceName)), twiceGrid);
    ASSERT_NE(factory.FindContraption(genName), nullptr);
    EXPECT_STREQ(factory.FindContraption(genName)->GetMaker()->GetCategory(), "Signal Generators");
    EXPECT_EQ(Panel().NodeCount(), 4);
}

}  // namespace mainwindow
