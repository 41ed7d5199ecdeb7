#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/sspat.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double BlockRate = 44100.0 / 256.0;

// A spatialiser whose source rests at (x, y): the path shrunk to its origin.
PLSSpat* Resting(Rig& rig, double x, double y)
{
    auto* s = rig.Add<PLSSpat>();
    s->PathScale.Set(0.0);
    s->PathOriginX.Set(x);
    s->PathOriginY.Set(y);
    s->Velocity.Set(0.0);
    return s;
}

// Blocks enough for the distance smoother (5 Hz at the block rate for a
// resting source) to settle.
void Settle(PLSSpat& s)
{
    for (int b = 0; b < 150; ++b)
        s.Process();
}

// The pan law at p, from its formula.
double PanLaw(double p)
{
    const double x = static_cast<float>(p) * 1.5707963;
    return std::sin(x + 0.785398163) * (std::cos(x) * 1.41421356);
}

}  // namespace

TEST(SSpatTest, PropertiesAndStartState)
{
    Rig rig;
    auto* s = rig.Add<PLSSpat>();
    MGPropertyTable* t = s->GetPropertyTable();
    struct Row {
        const char* name;
        MGPropertyKind kind;
        double minimum, maximum;
    };
    const Row rows[] = {
        {"PathSegments", MGCStringKind, 0, 0},   {"PathOriginX", MGDoubleKind, 0, 0},
        {"PathOriginY", MGDoubleKind, 0, 0},     {"PathRotation", MGDoubleKind, 0, 0},
        {"PathScale", MGDoubleKind, 0, 0},       {"Velocity", MGDoubleKind, -3, 3},
        {"Scale", MGDoubleKind, 1, 20},          {"DopplerAmount", MGDoubleKind, 0, 2},
        {"AmplitudeAmount", MGDoubleKind, 0, 1}, {"Separation", MGDoubleKind, 1, 10},
        {"ReverbScaling", MGDoubleKind, 0.5, 2},
    };
    ASSERT_EQ(t->GetPropertyCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_STREQ(t->GetPropertyInfo(i)->Name(), rows[i].name);
        EXPECT_EQ(t->GetProperty(i)->Kind(), rows[i].kind) << rows[i].name;
        EXPECT_EQ(t->GetPropertyInfo(i)->units, &mgAbstractUnits) << rows[i].name;
        EXPECT_EQ(t->GetPropertyInfo(i)->minimum, rows[i].minimum) << rows[i].name;
        EXPECT_EQ(t->GetPropertyInfo(i)->maximum, rows[i].maximum) << rows[i].name;
        EXPECT_TRUE(t->GetPropertyInfo(i)->presetFlag) << rows[i].name;
    }
    std::ostringstream os;
    s->WriteState(os);
    EXPECT_EQ(os.str(), "{ \"0,0.5, -0.5,-0.2, 0.5,-0.2\", 0, 0, 0, 1, 0.5, 1, 1, 1, 1, 1 }");
    EXPECT_EQ(s->InletCount(), 1);
    EXPECT_EQ(s->OutletCount(), 3);

    EXPECT_EQ(s->line.length, 44544);
    EXPECT_EQ(s->path.GetPointCount(), 3);
    EXPECT_EQ(s->distance.sampleRate, 172.265625f);
    EXPECT_EQ(s->distance.current, 1.0f);
    const double d = 2.0 - std::cos(2.0 * M_PI * 5.0 / BlockRate);
    EXPECT_NEAR(s->distance.a, d - std::sqrt(d * d - 1.0), 1e-6);
    EXPECT_NEAR(PanLaw(0.25), 1.2071, 1e-4);
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0})
        EXPECT_NEAR(s->panLawMap.Lookup(p), PanLaw(p), 1e-6) << p;
}

