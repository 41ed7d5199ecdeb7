#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/generators/clock_synced.h"

#include <limits>
#include <string>

namespace {

// A clock-synced processor that writes down what its tick loop does:
// "R<index>-<end>" for every segment and "T<tick>" for every tick.
class TickRecorder final : public MGSignalProcessor {
public:
    TickRecorder() : MGSignalProcessor(0, 1) {}
    void Process() override
    {
        log += "|";
        PLTickLoop(
            *GetContext(), [this](int& index, int end) { RenderUntil(index, end); }, [this](int t) { HandleTick(t); });
    }
    void RenderUntil(int& index, int end)
    {
        EXPECT_LE(index, end);
        log += "R" + std::to_string(index) + "-" + std::to_string(end) + " ";
        index = end;
    }
    void HandleTick(int t) { log += "T" + std::to_string(t) + " "; }

    std::string log;
};

class ClockSyncedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = rig.Add<TickRecorder>();
        rig.Terminate(recorder, 0);
    }
    void Clock(double position, double samplesPerTick, bool running)
    {
        rig.context.ClockPosition = position;
        rig.context.SamplesPerTick = samplesPerTick;
        rig.context.ClockRunning = running;
    }
    std::string Blocks(int n)
    {
        recorder->log.clear();
        for (int i = 0; i < n; ++i)
            rig.context.ProcessBlock();
        return recorder->log;
    }

    Rig rig;
    TickRecorder* recorder = nullptr;
};

}  // namespace

TEST_F(ClockSyncedTest, TicksFallAtTheirSampleOffsets)
{
    Clock(10.9, 918.75, true);  // tick 11 at 91.875
    EXPECT_EQ(Blocks(1), "|R0-91 T11 R91-256 ");

    // 200 samples per tick from tick 3: ticks 3 and 4 in the first block,
    // tick 5 (at 400) at sample 144 of the next, tick 6 at 88 of the third.
    Clock(3.0, 200.0, true);
    EXPECT_EQ(Blocks(3),
              "|R0-0 T3 R0-200 T4 R200-256 "
              "|R0-144 T5 R144-256 "
              "|R0-88 T6 R88-256 ");

    // A whole-number position puts its tick at sample 0; a tick exactly at
    // offset 256 belongs to the next block.
    Clock(0.0, 256.0, true);
    EXPECT_EQ(Blocks(2), "|R0-0 T0 R0-256 |R0-0 T1 R0-256 ");

    // 918.75 samples per tick across blocks: 0.27864 ticks per block.
    Clock(0.5, 918.75, true);
    EXPECT_EQ(Blocks(3), "|R0-256 |R0-203 T1 R203-256 |R0-256 ");
}

TEST_F(ClockSyncedTest, StoppedClockHandlesTheSameTicksAgain)
{
    Clock(0.0, 918.75, false);
    EXPECT_EQ(Blocks(3), "|R0-0 T0 R0-256 |R0-0 T0 R0-256 |R0-0 T0 R0-256 ");
    Clock(10.5, 918.75, false);  // tick 11 lies at 459, beyond the block
    EXPECT_EQ(Blocks(2), "|R0-256 |R0-256 ");
}

TEST_F(ClockSyncedTest, FastTempoHandlesSeveralTicksPerBlock)
{
    Clock(-2.0, 100.0, true);
    EXPECT_EQ(Blocks(1), "|R0-0 T-2 R0-100 T-1 R100-200 T0 R200-256 ");
}

TEST_F(ClockSyncedTest, UnusableClockValuesHandleNoTick)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double spt : {0.0, -918.75, inf, nan}) {
        Clock(3.0, spt, false);
        EXPECT_EQ(Blocks(1), "|R0-256 ") << spt;
    }
    for (double position : {inf, -inf, nan, 3e9, -3e9}) {
        Clock(position, 918.75, false);
        EXPECT_EQ(Blocks(1), "|R0-256 ") << position;
    }
    // A samples-per-tick too small to move the offset still ends the block,
    // after one tick per sample at most.
    Clock(0.0, 1e-300, false);
    const std::string log = Blocks(1);
    EXPECT_EQ(log.substr(0, 13), "|R0-0 T0 R0-0");
    EXPECT_NE(log.find("T255 R0-256 "), std::string::npos);
    EXPECT_EQ(log.find("T256"), std::string::npos);
}

TEST(PatternPositionTest, StepsAndSubTicks)
{
    struct Case {
        int tick, pattern, step, subTick;
    };
    const Case cases[] = {
        {0, 96, 0, 0},   {5, 96, 0, 5},    {6, 96, 1, 0},   {95, 96, 15, 5},  {96, 96, 0, 0},
        {-1, 96, 15, 5}, {-1, 192, 31, 5}, {-96, 96, 0, 0}, {197, 192, 0, 5}, {-193, 192, 31, 5},
    };
    for (const Case& c : cases) {
        const PLPatternPosition p = PLPatternPositionOf(c.tick, c.pattern);
        EXPECT_EQ(p.step, c.step) << c.tick << " in " << c.pattern;
        EXPECT_EQ(p.subTick, c.subTick) << c.tick << " in " << c.pattern;
    }
    EXPECT_EQ(TicksPerStep, 6);
    EXPECT_EQ(TicksPerBar, 96);
    EXPECT_EQ(StepsPerBar * TicksPerStep, TicksPerBar);
}
