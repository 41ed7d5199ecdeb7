/*
 * Checks that after PLInstallSystemClipboard the program's text clipboard is the desktop's
 * clipboard. An empty clipboard yields no text, and text set on the desktop is read back. A
 * contraption's preset copy lands there, and CanPastePreset follows whatever the desktop holds.
 */
#include "app/system_clipboard.h"

#include "tests/app/app_test_support.h"

#include "contraptions/catalogue.h"
#include "engine/model/patch_document.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>

TEST(PLSystemClipboard, PresetTextTravelsThroughTheDesktopsClipboard)
{
    PLInstallSystemClipboard();
    QClipboard* desktop = QGuiApplication::clipboard();
    desktop->clear();
    std::string text;
    EXPECT_FALSE(PLGetTextClipboard().GetText(text));

    desktop->setText(QStringLiteral("preset: TestGen { 1, 2 }"));
    ASSERT_TRUE(PLGetTextClipboard().GetText(text));
    EXPECT_EQ(text, "preset: TestGen { 1, 2 }");

    // A contraption's preset copy lands on the desktop's clipboard.
    PLRegisterBuiltinContraptionTypes();
    PLHeadlessDocumentDialogs dialogs;
    PLDocument document(&dialogs, nullptr);
    PLContraption* generator = document.CreateContraption("TestGen", "TestGen_1");
    ASSERT_NE(generator, nullptr);
    generator->StorePreset(3);
    generator->CopyPreset(3);
    EXPECT_TRUE(desktop->text().startsWith(QStringLiteral("preset: TestGen {")));
    EXPECT_TRUE(generator->CanPastePreset());
    desktop->setText(QStringLiteral("something else"));
    // Other text replaces the copied preset, so pasting is no longer offered.
    EXPECT_FALSE(generator->CanPastePreset());
    // Removes the text clipboard installed at the start.
    PLSetTextClipboard(nullptr);
}