// One circuit of the path takes N / Velocity seconds: 6 s with the defaults.
TEST(SSpatTest, CircuitTime)
{
    struct Case {
        const char* path;
        double velocity;
        double seconds;  // one circuit; negative runs backwards
    };
    const Case cases[] = {
        {PLSSpat::DefaultPath, 0.5, 6.0},
        {"1,0, 0,1, -1,0, 0,-1", 1.0, 4.0},
        {"1,0, 0,1, -1,0, 0,-1", -2.0, -2.0},
        {PLSSpat::DefaultPath, 3.0, 1.0},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* s = rig.Add<PLSSpat>();
        s->PathSegments.Set(c.path);
        s->Velocity.Set(c.velocity);
        s->Process();
        const double perBlock = 1.0 / (c.seconds * BlockRate);
        EXPECT_NEAR(s->increment, perBlock, 1e-9) << c.path << " " << c.velocity;
        EXPECT_EQ(s->span, static_cast<float>(s->pointCount));
        // Count the blocks to the phase's first wrap.
        int blocks = 1;
        float last = s->phase;
        for (; blocks < 5000; ++blocks) {
            s->Process();
            const bool wrapped = c.seconds > 0 ? s->phase < last : s->phase > last;
            last = s->phase;
            if (wrapped)
                break;
        }
        EXPECT_NEAR(blocks / BlockRate, std::fabs(c.seconds), 1.5 / BlockRate) << c.path << " " << c.velocity;
    }
}

