/*
 * Tests TAnimate, a control that plays a clip stored as a horizontal strip of equal frames. The
 * fixture writes a three-frame PNG strip into a temporary directory, counts OnOpen, OnClose,
 * OnStart and OnStop through lambdas, and moves playback forward by advancing a ManualClock
 * instead of waiting. A run's end report is posted to the Qt event queue and handed over only when
 * Deliver pumps events. That is why most stop checks look at the counter both before and after
 * Deliver: a stop must be counted once, whether it was reported at once or arrived later as a
 * posted echo.
 */
#include "controls/animate.h"
#include "tests/controls/controls_test_support.h"
#include "tests/controls/manual_clock.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// A strip file of frames frames of w x h, each shown interval ms.
QString WriteStrip(const QTemporaryDir& dir, const QString& name, int frames, int w, int h, int interval)
{
    // The frames sit side by side, so the image width is frames times w. The frame count and
    // interval are written as PNG text keys; the uneven-strip case shows that a Frames value that
    // does not divide the width is refused.
    QImage img(frames * w, h, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    img.setText("Frames", QString::number(frames));
    img.setText("Interval", QString::number(interval));
    const QString path = dir.filePath(name);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

// Returns the std::runtime_error message, or "no error" when nothing throws, so a comparison with
// the expected message fails with a readable value. Other exception types are not caught.
std::string OpenError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

class AnimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory could not be made, the test stops here, before any strip is
        // written into it.
        ASSERT_TRUE(dir.isValid());
        strip3 = WriteStrip(dir, "three.png", 3, 20, 10, 50);
        Watch(anim);
    }

    void Watch(TAnimate& a)
    {
        a.OnOpen = [this](QObject*) { ++opens; };
        a.OnClose = [this](QObject*) { ++closes; };
        a.OnStart = [this](QObject*) { ++starts; };
        // Checks that Active is already false when the handler runs, so a handler sees the stopped
        // state; AStopHandlerMayPlayAgain depends on this when it restarts from inside the
        // handler.
        a.OnStop = [this](QObject* sender) {
            ++stops;
            EXPECT_FALSE(static_cast<TAnimate*>(sender)->Active());
        };
    }

    // Hands over the end reports the player posted.
    void Deliver() { QCoreApplication::processEvents(); }

    // Plays the clip once from StartFrame to StopFrame and lets it run out.
    void PlayOnceToTheEnd()
    {
        anim.SetRepetitions(1);
        anim.SetActive(true);
        // StopFrame 0 is taken as the last frame. With strip3 and its defaults, last = 3 and
        // StartFrame = 1, so the clock advances 3 x 50 = 150 ms; after StopFrame(2), it advances
        // (2 - 1 + 1) x 50 = 100 ms.
        const int last = anim.StopFrame() == 0 ? anim.FrameCount() : anim.StopFrame();
        clock.Advance(static_cast<long long>(last - anim.StartFrame() + 1) * anim.Player()->Strip().frameInterval);
        Deliver();
    }

    // Members are destroyed in reverse order, so anim also goes before the clock its timer uses.
    ManualClock clock;  // made before the player, so its timer runs on it
    QTemporaryDir dir;
    QString strip3;  // 3 frames of 20 x 10, 50 ms each
    TAnimate anim;
    int opens = 0, closes = 0, starts = 0, stops = 0;
};

}  // namespace

TEST_F(AnimateTest, TheProgramsClipOpensAndFitsItsFrame)
{
    // Before any clip is opened, the control keeps its default size of 100 x 80.
    EXPECT_EQ(anim.size(), QSize(100, 80));
    EXPECT_TRUE(anim.AutoSize());
    EXPECT_TRUE(anim.Center());
    EXPECT_TRUE(anim.Transparent());
    EXPECT_EQ(anim.StartFrame(), 1);
    EXPECT_EQ(anim.StopFrame(), 0);
    EXPECT_EQ(anim.Repetitions(), 0);

    // Opening the program's own clip by name counts one open and resizes the control to the 256 x
    // 32 frame, because AutoSize is on.
    anim.SetResourceName("FileGenerationAvi");
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(anim.IsOpen());
    EXPECT_EQ(anim.FrameCount(), 27);
    EXPECT_EQ(anim.FrameWidth(), 256);
    EXPECT_EQ(anim.FrameHeight(), 32);
    EXPECT_EQ(anim.size(), QSize(256, 32));
    // After an open, StopFrame changes from 0 to the clip's frame count.
    EXPECT_EQ(anim.StopFrame(), 27);
    EXPECT_EQ(anim.ShownFrame(), 1);
    EXPECT_FALSE(anim.Active());

    // Playing forever: frame after frame, back to the first after the last.
    const int interval = anim.Player()->Strip().frameInterval;
    anim.SetActive(true);
    EXPECT_EQ(starts, 1);
    clock.Advance(interval);
    EXPECT_EQ(anim.ShownFrame(), 2);
    // From frame 2, 25 more intervals reach frame 27; because Repetitions is 0, the next interval
    // wraps round to frame 1.
    clock.Advance(25 * interval);
    EXPECT_EQ(anim.ShownFrame(), 27);
    clock.Advance(interval);
    EXPECT_EQ(anim.ShownFrame(), 1);

    // StartFrame 5 while playing: one stop, frame 5 shown.
    anim.SetStartFrame(5);
    // Changing StartFrame while playing reports the stop at once.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(anim.Active());
    EXPECT_EQ(anim.ShownFrame(), 5);
    // The stop's posted echo is handed over here and must not be counted a second time.
    Deliver();
    EXPECT_EQ(stops, 1);
}

