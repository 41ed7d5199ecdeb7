#include "controls/toolbars/toolbar_positions.h"
#include "tests/controls/toolbars/docking_test_support.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const std::string toolbarsKey = PLProductSettingsKey("Toolbars");

// A main window: the four docks, "Standard" and "Transport" in the top dock
// (rows 0 and 1), "Meters" in the bottom one, "Tools" floating.
struct MainWindow : DockingForm {
    MainWindow()
    {
        standard = Toolbar("Standard", top, 0, 0);
        transport = Toolbar("Transport", top, 1, 0);
        meters = Toolbar("Meters", bottom, 0, 0);
        tools = MakeToolbar(this, "Tools");
        tools->SetBounds(420, 380, tools->width(), tools->height());
    }
    TDockToolbar* Toolbar(const char* name, TEdgeDock* dock, int row, int pos)
    {
        TDockToolbar* t = MakeToolbar(nullptr, name);
        t->SetDockRow(row);
        t->SetDockPos(pos);
        t->SetParent(dock);
        return t;
    }
    TDockToolbar* standard;
    TDockToolbar* transport;
    TDockToolbar* meters;
    TDockToolbar* tools;
};

class ToolbarPositionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<PLSettingsStore>(std::filesystem::path(dir.path().toStdString()) / "settings.ini");
    }
    std::string Section(const char* name) const { return toolbarsKey + "\\" + name; }

    QTemporaryDir dir;
    std::unique_ptr<PLSettingsStore> store;
};

}  // namespace

TEST_F(ToolbarPositionsTest, PositionsComeBackOnANewWindow)
{
    {
        MainWindow w;
        ASSERT_TRUE(w.ShowActive());
        // The user's arrangement: Transport beside Standard, Meters in the
        // left dock, Tools wrapped and moved, Standard hidden.
        w.transport->SetDockPos(200);
        w.transport->SetDockRow(0);
        w.meters->SetParent(w.left);
        w.tools->SetFloatRightX(83);
        w.tools->SetBounds(300, 250, w.tools->width(), w.tools->height());
        w.standard->hide();
        SaveToolbarPositionsToRegistry(&w, *store, toolbarsKey);
    }
    // Every value is text.
    EXPECT_EQ(store->ReadString(Section("Tools"), "Rev"), "2");
    EXPECT_EQ(store->ReadString(Section("Tools"), "DockedTo"), "+");
    EXPECT_EQ(store->ReadString(Section("Tools"), "FloatLeft"), "300");
    EXPECT_EQ(store->ReadString(Section("Tools"), "FloatRightX"), "83");
    EXPECT_EQ(store->ReadString(Section("Meters"), "DockedTo"), "LeftDock");
    EXPECT_EQ(store->ReadString(Section("Standard"), "Visible"), "0");

    MainWindow w;
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    ASSERT_TRUE(w.ShowActive());
    EXPECT_FALSE(w.standard->Visible());
    EXPECT_EQ(w.transport->DockedTo(), w.top);
    EXPECT_EQ(w.transport->DockRow(), 0);  // row 0 alone now that Standard is hidden
    EXPECT_EQ(w.transport->DockPos(), 200);
    EXPECT_EQ(w.meters->DockedTo(), w.left);
    EXPECT_EQ(w.left->width(), 27);
    EXPECT_TRUE(w.tools->Floating());
    EXPECT_EQ(w.tools->pos(), QPoint(300, 250));
    EXPECT_EQ(w.tools->FloatRightX(), 83);
    EXPECT_EQ(w.tools->ClientHeight(), 53);  // wrapped at 83
    EXPECT_EQ(w.top->height(), 26);
    EXPECT_EQ(w.bottom->height(), 0);
}

TEST_F(ToolbarPositionsTest, AFirstStartKeepsTheDesignedLayout)
{
    MainWindow w;
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(w.standard->DockedTo(), w.top);
    EXPECT_EQ(w.transport->DockRow(), 1);
    EXPECT_EQ(w.meters->DockedTo(), w.bottom);
    EXPECT_EQ(w.tools->pos(), QPoint(420, 380));
    EXPECT_TRUE(store->KeyExists(toolbarsKey));
}

TEST_F(ToolbarPositionsTest, ADamagedFileOpensWithTheDesignedLayout)
{
    {
        std::ofstream f(store->FilePath(), std::ios::binary);
        f << "\x01\x02 not a settings file [[[\n\xff\xfe garbage = = =\n";
    }
    MainWindow w;
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(w.standard->DockedTo(), w.top);
    EXPECT_EQ(w.transport->DockRow(), 1);
    EXPECT_EQ(w.meters->DockedTo(), w.bottom);
    EXPECT_TRUE(w.tools->Floating());
    EXPECT_EQ(w.tools->pos(), QPoint(420, 380));
}

