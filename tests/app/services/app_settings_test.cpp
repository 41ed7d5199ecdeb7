/*
 * Tests for how the settings store keeps the main window's placement, the meters' visibility and
 * the welcome window's flag. Each test writes through the save functions into a fresh store and
 * reads back through the load functions into new widgets, checking both the stored integers and
 * the widgets' geometry, window state and hidden flags. The placement tests show which stored
 * values the load keeps, which it fits to the primary screen and which it replaces with the
 * window's own size.
 */
#include "app/services/app_settings.h"

#include "tests/app/app_test_support.h"

#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace {

// Each test gets a store file in its own temporary folder, so no values are left over from another
// test; mainWindowKey is the key under which every placement value is stored.
class AppSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    PLSettingsStore store{std::filesystem::path(folder.filePath(QStringLiteral("settings.ini")).toStdString())};
    const std::string mainWindowKey = PLProductSettingsKey("Main Window");
};

// The size given to a window before a load; the load keeps it where sizes are missing or not
// positive, and keeps it as the normal bounds when the window starts maximized.
constexpr QSize Designed(706, 396);

}  // namespace

TEST_F(AppSettingsTest, PlacementIsWrittenAndReadBack)
{
    QWidget window;
    QWidget statusBar(&window);
    window.move(120, 80);
    window.resize(640, 360);
    const PLNormalPlacement placement(window);
    statusBar.hide();
    SaveMainWindowPlacement(store, window, placement.Placement(), &statusBar);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Left"), 120);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Top"), 80);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Width"), 640);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Height"), 360);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Maximized"), 0);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "StatusBar"), 0);

    QWidget restored;
    QWidget restoredBar(&restored);
    restored.resize(Designed);
    // The bar starts shown, so finding it hidden afterwards shows that the stored StatusBar 0 was
    // applied.
    LoadMainWindowPlacement(store, restored, &restoredBar);
    EXPECT_EQ(restored.geometry(), QRect(120, 80, 640, 360));
    EXPECT_FALSE(restored.isMaximized());
    EXPECT_TRUE(restoredBar.isHidden());

    // A maximized window keeps the bounds it had before as its normal ones.
    const PLNormalPlacement restoredPlacement(restored);
    restored.setWindowState(Qt::WindowMaximized);
    restoredBar.show();
    // The placement passed here was taken before maximizing, so Left and Width are stored as 120
    // and 640 even though the window is now maximized.
    SaveMainWindowPlacement(store, restored, restoredPlacement.Placement(), &restoredBar);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Maximized"), 1);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Left"), 120);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "Width"), 640);
    EXPECT_EQ(store.ReadInteger(mainWindowKey, "StatusBar"), 1);
    QWidget again;
    again.resize(Designed);
    // No status bar is passed here; the load still restores the maximized state and the normal
    // bounds.
    LoadMainWindowPlacement(store, again);
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.normalGeometry(), QRect(120, 80, 640, 360));
}

TEST_F(AppSettingsTest, WithoutTheKeyTheWindowStartsMaximizedWithItsDesignedBounds)
{
    QWidget window;
    QWidget statusBar(&window);
    window.setGeometry(10, 20, Designed.width(), Designed.height());
    LoadMainWindowPlacement(store, window, &statusBar);
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.normalGeometry(), QRect(10, 20, Designed.width(), Designed.height()));
    EXPECT_FALSE(statusBar.isHidden());
    EXPECT_FALSE(store.KeyExists(mainWindowKey));  // reading creates nothing
}