TEST_F(AnimateTest, OnlyTheProgramsOwnClipsOpen)
{
    // A plain picture with no Frames key, and a copy whose Frames value of 3 does not divide its
    // 40-pixel width.
    QImage plain(40, 10, QImage::Format_RGB32);
    plain.fill(Qt::red);
    const QString plainPath = dir.filePath("plain.png");
    ASSERT_TRUE(plain.save(plainPath));
    QImage uneven = plain;
    uneven.setText("Frames", "3");
    const QString unevenPath = dir.filePath("uneven.png");
    ASSERT_TRUE(uneven.save(unevenPath));

    // Every source here other than the program's own clips, and every command given with no
    // source, must throw the same message.
    const std::pair<const char*, std::function<void(TAnimate&)>> cases[] = {
        {"a standard clip of the shell", [](TAnimate& a) { a.SetCommonAVI(aviCopyFiles); }},
        {"a missing file", [](TAnimate& a) { a.SetFileName("/no/such/clip.avi"); }},
        {"a picture that is no strip", [&](TAnimate& a) { a.SetFileName(plainPath); }},
        {"a frame count that does not divide the width", [&](TAnimate& a) { a.SetFileName(unevenPath); }},
        {"another resource name", [](TAnimate& a) { a.SetResourceName("FindFolderAvi"); }},
        {"playing without a source", [](TAnimate& a) { a.SetActive(true); }},
        {"showing a frame without a source", [](TAnimate& a) { a.ShowFrame(1); }},
    };
    for (const auto& [what, action] : cases) {
        TAnimate a;
        Watch(a);
        // The structured binding is captured through an init-capture, because C++17 does not allow
        // a lambda to capture a structured binding directly.
        EXPECT_EQ(OpenError([&a, &run = action] { run(a); }), "Can't open AVI") << what;
        EXPECT_FALSE(a.Active()) << what;
        EXPECT_FALSE(a.IsOpen()) << what;
    }
    // A failed open or play fires no events.
    EXPECT_EQ(opens + starts + stops, 0);
    EXPECT_EQ(CommonAVIResourceNumber(aviCopyFiles), 160);
    EXPECT_EQ(CommonAVIResourceNumber(aviDeleteFile), 164);
}

TEST_F(AnimateTest, AFailedFileNameLeavesThePreviousSource)
{
    // A failed SetFileName throws, but the resource opened earlier stays the source and can still
    // be played.
    anim.SetResourceName("FileGenerationAvi");
    EXPECT_EQ(OpenError([&] { anim.SetFileName(dir.filePath("missing.png")); }), "Can't open AVI");
    EXPECT_EQ(anim.FileName(), "");
    EXPECT_EQ(anim.ResourceName(), "FileGenerationAvi");
    EXPECT_EQ(anim.CommonAVI(), aviNone);
    anim.SetActive(true);
    EXPECT_TRUE(anim.Active());
    EXPECT_EQ(anim.FrameCount(), 27);

    // The same file name in other letters does nothing.
    anim.SetFileName(strip3);
    // Opening the same path again with its letters in upper case fires no event and keeps the
    // spelling that was stored first, so names are compared without case.
    const int events = opens + closes + starts + stops;
    anim.SetFileName(strip3.toUpper());
    EXPECT_EQ(opens + closes + starts + stops, events);
    EXPECT_EQ(anim.FileName(), strip3);
}

TEST_F(AnimateTest, RepetitionsZeroAndMinusOnePlayForever)
{
    anim.SetFileName(strip3);
    // Both values play forever: 100000 ms is many times round the 150 ms clip. The clip is stopped
    // and the counter reset after each pass, so the next value starts clean.
    for (int reps : {0, -1}) {
        anim.SetRepetitions(reps);
        anim.SetActive(true);
        clock.Advance(100000);
        Deliver();
        EXPECT_TRUE(anim.Active()) << reps;
        EXPECT_EQ(stops, 0) << reps;
        anim.SetActive(false);
        Deliver();
        stops = 0;
    }
}

