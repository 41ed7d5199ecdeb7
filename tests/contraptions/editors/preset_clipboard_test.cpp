// Cut, Copy and Paste of the preset grid with the sound-file names a preset
// holds: what Paste could not read back is neither copied nor cut, and what
// it cannot read is said.

#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/generators/loop_player.h"
#include "forms/preset_menu_form.h"

#include <QMenu>
#include <QTest>

#include <string>
#include <vector>

namespace {

class PresetClipboardTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        loop = Make("LoopPlayer");
        ASSERT_NE(loop, nullptr);
        form = Open(loop);
        ASSERT_NE(form, nullptr);
    }
    void SetFile(const std::string& name)
    {
        PLGraphLockGuard guard(loop->GetProcessor());
        static_cast<PLLoopPlayer*>(loop->GetProcessor())->File.Set(name.c_str());
    }
    std::string File() const
    {
        const char* name = static_cast<PLLoopPlayer*>(loop->GetProcessor())->File.Get();
        return name ? name : "";
    }
    // Presses the editor's preset button, right-clicks a cell of the grid
    // and clicks an item of the menu that opens there.
    void Choose(int cell, QAction* TPresetMenuForm::*item)
    {
        bool clicked = false;
        auto click = [&](TPresetMenuForm& grid) {
            ASSERT_TRUE(grid.isVisible());
            Press(&grid, grid.CellRect(cell).center(), Qt::RightButton);
            ASSERT_TRUE(grid.PopupMenu->isVisible());
            QAction* action = grid.*item;
            ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
            QTest::mouseClick(grid.PopupMenu, Qt::LeftButton, {}, grid.PopupMenu->actionGeometry(action).center());
            clicked = !grid.isVisible();
        };
        QTimer::singleShot(0, form, [&] {
            ASSERT_NE(PresetMenuForm, nullptr);
            click(*PresetMenuForm);
            // A step that failed leaves the grid open.
            PresetMenuForm->PopupMenu->hide();
            PresetMenuForm->hide();
        });
        Press(form->_PLPresetButton, QPoint(5, 5));
        EXPECT_TRUE(clicked);
    }
    static std::string Clipboard()
    {
        std::string text;
        return PLGetTextClipboard().GetText(text) ? text : "(none)";
    }
    // The messages shown since the last call.
    std::vector<std::string> Said()
    {
        std::vector<std::string> said(dialogs.Messages().begin() + static_cast<std::ptrdiff_t>(seen),
                                      dialogs.Messages().end());
        seen = dialogs.Messages().size();
        return said;
    }

    PLContraption* loop = nullptr;
    TContraptionForm* form = nullptr;
    std::size_t seen = 0;
};

}  // namespace

// A preset whose sound-file name is longer than a document keeps would
// not paste back: Copy and Cut refuse it in the words of Edit > Copy, and
// the clipboard and the slot stay as they were.
TEST_F(PresetClipboardTest, APresetHoldingATextLongerThanADocumentKeepsIsNeitherCopiedNorCut)
{
    // One character more than the reader takes.
    SetFile(std::string(MGCStringProperty::MaxReadLength + 1, 'x'));
    Choose(3, &TPresetMenuForm::StoreItem);
    ASSERT_TRUE(loop->IsPresetStored(2));
    const std::string stored = loop->GetPresetText(2);
    PLGetTextClipboard().SetText("kept");
    Said();
    const std::string reason =
        "\"" + loop->GetName() + "\" holds a text of 4096 characters; a document keeps texts of at most 4095.";
    const struct {
        QAction* TPresetMenuForm::*item;
        const char* heading;
    } cases[] = {
        {&TPresetMenuForm::CopyItem, "An error occurred while copying the preset.\n"},
        {&TPresetMenuForm::CutItem, "An error occurred while cutting the preset.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        Choose(3, c.item);
        EXPECT_EQ(Said(), std::vector<std::string>{"Ulmatra: " + std::string(c.heading) + reason});
        EXPECT_EQ(Clipboard(), "kept");
        EXPECT_TRUE(loop->IsPresetStored(2));
        EXPECT_EQ(loop->GetPresetText(2), stored);
        EXPECT_EQ(loop->GetCurrentPreset(), 2);
        EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("3"));
    }
}

// The longest name a document keeps, with the characters the text escapes,
// copies and pastes whole, and Cut then moves it.
TEST_F(PresetClipboardTest, APresetWithTheLongestNameCopiesAndPastesWhole)
{
    std::string name = "samples/\"q\" \\ ";
    name += std::string(MGCStringProperty::MaxReadLength - name.size() - 4, 'n') + ".wav";
    ASSERT_EQ(name.size(), MGCStringProperty::MaxReadLength);
    SetFile(name);
    Choose(4, &TPresetMenuForm::StoreItem);
    Said();
    Choose(4, &TPresetMenuForm::CopyItem);
    const std::string text = Clipboard();
    EXPECT_EQ(text, loop->GetPresetText(3));
    EXPECT_TRUE(text.starts_with("preset: LoopPlayer { \"samples/\\\"q\\\" \\\\ nnn")) << text.substr(0, 40);

    Choose(9, &TPresetMenuForm::PasteItem);
    ASSERT_TRUE(loop->IsPresetStored(8));
    EXPECT_EQ(loop->GetPresetText(8), text);
    SetFile("other.wav");
    Choose(9, &TPresetMenuForm::RecalItem);
    EXPECT_EQ(File(), name);

    Choose(4, &TPresetMenuForm::CutItem);
    EXPECT_FALSE(loop->IsPresetStored(3));
    EXPECT_EQ(Clipboard(), text);
    EXPECT_TRUE(Said().empty());
}

// A preset text of this type whose values do not read (a name longer than
// a document keeps, a value that is no number, a text cut short) changes
// nothing, and the paste says so.
TEST_F(PresetClipboardTest, APresetTextThatDoesNotReadIsSaid)
{
    SetFile("a.wav");
    Choose(5, &TPresetMenuForm::StoreItem);
    const std::string stored = loop->GetPresetText(4);
    Saved();
    Said();
    const std::string texts[] = {
        "preset: LoopPlayer { \"" + std::string(MGCStringProperty::MaxReadLength + 1, 'x') + "\", 1, 0, 0, 0 }",
        "preset: LoopPlayer { \"b.wav\", x, 0, 0, 0 }",
        "preset: LoopPlayer { \"c}.wav\", 1",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        PLGetTextClipboard().SetText(text);
        Choose(5, &TPresetMenuForm::PasteItem);
        EXPECT_EQ(Said(),
                  std::vector<std::string>{"Ulmatra: An error occurred while pasting the preset.\n"
                                           "The preset on the clipboard could not be read; preset 5 of \"" +
                                           loop->GetName() + "\" has been left as it was."});
        EXPECT_EQ(loop->GetPresetText(4), stored);
        EXPECT_EQ(Clipboard(), text);
        EXPECT_FALSE(document->IsModified());
    }
}
