// The main window in this process under a window manager, which maximizes
// it: run under Xvfb with openbox (scripts/x11_tests.sh). Without an X
// display every test skips.
#include "tests/app/main_window/main_form_test_support.h"
#include "tests/test_home.h"

#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "tests/x11_test_support.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace mainwindow;

namespace {

// Where a toolbar lies: its row and position in its dock, and its place.
struct Place {
    std::string dock;
    int row = 0;
    int pos = 0;
    QRect geometry;
    bool operator==(const Place&) const = default;
};

void PrintTo(const Place& p, std::ostream* os)
{
    *os << p.dock << " row " << p.row << " pos " << p.pos << " at " << p.geometry.x() << "," << p.geometry.y() << " "
        << p.geometry.width() << "x" << p.geometry.height();
}

class MainWindowX11Test : public MainFormTest {
protected:
    void SetUp() override
    {
        if (const std::string why = X11SkipReason(false); !why.empty())
            GTEST_SKIP() << why;
        MainFormTest::SetUp();
    }

    std::vector<TDockToolbar*> Toolbars() const
    {
        return {form->StandardToolbar, form->TransportToolbar, form->InputMetersToolbar, form->OutputMetersToolbar};
    }
    std::vector<Place> Places() const
    {
        std::vector<Place> places;
        for (const TDockToolbar* t : Toolbars()) {
            const TEdgeDock* dock = t->DockedTo();
            places.push_back({dock ? dock->objectName().toStdString() : "", t->DockRow(), t->DockPos(), t->geometry()});
        }
        return places;
    }
    std::vector<Place> StoredPlaces() const
    {
        std::vector<Place> places;
        for (const char* name : {"StandardToolbar", "TransportToolbar", "InputMetersToolbar", "OutputMetersToolbar"}) {
            const std::string section = PLProductSettingsKey("Toolbars") + "\\" + name;
            places.push_back({store.ReadString(section, "DockedTo").value_or(""),
                              std::stoi(store.ReadString(section, "DockRow").value_or("-1")),
                              std::stoi(store.ReadString(section, "DockPos").value_or("-1")),
                              {}});
        }
        return places;
    }
    // The window started, maximized by the window manager to the screen's
    // width, and painted.
    bool StartMaximized()
    {
        Show();
        const int screenWidth = form->screen()->availableGeometry().width();
        return QTest::qWaitFor([&] { return form->isMaximized() && form->frameGeometry().width() >= screenWidth - 2; },
                               5000);
    }
};

}  // namespace

TEST_F(MainWindowX11Test, ToolbarsComeBackWhereTheyWereLeftInAMaximizedWindow)
{
    // A first start: maximized, with the designed size as its normal one.
    store.DeleteKey(PLProductSettingsKey("Main Window"));
    ASSERT_TRUE(StartMaximized());
    ASSERT_GE(form->TopDock->ClientWidth(), 1000);

    // Three rows: Standard; the two meter bars side by side; Transport;
    // all of them further right than the normal window is wide. Each bar
    // is moved along the first row, then down to its own, passing no other.
    struct Wanted {
        TDockToolbar* toolbar;
        int pos;
        int row;
    };
    for (const Wanted& w : {Wanted{form->OutputMetersToolbar, 828, 1}, Wanted{form->InputMetersToolbar, 738, 1},
                            Wanted{form->TransportToolbar, 398, 2}}) {
        w.toolbar->SetDockPos(w.pos);
        w.toolbar->SetDockRow(w.row);
    }
    QCoreApplication::processEvents();
    const std::vector<Place> left = Places();
    ASSERT_EQ(left[1].row, 2);
    ASSERT_EQ(left[1].pos, 398);
    ASSERT_EQ(left[2].row, 1);
    ASSERT_EQ(left[2].pos, 738);
    ASSERT_EQ(left[3].row, 1);
    ASSERT_EQ(left[3].pos, 828);
    ASSERT_GT(left[3].geometry.right(), TMainForm::DesignedWidth);

    // Quit maximized; the positions are saved as they are.
    form.reset();
    ASSERT_EQ(store.ReadInteger(PLProductSettingsKey("Main Window"), "Maximized"), 1);
    ASSERT_LT(store.ReadInteger(PLProductSettingsKey("Main Window"), "Width").value_or(0), 800);
    std::vector<Place> stored = left;
    for (Place& p : stored)
        p.geometry = QRect();
    EXPECT_EQ(StoredPlaces(), stored);

    // Start again: every toolbar where it was left, and saved so again.
    ASSERT_TRUE(StartMaximized());
    QCoreApplication::processEvents();
    EXPECT_EQ(Places(), left);
    form.reset();
    EXPECT_EQ(StoredPlaces(), stored);
}

int main(int argc, char** argv)
{
    const TestHome testHome;
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