TEST_F(AnimateTest, AClipThatRunsOutStopsOnce)
{
    anim.SetFileName(strip3);
    anim.SetRepetitions(2);
    anim.SetActive(true);
    // Two repetitions of 3 frames at 50 ms each take 300 ms. One millisecond short of that the
    // clip is still playing; the last millisecond ends it.
    clock.Advance(2 * 3 * 50 - 1);
    Deliver();
    EXPECT_TRUE(anim.Active());
    EXPECT_EQ(stops, 0);
    clock.Advance(1);
    Deliver();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(anim.Active());
    EXPECT_EQ(anim.ShownFrame(), 3);  // the last frame stays
    clock.Advance(1000);
    Deliver();
    EXPECT_EQ(stops, 1);
}

TEST_F(AnimateTest, EveryCommandedStopIsReportedOnce)
{
    const QString other = WriteStrip(dir, "other.png", 4, 20, 10, 40);
    // Each command stops a clip that is playing, and each must give exactly one stop report.
    const std::pair<const char*, std::function<void()>> stopsWhilePlaying[] = {
        {"Active false", [&] { anim.SetActive(false); }},
        {"StartFrame", [&] { anim.SetStartFrame(2); }},
        {"StopFrame", [&] { anim.SetStopFrame(2); }},
        {"Repetitions", [&] { anim.SetRepetitions(5); }},
        {"StopPlaying", [&] { anim.StopPlaying(); }},
        {"another file", [&] { anim.SetFileName(other); }},
        {"a resource", [&] { anim.SetResourceName("FileGenerationAvi"); }},
        {"no file", [&] { anim.SetFileName(""); }},
    };
    for (const auto& [what, stopIt] : stopsWhilePlaying) {
        SCOPED_TRACE(what);
        // Clearing the resource name and reopening strip3 makes each case start from the same
        // source, including the cases that switched the source away.
        anim.SetResourceName("");
        anim.SetFileName(strip3);
        anim.SetRepetitions(-1);
        anim.SetActive(true);
        // 70 ms into the 150 ms clip, so the run is stopped partway through.
        clock.Advance(70);
        stops = 0;
        stopIt();
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(anim.Active());
        Deliver();
        EXPECT_EQ(stops, 1);
        // The echo of that stop does not swallow the end of the next run.
        if (!anim.IsOpen())
            anim.SetFileName(strip3);
        // The clip is played once more to its end, and that end must be counted as the second
        // stop, not swallowed by the earlier echo. PlayOnceToTheEnd reads StartFrame and
        // StopFrame, so it also works after the cases that changed them.
        PlayOnceToTheEnd();
        EXPECT_EQ(stops, 2);
        EXPECT_FALSE(anim.Active());
    }
}

TEST_F(AnimateTest, StopsWithNothingPlayingAreNotReported)
{
    anim.SetFileName(strip3);
    // Changing the settings and stopping while nothing plays must not fire OnStop, even after the
    // posted events are handed over.
    anim.SetStartFrame(2);
    EXPECT_EQ(anim.ShownFrame(), 2);
    anim.SetStopFrame(2);
    anim.SetRepetitions(3);
    anim.SetActive(false);
    anim.StopPlaying();
    Deliver();
    EXPECT_EQ(stops, 0);
    // Nor twice: the export stops the animation at 100 % and again at the end.
    anim.SetActive(true);
    anim.SetActive(false);
    anim.SetActive(false);
    Deliver();
    EXPECT_EQ(stops, 1);
}

TEST_F(AnimateTest, ARunThatRanOutJustBeforeAStopIsReportedOnce)
{
    anim.SetFileName(strip3);
    anim.SetRepetitions(1);
    anim.SetActive(true);
    // With one repetition, 150 ms is the whole clip. The run has ended, but Active stays true
    // until its end report is delivered.
    clock.Advance(150);  // ran out; its report not yet handed over
    EXPECT_TRUE(anim.Active());
    // The explicit stop reports the end at once, and the end report still in the queue is then
    // dropped.
    anim.SetActive(false);
    EXPECT_EQ(stops, 1);
    Deliver();
    EXPECT_EQ(stops, 1);
}

TEST_F(AnimateTest, ARestartBeforeTheEchoArrivesStillReportsItsOwnEnd)
{
    anim.SetFileName(strip3);
    anim.SetRepetitions(1);
    anim.SetActive(true);
    anim.SetActive(false);
    anim.SetActive(true);
    EXPECT_EQ(starts, 2);
    // The second run, with one repetition, ends after the full 150 ms.
    clock.Advance(150);
    Deliver();  // the echo of the first stop, then the second run's end
    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(anim.Active());
}