TEST_F(ToolbarPositionsTest, BadValuesTakeTheirDefaultsAndTheRestLoads)
{
    // Meters: its row and position are not numbers, its floating position
    // not text; Transport: a row no dock can hold and a position far past
    // the dock's end; Tools: a position far off every screen.
    store->WriteString(Section("Meters"), "Rev", "2");
    store->WriteString(Section("Meters"), "DockedTo", "LeftDock");
    store->WriteString(Section("Meters"), "DockRow", "first");
    store->WriteString(Section("Meters"), "DockPos", "");
    store->WriteInteger(Section("Meters"), "FloatLeft", 5);
    store->WriteString(Section("Transport"), "Rev", "0x2");
    store->WriteString(Section("Transport"), "DockedTo", "TopDock");
    store->WriteString(Section("Transport"), "DockRow", "2147483647");
    store->WriteString(Section("Transport"), "DockPos", "99999999999");  // not an int either
    store->WriteString(Section("Standard"), "Rev", "2");
    store->WriteString(Section("Standard"), "DockedTo", "TopDock");
    store->WriteString(Section("Standard"), "DockRow", "-7");
    store->WriteString(Section("Standard"), "DockPos", "40000");
    store->WriteString(Section("Tools"), "Rev", "2");
    store->WriteString(Section("Tools"), "DockedTo", "+");
    store->WriteString(Section("Tools"), "FloatLeft", "2147483647");
    store->WriteString(Section("Tools"), "FloatTop", "-0x7fffffff");
    store->WriteInteger(Section("Tools"), "Visible", 0);  // not text: the current value

    MainWindow w;
    ASSERT_TRUE(w.ShowActive());
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(w.meters->DockedTo(), w.left);
    EXPECT_EQ(w.meters->DockRow(), 0);
    EXPECT_EQ(w.meters->DockPos(), 0);
    // At most as many rows as the form has tool windows (row 3 of 4): the
    // arrangement closes one empty row at a time.
    EXPECT_EQ(w.transport->DockedTo(), w.top);
    EXPECT_EQ(w.transport->DockRow(), 2);
    w.top->ArrangeBars();
    EXPECT_EQ(w.transport->DockRow(), 1);
    EXPECT_EQ(w.top->height(), 52);
    // Within the dock, the rows ending where the dock ends.
    EXPECT_EQ(w.standard->DockRow(), 0);
    EXPECT_EQ(w.standard->x() + w.standard->width(), w.top->width());
    EXPECT_TRUE(w.tools->Visible());
    EXPECT_TRUE(TCustomToolWindow::PrimaryWorkArea().contains(w.tools->geometry()));
}

TEST_F(ToolbarPositionsTest, DockNamesMatchExactlyAndLockedDocksKeepTheirBars)
{
    MainWindow w;
    w.right->SetAllowDrag(false);
    w.transport->SetParent(w.right);
    // A bar in a dock that forbids dragging is saved with no dock...
    SaveToolbarPositionsToRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(store->ReadString(Section("Transport"), "DockedTo"), "");
    // ...and left where the window put it.
    w.transport->SetParent(w.top);
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(w.transport->DockedTo(), w.top);
    // A dock that forbids dragging takes no bar either.
    store->WriteString(Section("Transport"), "DockedTo", "RightDock");
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(w.transport->DockedTo(), w.top);

    // No dock of that name (the case differs): it stays, but takes its
    // visibility.
    store->WriteString(Section("Meters"), "Visible", "0");
    store->WriteString(Section("Meters"), "DockedTo", "leftdock");
    LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
    EXPECT_EQ(w.meters->DockedTo(), w.bottom);
    EXPECT_FALSE(w.meters->Visible());
}

TEST_F(ToolbarPositionsTest, UnnamedWindowsAndDocksCannotBeSaved)
{
    MainWindow w;
    w.top->setObjectName(QString());
    try {
        SaveToolbarPositionsToRegistry(&w, *store, toolbarsKey);
        FAIL() << "a bar in an unnamed dock was saved";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot save tool window's position because DockedTo's Name property not set");
    }
    // The windows made before it were written; none after.
    EXPECT_FALSE(store->ValueExists(Section("Standard"), "Rev"));
    w.top->setObjectName(QStringLiteral("TopDock"));
    w.transport->setObjectName(QString());
    try {
        LoadToolbarPositionsFromRegistry(&w, *store, toolbarsKey);
        FAIL() << "an unnamed window was loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot save tool window's position because Name property is not set");
    }
    // The docks were released on the way out.
    EXPECT_EQ(w.top->ArrangeLock(), 0);
    EXPECT_THROW(SaveToolbarPositionsToRegistry(&w, *store, toolbarsKey), std::runtime_error);
    EXPECT_EQ(store->ReadString(Section("Standard"), "Rev"), "2");
}

TEST_F(ToolbarPositionsTest, CallbacksGetEveryValueInOrder)
{
    struct Record {
        std::vector<std::string> written;
    } record;
    MainWindow w;
    const auto writeInt = [](const QString& section, const QString& name, int value, void* data) {
        static_cast<Record*>(data)->written.push_back(
            (section + "." + name + "=" + QString::number(value)).toStdString());
    };
    const auto writeString = [](const QString& section, const QString& name, const QString& value, void* data) {
        static_cast<Record*>(data)->written.push_back((section + "." + name + "=" + value).toStdString());
    };
    SaveToolbarPositions(&w, writeInt, writeString, &record);
    ASSERT_EQ(record.written.size(), 4u * 8u);
    EXPECT_EQ(std::vector<std::string>(record.written.begin(), record.written.begin() + 8),
              (std::vector<std::string>{"Standard.Rev=2", "Standard.Visible=1", "Standard.DockedTo=TopDock",
                                        "Standard.DockRow=0", "Standard.DockPos=0", "Standard.FloatLeft=0",
                                        "Standard.FloatTop=0", "Standard.FloatRightX=0"}));
    EXPECT_EQ(record.written[3 * 8 + 2], "Tools.DockedTo=+");
    EXPECT_EQ(record.written[3 * 8 + 5], "Tools.FloatLeft=420");
}
