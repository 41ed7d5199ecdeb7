// The progress window under a window manager: run under Xvfb with openbox,
// the keys typed with xdotool. Without an X display the test skips.
#include "forms/application.h"
#include "soundfile/ui/progress_form.h"
#include "tests/test_home.h"
#include "tests/x11_test_support.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Whether the window manager has given window the keyboard.
bool HasTheKeyboard(const QWidget& window) { return HasFocus(QString::number(window.winId())); }

class ProgressX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = X11SkipReason(); !why.empty())
            GTEST_SKIP() << why;
    }
};

}  // namespace

// The export's round: the main window disabled, the progress window shown,
// work so short that it is done at once, the progress window hidden, the
// main window enabled and brought to the front. The keys typed then reach
// the main window, however soon the window manager puts the progress window
// on the screen.
TEST_F(ProgressX11Test, AfterWorkDoneAtOnceTheKeysReachTheWindowBelow)
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.setGeometry(100, 100, 500, 300);
    auto* box = new QLineEdit(&main);
    (new QVBoxLayout(&main))->addWidget(box);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasTheKeyboard(main); }, 10000));
    box->setFocus();
    TProgressForm progress(&main);
    progress.setWindowTitle(QStringLiteral("Exporting Wave File..."));

    for (int round = 1; round <= 10; ++round) {
        main.setEnabled(false);
        progress.Start();
        QCoreApplication::processEvents();
        progress.SetProgress(1.0f);
        progress.Finish();
        main.setEnabled(true);
        main.raise();
        main.activateWindow();

        ASSERT_TRUE(QTest::qWaitFor([&] { return HasTheKeyboard(main); }, 10000)) << "round " << round;
        box->clear();
        ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == QLatin1String("abc"); }, 5000))
            << "round " << round << ": the keys went to " << (QApplication::activeWindow() ? "" : "no window")
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "");
        EXPECT_EQ(QApplication::activeWindow(), &main) << "round " << round;
    }
}

int main(int argc, char** argv)
{
    const TestHome testHome;
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PLApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