TEST_F(AnimateTest, RecreatingThePlayerWhilePlayingStopsAndResumes)
{
    anim.SetFileName(strip3);
    anim.SetRepetitions(1);
    anim.SetActive(true);
    clock.Advance(50);
    // Turning Center off while playing rebuilds the player. This counts as one stop and one new
    // start, and playback starts again from frame 1.
    anim.SetCenter(false);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(anim.Active());
    EXPECT_EQ(anim.ShownFrame(), 1);
    Deliver();
    EXPECT_EQ(stops, 1);
    // The resumed run plays its full 150 ms, and its own end is counted as the second stop.
    clock.Advance(150);
    Deliver();
    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(anim.Active());
}

TEST_F(AnimateTest, AStopHandlerMayPlayAgain)
{
    anim.SetFileName(strip3);
    anim.SetRepetitions(1);
    // This handler replaces the one set by Watch: it counts the stop itself and restarts the clip
    // once, on the first stop only.
    anim.OnStop = [this](QObject*) {
        if (++stops == 1)
            anim.SetActive(true);
    };
    anim.SetActive(true);
    clock.Advance(150);
    Deliver();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(anim.Active());
    clock.Advance(150);
    Deliver();
    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(anim.Active());
}

TEST_F(AnimateTest, DestroyingAPlayingPlayerReportsNothing)
{
    auto a = std::make_unique<TAnimate>();
    Watch(*a);
    a->SetFileName(strip3);
    a->SetActive(true);
    // The control is destroyed while it plays. Advancing the clock and pumping events afterwards
    // must fire neither a stop nor a close.
    a.reset();
    clock.Advance(1000);
    Deliver();
    EXPECT_EQ(stops + closes, 0);
}

TEST_F(AnimateTest, ActiveSetWhileLoadingStartsAfterLoading)
{
    // Between BeginLoading and Loaded, the resource name, Active and StartFrame are stored but
    // nothing is opened or started. Loaded opens the clip, starts it and resizes the control.
    anim.BeginLoading();
    anim.SetResourceName("FileGenerationAvi");
    anim.SetActive(true);
    anim.SetStartFrame(3);
    EXPECT_FALSE(anim.IsOpen());
    EXPECT_FALSE(anim.Active());
    EXPECT_EQ(starts, 0);
    anim.Loaded();
    EXPECT_TRUE(anim.Active());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(anim.size(), QSize(256, 32));
}

TEST_F(AnimateTest, AutoSizeFollowsTheAlignment)
{
    // Two frames of 272 x 60 shown in a 300 x 80 control.
    const QString wide = WriteStrip(dir, "wide.png", 2, 272, 60, 100);
    struct Case {
        TAlign align;
        bool autoSize;
        QSize size;
    };
    // AutoSize takes on the frame's size only along the dimensions the alignment leaves free: top
    // and bottom keep the width of 300, left and right keep the height of 80, client keeps both,
    // and without AutoSize nothing changes.
    const Case cases[] = {
        {alNone, true, QSize(272, 60)},  {alTop, true, QSize(300, 60)},   {alBottom, true, QSize(300, 60)},
        {alLeft, true, QSize(272, 80)},  {alRight, true, QSize(272, 80)}, {alClient, true, QSize(300, 80)},
        {alNone, false, QSize(300, 80)},
    };
    for (const Case& c : cases) {
        TAnimate a;
        a.resize(300, 80);
        a.SetAlign(c.align);
        a.SetAutoSize(c.autoSize);
        a.SetFileName(wide);
        EXPECT_EQ(a.size(), c.size) << c.align << " " << c.autoSize;
    }
}

TEST_F(AnimateTest, TheFrameIsCentredWithCenter)
{
    anim.SetAutoSize(false);
    anim.resize(300, 50);
    anim.SetResourceName("FileGenerationAvi");
    EXPECT_EQ(anim.size(), QSize(300, 50));
    // With Center on, the 256 x 32 frame sits at ((300 - 256) / 2, (50 - 32) / 2) = (22, 9).
    EXPECT_EQ(anim.FrameRect(), QRect(22, 9, 256, 32));
    anim.SetCenter(false);
    EXPECT_EQ(anim.FrameRect(), QRect(0, 0, 256, 32));
    // Turning Center off clears acsCenter in the player's style and leaves acsTransparent set.
    EXPECT_EQ(anim.Player()->Style() & KVFramePlayer::acsCenter, 0);
    EXPECT_NE(anim.Player()->Style() & KVFramePlayer::acsTransparent, 0);
}