TEST_F(AppSettingsTest, AStoredRectangleIsFittedToTheScreens)
{
    // The expected rectangles follow from the primary screen's size. On a 1920x1080 screen, "left
    // beyond the right edge" expects x = (1920-500)/2 = 710 with top kept at 50; a rectangle 10
    // pixels too large is kept, while one 11 pixels too large is cut to 1920x1080.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int sw = screen.width();
    const int sh = screen.height();
    struct Case {
        const char* what;
        std::optional<int> left, top, width, height;
        QRect expected;
    };
    const Case cases[] = {
        {"on the screen", 100, 50, 500, 300, QRect(100, 50, 500, 300)},
        {"partly off the left edge", -100, 50, 500, 300, QRect(-100, 50, 500, 300)},
        {"far too wide and tall", 0, 0, 3000, 3000, QRect(0, 0, sw, sh)},
        {"10 pixels too large", 0, 0, sw + 10, sh + 10, QRect(0, 0, sw + 10, sh + 10)},
        {"11 pixels too large", 0, 0, sw + 11, sh + 11, QRect(0, 0, sw, sh)},
        {"left beyond the right edge", sw + 1, 50, 500, 300, QRect((sw - 500) / 2, 50, 500, 300)},
        {"top below the bottom edge", 100, sh + 1, 500, 300, QRect(100, (sh - 300) / 2, 500, 300)},
        {"left of every screen", -2000, 50, 500, 300, QRect((sw - 500) / 2, (sh - 300) / 2, 500, 300)},
        {"above every screen", 100, -1000, 500, 300, QRect((sw - 500) / 2, (sh - 300) / 2, 500, 300)},
        {"sizes of zero or less", 100, 50, 0, -5, QRect(100, 50, Designed.width(), Designed.height())},
        {"sizes missing", 100, 50, std::nullopt, std::nullopt, QRect(100, 50, Designed.width(), Designed.height())},
        {"position missing", std::nullopt, std::nullopt, 500, 300, QRect((sw - 500) / 2, (sh - 300) / 2, 500, 300)},
    };
    for (const Case& c : cases) {
        // Recreating the key empties it, so no value from the previous case lingers; only the
        // values a case has are then written.
        store.DeleteKey(mainWindowKey);
        store.CreateKey(mainWindowKey);
        const std::pair<const char*, std::optional<int>> values[] = {
            {"Left", c.left}, {"Top", c.top}, {"Width", c.width}, {"Height", c.height}};
        for (const auto& [name, value] : values) {
            if (value)
                store.WriteInteger(mainWindowKey, name, *value);
        }
        QWidget window;
        window.resize(Designed);
        LoadMainWindowPlacement(store, window);
        EXPECT_EQ(window.geometry(), c.expected) << c.what;
        // The key exists in every case, so the load does not fall back to starting maximized as it
        // does when the key is missing.
        EXPECT_FALSE(window.isMaximized()) << c.what;
    }
}

TEST_F(AppSettingsTest, MeterVisibilityIsStoredAsTwoMasks)
{
    QWidget bar;
    std::array<QWidget, 16> meters;
    // Each row holds 8 pointers: meters[n] is input n and meters[n+8] is output n, and bit n of a
    // row's mask stands for meter n.
    PLMeterRow inputs{};
    PLMeterRow outputs{};
    for (std::size_t n = 0; n < 8; ++n) {
        meters[n].setParent(&bar);
        meters[n + 8].setParent(&bar);
        inputs[n] = &meters[n];
        outputs[n] = &meters[n + 8];
    }
    // Without the key the designed visibility stays.
    ShowMetersByMask(inputs, 1);
    ShowMetersByMask(outputs, 1);
    // There is no Meters key yet, so both rows keep mask 1.
    LoadMeterVisibility(store, inputs, outputs);
    EXPECT_EQ(MeterVisibilityMask(inputs), 1);
    EXPECT_EQ(MeterVisibilityMask(outputs), 1);

    ShowMetersByMask(inputs, 0x09);   // SoundIn, AuxIn3
    ShowMetersByMask(outputs, 0x82);  // AuxOut1, AuxOut7
    SaveMeterVisibility(store, inputs, outputs);
    const std::string key = PLProductSettingsKey("Meters");
    EXPECT_EQ(store.ReadInteger(key, "InputMeters"), 0x09);
    EXPECT_EQ(store.ReadInteger(key, "OutputMeters"), 0x82);

    ShowMetersByMask(inputs, 0xFF);
    ShowMetersByMask(outputs, 0xFF);
    LoadMeterVisibility(store, inputs, outputs);
    EXPECT_EQ(MeterVisibilityMask(inputs), 0x09);
    EXPECT_EQ(MeterVisibilityMask(outputs), 0x82);
    // 0x09 has bits 0 and 3 set, so meters[3] is shown and meters[1] is hidden.
    EXPECT_TRUE(meters[1].isHidden());
    EXPECT_FALSE(meters[3].isHidden());

    // A key without one of its values leaves that row alone.
    store.DeleteValue(key, "OutputMeters");
    ShowMetersByMask(outputs, 0x01);
    LoadMeterVisibility(store, inputs, outputs);
    // The stored output mask was 0x82; reading 0x01 back shows the row was left as it was set just
    // before the load.
    EXPECT_EQ(MeterVisibilityMask(outputs), 0x01);
}

TEST_F(AppSettingsTest, TheWelcomeWindowIsOfferedUntilItsKeyExists)
{
    // A fresh store has no such key, so help is requested; stopping creates the key, which is
    // checked by its full path.
    EXPECT_TRUE(InitialHelpRequested(store));
    StopRequestingInitialHelp(store);
    EXPECT_FALSE(InitialHelpRequested(store));
    EXPECT_TRUE(store.KeyExists("\\Software\\Fernhollow\\Ulmatra\\0.8\\Don't Request Initial Help"));
}