// Where the source is heard: the pan position narrows towards the centre
// with distance and widens with separation; sources on the listener's line
// are panned by their x alone.
TEST(SSpatTest, PanPositionAndDistance)
{
    struct Case {
        float x, y, separation;
        float q, distance;
    };
    const Case cases[] = {
        {-1.0f, -1.0f, 1.0f, -1.0f, 0.0f},
        {0.5f, -1.0f, 1.0f, 0.5f, 0.0f},
        {1.0f, 1.0f, 1.0f, 0.2f, std::sqrt(0.64f + 4.0f)},  // h / (2 + h) = 0.5 / 2.5
        {1.0f, 1.0f, 10.0f, 5.0f / 7.0f, std::sqrt(4.0f / 49.0f + 4.0f)},
        {0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const PLSSpat::Place p = PLSSpat::Locate(c.x, c.y, c.separation);
        EXPECT_NEAR(p.q, c.q, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(p.dy, c.y + 1.0f, 1e-7) << c.x << "," << c.y;
        EXPECT_NEAR(p.distance, c.distance, 1e-6) << c.x << "," << c.y;
    }
    // Half a separation behind the listener the narrowing divides by zero;
    // the place stays finite.
    for (float x : {0.0f, 0.3f, -0.3f}) {
        const PLSSpat::Place p = PLSSpat::Locate(x, -1.5f, 1.0f);
        EXPECT_TRUE(std::isfinite(p.q) && std::isfinite(p.distance)) << x;
        EXPECT_LE(std::fabs(p.q), PLSSpat::Farthest);
    }
}

// The gains: the pan law at p = (q + 1) / 2 for the left and 1 - p for the
// right, times 1 / ((2 D AmplitudeAmount)^2 + 1). A source at the far left
// sounds on the left only, one in the middle of the line on both at 1.
TEST(SSpatTest, PanLawAndAttenuation)
{
    struct Case {
        double x, y, amplitudeAmount;
        double left, right;
    };
    const double far = 1.0 / (16.0 + 1.0);  // D = 2: m = 4
    const Case cases[] = {
        {-1.0, -1.0, 1.0, 1.0, 0.0}, {-0.5, -1.0, 1.0, PanLaw(0.25), PanLaw(0.75)},
        {0.0, -1.0, 1.0, 1.0, 1.0},  {0.5, -1.0, 1.0, PanLaw(0.75), PanLaw(0.25)},
        {1.0, -1.0, 1.0, 0.0, 1.0},  {0.0, 1.0, 1.0, far, far},
        {0.0, 1.0, 0.5, 0.2, 0.2},  // m = 2
        {0.0, 1.0, 0.0, 1.0, 1.0},  // no distance attenuation
    };
    for (const Case& c : cases) {
        Rig rig;
        PLSSpat* s = Resting(rig, c.x, c.y);
        s->AmplitudeAmount.Set(c.amplitudeAmount);
        s->DopplerAmount.Set(0.0);
        MGSignal& in = rig.Feed(s, 0);
        in.Fill(0.5f);
        Settle(*s);
        EXPECT_NEAR(s->leftGain.value, c.left, 1e-5) << c.x << "," << c.y << " " << c.amplitudeAmount;
        EXPECT_NEAR(s->rightGain.value, c.right, 1e-5) << c.x << "," << c.y << " " << c.amplitudeAmount;
        EXPECT_NEAR(s->OutletSignal(0)[77], 0.5 * c.left, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(s->OutletSignal(1)[77], 0.5 * c.right, 1e-5) << c.x << "," << c.y;
    }

    // The first block jumps to the targets; later ones ramp across a block.
    Rig rig;
    PLSSpat* s = Resting(rig, -1.0, -1.0);
    s->DopplerAmount.Set(0.0);
    s->Process();
    EXPECT_EQ(s->leftGain.stepsLeft, 0);
    s->PathOriginX.Set(1.0);
    s->Process();
    EXPECT_EQ(s->leftGain.stepsLeft, 0);  // ran out within the block
    EXPECT_NEAR(s->leftGain.value, 0.0, 1e-7);
    EXPECT_NEAR(s->rightGain.value, 1.0 / (1.0 + 4.0 * s->distance.current * s->distance.current), 1e-6);
}

// The send carries the input, undelayed and unpanned, times
// 1 / (((2.5 - dy) x ReverbScaling)^2 + 1): about 0.8 at the far edge and
// 0.14 at the listener's edge.
TEST(SSpatTest, SendFactors)
{
    EXPECT_NEAR(PLSSpat::SendFactor(2.0f, 1.0), 0.8, 1e-7);
    EXPECT_NEAR(PLSSpat::SendFactor(0.0f, 1.0), 1.0 / 7.25, 1e-7);
    EXPECT_NEAR(PLSSpat::SendFactor(0.0f, 2.0), 1.0 / 26.0, 1e-7);
    struct Case {
        double x, y, reverbScaling, factor;
    };
    const Case cases[] = {
        {0.0, 1.0, 1.0, 0.8},
        {-1.0, -1.0, 1.0, 1.0 / 7.25},
        {0.7, 0.0, 0.5, 1.0 / (1.5 * 1.5 * 0.25 + 1.0)},
    };
    for (const Case& c : cases) {
        Rig rig;
        PLSSpat* s = Resting(rig, c.x, c.y);
        s->ReverbScaling.Set(c.reverbScaling);
        MGSignal& in = rig.Feed(s, 0);
        // Every sample of the send is its input sample, none mixed with the
        // line's older contents (noise tells them apart).
        for (int b = 0; b < 3; ++b) {
            FillNoise(in, 11 + b);
            s->Process();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                ASSERT_NEAR(s->OutletSignal(2)[i], in[i] * c.factor, 1e-6) << c.x << "," << c.y << " sample " << i;
        }
        EXPECT_EQ(s->send.delay, 0.0);
    }
}

// The Doppler delay is the smoothed distance x 40 x DopplerAmount / 342
// seconds; it never reaches past the delay line: the longest delay reads
// the oldest block the line holds, not a later one.
TEST(SSpatTest, DopplerDelay)
{
    struct Case {
        double y, scale, doppler;
        double seconds;  // the delay read
    };
    const double longest = (44544.0 - 256.0) / 44100.0;
    const Case cases[] = {
        {1.0, 1.0, 1.0, 2.0 * 40.0 / 342.0},  // D = 2
        {1.0, 1.0, 0.0, 0.0},
        {0.0, 2.0, 0.5, 2.0 * 20.0 / 342.0},  // D = 1 x 2
        {1.0, 20.0, 2.0, longest},            // D = 40 would be 9.4 s
        {1.0, 20.0, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        Rig rig;
        PLSSpat* s = Resting(rig, 0.0, c.y);
        s->Scale.Set(c.scale);
        s->DopplerAmount.Set(c.doppler);
        s->AmplitudeAmount.Set(0.0);
        MGSignal& in = rig.Feed(s, 0);
        // The sample numbers (from 1) as the input, exact in float.
        int n = 0;
        for (int b = 0; b < 250; ++b) {
            FillWith(in, [&](std::uint32_t i) { return static_cast<float>(n + static_cast<int>(i) + 1); });
            n += static_cast<int>(MGBlockSize);
            s->Process();
        }
        EXPECT_NEAR(s->doppler.delay, c.seconds, 1e-6) << c.y << " " << c.scale << " " << c.doppler;
        // Sample i of the last block (number n - 255 + i) heard delay x 44100 later.
        const double delayed = (n - 255 + 100) - c.seconds * 44100.0;
        EXPECT_NEAR(s->OutletSignal(0)[100], delayed, 0.05) << c.y << " " << c.scale << " " << c.doppler;
        EXPECT_NEAR(s->OutletSignal(1)[100], delayed, 0.05) << c.y << " " << c.scale << " " << c.doppler;
    }
}

// The distance smoother follows at 5 x N x Velocity Hz below half the block
// rate; from there up it does not smooth at all (the formula would turn
// back and hold the distance); a resting source keeps the first 5 Hz.
TEST(SSpatTest, DistanceSmootherUpToHalfTheBlockRate)
{
    struct Case {
        const char* path;
        double velocity;
        double cutoff;  // Hz; 0: no smoothing
    };
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += (i ? ", " : "") + std::to_string(std::cos(i * 0.0628)) + "," + std::to_string(std::sin(i * 0.0628));
    const Case cases[] = {
        {PLSSpat::DefaultPath, 0.5, 7.5},
        {PLSSpat::DefaultPath, -2.0, 30.0},
        {PLSSpat::DefaultPath, 5.7, 85.5},
        {PLSSpat::DefaultPath, BlockRate / 30.0, 0.0},  // exactly half the block rate
        {PLSSpat::DefaultPath, 10.0, 0.0},
        {hundred.c_str(), 3.0, 0.0},  // 1500 Hz
        {PLSSpat::DefaultPath, 0.0, 5.0},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* s = rig.Add<PLSSpat>();
        s->PathSegments.Set(c.path);
        s->Velocity.Set(c.velocity);
        s->Process();
        if (c.cutoff == 0.0) {
            EXPECT_EQ(s->distance.a, 0.0f) << c.velocity;
            EXPECT_EQ(s->distance.b, 1.0f) << c.velocity;
        } else {
            const double d = 2.0 - std::cos(2.0 * M_PI * c.cutoff / BlockRate);
            EXPECT_NEAR(s->distance.a, d - std::sqrt(d * d - 1.0), 1e-6) << c.velocity;
            EXPECT_GT(s->distance.a, 0.0f);
            EXPECT_LT(s->distance.a, 1.0f);
            EXPECT_NEAR(s->distance.b, 1.0f - s->distance.a, 1e-7) << c.velocity;
        }
    }

    // Without smoothing the distance jumps to its target in one block.
    Rig rig;
    PLSSpat* s = Resting(rig, 0.0, 1.0);
    s->Velocity.Set(10.0);  // resting all the same: the path has scale 0
    s->Process();
    EXPECT_NEAR(s->distance.current, 2.0, 1e-6);
}

// A path text that is no list of 3 to 100 points is refused: the path, its
// point count and the motion stay as they were, and the sound goes on.
TEST(SSpatTest, RefusesPathTextThatIsNoPath)
{
    Rig rig;
    auto* s = rig.Add<PLSSpat>();
    MGSignal& in = rig.Feed(s, 0);
    FillNoise(in, 3);
    s->PathSegments.Set("1,0, 0,1, -1,0, 0,-1");
    for (int b = 0; b < 10; ++b)
        s->Process();
    const float x10 = s->path.Xs()[10];
    const std::string garbled[] = {
        "", "1,0, 0,1", "0,0.5, -0.5,abc, 0.5,-0.2", "nan,1, 2,3, 4,5", "1;2;3;4;5;6", "1,0, 0,1, -1,0, 0,-1,"};
    for (const std::string& text : garbled) {
        s->PathSegments.Set(text.c_str());
        for (int b = 0; b < 3; ++b) {
            s->Process();
            for (int o = 0; o < 3; ++o)
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    ASSERT_TRUE(std::isfinite(s->OutletSignal(o)[i])) << text;
        }
        EXPECT_EQ(s->pointCount, 4) << text;
        EXPECT_EQ(s->path.GetPointCount(), 4) << text;
        EXPECT_EQ(s->path.Xs()[10], x10) << text;
        EXPECT_EQ(s->span, 4.0f) << text;
    }
    s->PathSegments.Set(static_cast<const char*>(nullptr));
    s->Process();
    EXPECT_EQ(s->pointCount, 4);
    EXPECT_NE(s->OutletSignal(0)[5], 0.0f);

    // A garbled text in a new spatialiser's first block leaves the default path.
    auto* fresh = rig.Add<PLSSpat>();
    fresh->PathSegments.Set("garbage");
    fresh->Process();
    EXPECT_EQ(fresh->pointCount, 3);
    EXPECT_EQ(fresh->span, 3.0f);
}

// Stored values outside any sense: no NaN or infinity reaches an outlet or
// sticks in the state.
TEST(SSpatTest, ValuesFromADocumentNeverGiveNonFiniteOutput)
{
    struct Case {
        const char* property;
        double value;
    };
    const Case cases[] = {
        {"PathOriginX", kNaN},
        {"PathOriginY", kInf},
        {"PathOriginX", 1e300},
        {"PathRotation", kNaN},
        {"PathRotation", 1e300},
        {"PathScale", kInf},
        {"PathScale", -1e300},
        {"PathScale", kNaN},
        {"Velocity", kNaN},
        {"Velocity", kInf},
        {"Velocity", -1e300},
        {"Velocity", 1e-310},
        {"Scale", kNaN},
        {"Scale", 1e300},
        {"Scale", -5.0},
        {"DopplerAmount", kNaN},
        {"DopplerAmount", kInf},
        {"AmplitudeAmount", kNaN},
        {"AmplitudeAmount", -kInf},
        {"Separation", kNaN},
        {"Separation", 0.0},
        {"Separation", -1e300},
        {"ReverbScaling", kNaN},
        {"ReverbScaling", kInf},
        {"PathOriginY", -1.5},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* s = rig.Add<PLSSpat>();
        MGSignal& in = rig.Feed(s, 0);
        MGProperty* p = s->GetPropertyTable()->FindProperty(c.property);
        ASSERT_EQ(p->Kind(), MGDoubleKind) << c.property;
        p->SetValue(&c.value);
        for (int b = 0; b < 30; ++b) {
            FillNoise(in, 20 + b);
            s->Process();
            for (int o = 0; o < 3; ++o)
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    ASSERT_TRUE(std::isfinite(s->OutletSignal(o)[i]))
                        << c.property << " " << c.value << " outlet " << o;
        }
        EXPECT_TRUE(std::isfinite(s->distance.current)) << c.property << " " << c.value;
        EXPECT_TRUE(std::isfinite(s->phase) && s->phase >= 0.0f && s->phase <= 1.0f) << c.property << " " << c.value;
        EXPECT_TRUE(std::isfinite(s->doppler.delay)) << c.property << " " << c.value;
    }
}
