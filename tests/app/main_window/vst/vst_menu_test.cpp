// The plug-in types in the main window: listed under "VST Plugins" after
// the built-in types, sub-folders first; made from the menu with their
// editor; each broken plug-in with its messages and nothing made. The
// plug-ins lie in "VSTplugins" beside this test program (see CMakeLists).
#include "tests/app/main_window/main_form_test_support.h"

#include "app/program_windows.h"
#include "controls/patterned_scroll_box.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/vst_plugin.h"
#include "engine/ui/vst_editor.h"

#include <gtest/gtest.h>

namespace mainwindow {
namespace {

// What one message box showed.
struct Shown {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    bool operator==(const Shown&) const = default;
};

class VstMenuTest : public MainFormTest {
protected:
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
    Show();
    const QList<QAction*> top = form->PatcherNewItem->actions();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.back()->text(), QStringLiteral("VST Plugins"));
    EXPECT_EQ(top.size(), 8);  // the six categories, "Beta", then the plug-ins
    QMenu* plugins = PluginMenu();
    ASSERT_NE(plugins, nullptr);
    // Listed in reverse order of their names, the folders first; the folder
    // without a plug-in is left out.
    EXPECT_EQ(Captions(plugins), (QStringList{"Effects", "Broken", "Tone_Box"}));
    EXPECT_EQ(Captions(plugins->actions()[0]->menu()), QStringList{"Accumulator"});
    EXPECT_EQ(Captions(plugins->actions()[1]->menu()),
              (QStringList{"Null_Entry", "Not_A_Library", "No_Entry", "No_Dispatcher", "Bad_Magic"}));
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
    EXPECT_EQ(Captions(PluginMenu()), (QStringList{"Effects", "Broken", "Tone_Box"}));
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
        {"Not_A_Library", {"bad dll handle", QString::fromStdString(notALibrary), QMessageBox::NoIcon}},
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

}  // namespace mainwindow
