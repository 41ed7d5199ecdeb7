// The render harness, run as a program, and the reference patches it is
// measured with.

#include "contraptions/catalogue.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"
#include "signal/property.h"
#include "signal/property_table.h"
#include "soundfile/wave_format.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A scratch folder per test, and the built-in types registered as the
// harness registers them.
class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
            ("ulmatra_render_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        PLRegisterBuiltinContraptionTypes();
        ASSERT_NE(PLContraptionFactory::Instance().FindMaker("SoundOut"), nullptr)
            << "the catalogue registers no SoundOut";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    struct Run {
        int status = -1;  // exit status; -1 when it did not exit
        std::string out, err;
    };
    // Runs the harness with args (each quoted).
    Run Render(const std::vector<std::string>& args) const
    {
        std::string command = "'" + std::string(ULMATRA_RENDER) + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " >'" + (folder / "stdout").string() + "' 2>'" + (folder / "stderr").string() + "'";
        const int raw = std::system(command.c_str());
        Run r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(folder / "stdout");
        r.err = ReadFile(folder / "stderr");
        return r;
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    static std::string Fixture(const std::string& name) { return std::string(ULMATRA_TEST_DATA) + "/fixtures/" + name; }
    static std::string Patch(const std::string& name) { return std::string(ULMATRA_PATCHES) + "/" + name; }

    std::filesystem::path folder;
};

std::uint32_t WaveFrames(const std::string& path)
{
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    if (!info.valid || info.channels != 2 || info.sampleRate != 44100.0 || info.format != 2)
        return 0;
    return info.frameCount;
}

// The largest magnitude of each channel of a 16-bit stereo WAVE file that
// ReadWaveFormat found valid (info).
std::array<int, 2> Peaks(const std::string& path, const SoundfileFormatInfo& info)
{
    const std::string bytes = ReadFile(path);
    std::array<int, 2> peak = {0, 0};
    for (std::uint32_t f = 0; f < info.frameCount; ++f)
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const std::size_t at = info.dataOffset + (static_cast<std::size_t>(f) * 2 + ch) * 2;
            const auto lo = static_cast<unsigned char>(bytes[at]), hi = static_cast<unsigned char>(bytes[at + 1]);
            const int v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
            peak[ch] = std::max(peak[ch], std::abs(v));
        }
    return peak;
}

// --- reference patches ------------------------------------------------------

// Lays out and wires a patch through the document, as a user would.
class PatchBuilder {
public:
    explicit PatchBuilder(PLDocument& document_) : document(document_) {}

    void SetTempo(double beatsPerMinute) { document.SetTempo(beatsPerMinute); }

    // A new contraption at grid cell (column, row) of the patcher.
    PLContraption* Make(const char* type, int column, int row)
    {
        PLContraption* c = document.CreateContraption(type, "");
        if (!c)
            throw std::runtime_error(std::string("cannot make ") + type);
        c->SetPatcherPosition(20 + 150 * column, 20 + 60 * row);
        return c;
    }
    void Wire(PLContraption* source, int outlet, PLContraption* destination, int inlet)
    {
        document.Connect(source, outlet, destination, inlet);
    }
    // Both outlets of a stereo source into the pair at inlet.
    void WirePair(PLContraption* source, PLContraption* destination, int inlet)
    {
        Wire(source, 0, destination, inlet);
        Wire(source, 1, destination, inlet + 1);
    }
    // A mono outlet heard on both channels of a new SoundOut at (column, 0).
    void ToBothChannels(PLContraption* source, int column)
    {
        PLContraption* output = Make("SoundOut", column, 0);
        Wire(source, 0, output, 0);
        Wire(source, 0, output, 1);
    }
    static void Set(PLContraption* c, const std::string& name, double value)
    {
        MGProperty* p = c->GetProcessor()->GetPropertyTable()->FindProperty(name.c_str());
        if (!p || p->Kind() != MGDoubleKind)
            throw std::runtime_error(c->GetName() + " has no number " + name);
        p->SetValue(&value);
    }
    static void SetInt(PLContraption* c, const std::string& name, std::int32_t value)
    {
        MGProperty* p = c->GetProcessor()->GetPropertyTable()->FindProperty(name.c_str());
        if (!p || p->Kind() != MGIntKind)
            throw std::runtime_error(c->GetName() + " has no integer " + name);
        p->SetValue(&value);
    }
    static void SetRange(PLContraption* c, const std::string& name, float low, float high)
    {
        MGProperty* p = c->GetProcessor()->GetPropertyTable()->FindProperty(name.c_str());
        if (!p || p->Kind() != MGRangeKind)
            throw std::runtime_error(c->GetName() + " has no range " + name);
        const float both[2] = {low, high};
        p->SetValue(both);
    }
    static void SetOn(PLContraption* c, const std::string& name)
    {
        MGProperty* p = c->GetProcessor()->GetPropertyTable()->FindProperty(name.c_str());
        if (!p || p->Kind() != MGBoolKind)
            throw std::runtime_error(c->GetName() + " has no switch " + name);
        const bool on = true;
        p->SetValue(&on);
    }
    static void SetText(PLContraption* c, const std::string& name, const char* text)
    {
        MGProperty* p = c->GetProcessor()->GetPropertyTable()->FindProperty(name.c_str());
        if (!p || p->Kind() != MGCStringKind)
            throw std::runtime_error(c->GetName() + " has no text " + name);
        p->SetValue(text);
    }
    // The eight signed bytes of a row property.
    static void SetBytes(PLContraption* c, const std::string& name, const std::vector<int>& bytes)
    {
        auto* p = dynamic_cast<MG8CharsProperty*>(c->GetProcessor()->GetPropertyTable()->FindProperty(name.c_str()));
        if (!p || bytes.size() != 8)
            throw std::runtime_error(c->GetName() + " has no row of eight bytes " + name);
        for (int i = 0; i < 8; ++i)
            p->Set(i, static_cast<std::int8_t>(bytes[static_cast<std::size_t>(i)]));
        p->SetChanged();
    }
    // A test generator: a sine of frequency Hz, or noise when frequency is 0.
    PLContraption* Generator(double frequency, double amplitude, int column, int row)
    {
        PLContraption* g = Make("TestGen", column, row);
        Set(g, "Amplitude", amplitude);
        if (frequency > 0)
            Set(g, "Frequency", frequency);
        else
            SetInt(g, "Waveform", 0);
        return g;
    }
    PLContraption* Harmonics(double frequency, int column, int row)
    {
        PLContraption* h = Make("10Harmonics", column, row);
        Set(h, "Frequency", frequency);
        Set(h, "Gain", 0.3);
        for (int i = 0; i < 10; ++i)
            Set(h, "Amp_" + std::to_string(i), 1.0 / (i + 1));
        return h;
    }

private:
    PLDocument& document;
};

// Twelve test generators (ten sines, two noises) into a twelve-input pan-pot mixer.
void BuildMixer12(PatchBuilder& b)
{
    std::vector<PLContraption*> generators;
    for (int k = 0; k < 12; ++k)
        generators.push_back(b.Generator(k < 10 ? 110.0 + 55.0 * k : 0.0, k < 10 ? 0.25 : 0.05, 0, k));
    PLContraption* mixer = b.Make("P12Mixer", 1, 5);
    PatchBuilder::Set(mixer, "MasterGain", 0.3);
    for (int k = 0; k < 12; ++k) {
        PatchBuilder::Set(mixer, "Gain_" + std::to_string(k), 0.8);
        PatchBuilder::Set(mixer, "Pan_" + std::to_string(k), k / 11.0);
        b.Wire(generators[k], 0, mixer, k);
    }
    b.WirePair(mixer, b.Make("SoundOut", 2, 5), 0);
}

// A test generator into the reverb into a stereo mixer.
void BuildReverb(PatchBuilder& b)
{
    PLContraption* generator = b.Generator(220.0, 0.5, 0, 0);
    PLContraption* reverb = b.Make("NastyReverb", 1, 0);
    PatchBuilder::Set(reverb, "ReverbTime", 2.5);
    b.Wire(generator, 0, reverb, 0);
    PLContraption* mixer = b.Make("S2Mixer", 2, 0);
    PatchBuilder::Set(mixer, "MasterGain", 0.8);
    PatchBuilder::Set(mixer, "Gain_0", 1.0);
    b.WirePair(reverb, mixer, 0);
    b.WirePair(mixer, b.Make("SoundOut", 3, 0), 0);
}

// Fifty contraptions, every one of them on the way to an output: four
// groups of four test generators and two additive oscillators into pan-pot
// mixers, a crossfader, gains, two reverbs, inverters, busses and mixers.
void BuildFifty(PatchBuilder& b)
{
    std::vector<PLContraption*> groups;
    for (int g = 0; g < 4; ++g) {
        PLContraption* mixer = b.Make("P6Mixer", 1, 6 * g + 2);
        PatchBuilder::Set(mixer, "MasterGain", 0.4);
        for (int k = 0; k < 6; ++k) {
            PLContraption* source = k < 4 ? b.Generator(130.0 * (g + 1) + 37.0 * k, 0.3, 0, 6 * g + k)
                                          : b.Harmonics(55.0 * (g + 1) + 20.0 * k, 0, 6 * g + k);
            PatchBuilder::Set(mixer, "Gain_" + std::to_string(k), 0.7);
            PatchBuilder::Set(mixer, "Pan_" + std::to_string(k), k / 5.0);
            b.Wire(source, 0, mixer, k);
        }
        groups.push_back(mixer);
    }
    PLContraption* fader = b.Make("Crossfader", 2, 2);
    PatchBuilder::Set(fader, "Fade", 0.3);
    b.WirePair(groups[0], fader, 0);
    b.WirePair(groups[1], fader, 2);
    PLContraption* gain3 = b.Make("SGain", 2, 14);
    PLContraption* gain4 = b.Make("SGain", 2, 20);
    PatchBuilder::Set(gain3, "Gain", 0.8);
    PatchBuilder::Set(gain4, "Gain", 0.6);
    b.WirePair(groups[2], gain3, 0);
    b.WirePair(groups[3], gain4, 0);
    PLContraption* reverb1 = b.Make("NastyReverb", 3, 2);
    PLContraption* reverb2 = b.Make("NastyReverb", 3, 14);
    PatchBuilder::Set(reverb2, "ReverbTime", 3.0);
    PatchBuilder::Set(reverb2, "WetDryMix", 0.7);
    b.Wire(fader, 0, reverb1, 0);
    b.Wire(gain3, 1, reverb2, 0);
    PLContraption* invert1 = b.Make("Invert", 3, 20);
    PLContraption* invert2 = b.Make("Invert", 3, 21);
    b.Wire(gain4, 0, invert1, 0);
    b.Wire(gain4, 1, invert2, 0);

    std::vector<PLContraption*> extra;
    for (int k = 0; k < 6; ++k)
        extra.push_back(b.Generator(k < 4 ? 880.0 + 110.0 * k : 0.0, k < 4 ? 0.2 : 0.05, 0, 24 + k));
    PLContraption* monoMixer = b.Make("M6Mixer", 1, 26);
    PatchBuilder::Set(monoMixer, "MasterGain", 0.5);
    for (int k = 0; k < 6; ++k) {
        PatchBuilder::Set(monoMixer, "Gain_" + std::to_string(k), 0.6);
        b.Wire(extra[k], 0, monoMixer, k);
    }
    PLContraption* monoGain = b.Make("MGain", 2, 26);
    PatchBuilder::Set(monoGain, "Gain", 0.9);
    b.Wire(monoMixer, 0, monoGain, 0);
    PLContraption* monoBuss = b.Make("M2Buss", 3, 26);
    b.Wire(monoGain, 0, monoBuss, 0);
    b.Wire(invert1, 0, monoBuss, 1);

    PLContraption* buss = b.Make("S6Buss", 4, 10);
    b.WirePair(fader, buss, 0);
    b.WirePair(reverb1, buss, 2);
    b.WirePair(reverb2, buss, 4);
    b.Wire(invert1, 0, buss, 6);
    b.Wire(invert2, 0, buss, 7);
    b.Wire(monoBuss, 0, buss, 8);
    b.WirePair(gain3, buss, 10);
    PLContraption* master = b.Make("SGain", 5, 10);
    PatchBuilder::Set(master, "Gain", 0.5);
    b.WirePair(buss, master, 0);

    PLContraption* output = b.Make("S2Mixer", 6, 10);
    PatchBuilder::Set(output, "MasterGain", 0.9);
    PatchBuilder::Set(output, "Gain_0", 1.0);
    PatchBuilder::Set(output, "Gain_1", 0.5);
    b.WirePair(master, output, 0);
    b.Wire(b.Harmonics(82.5, 5, 12), 0, output, 2);
    b.WirePair(output, b.Make("SoundOut", 7, 10), 0);
    b.WirePair(reverb2, b.Make("AuxOut1", 4, 16), 0);
}

// Four generators through a 4 x 4 gate matrix: inputs 1 and 3 to the left,
// 2 and 4 to the right, input 1 to both.
void BuildMatrix4x4(PatchBuilder& b)
{
    PLContraption* matrix = b.Make("4x4Matrix", 1, 0);
    PatchBuilder::Set(matrix, "FadeTime", 20.0);
    for (const char* gate : {"Gate1_1", "Gate1_2", "Gate2_2", "Gate3_1", "Gate4_2"})
        PatchBuilder::SetOn(matrix, gate);
    for (int k = 0; k < 4; ++k)
        b.Wire(b.Generator(k < 3 ? 220.0 * (k + 1) : 0.0, k < 3 ? 0.2 : 0.05, 0, k), 0, matrix, k);
    b.WirePair(matrix, b.Make("SoundOut", 2, 0), 0);
}

// Eight generators through an 8 x 8 gate matrix, its first four outputs
// into a stereo mixer.
void BuildMatrix8x8(PatchBuilder& b)
{
    PLContraption* matrix = b.Make("8x8Matrix", 1, 0);
    for (int k = 0; k < 8; ++k) {
        b.Wire(b.Generator(k < 7 ? 110.0 * (k + 2) : 0.0, k < 7 ? 0.15 : 0.03, 0, k), 0, matrix, k);
        PatchBuilder::SetOn(matrix, "Gate" + std::to_string(k + 1) + "_" + std::to_string(k % 4 + 1));
    }
    PatchBuilder::SetOn(matrix, "Gate1_3");
    PLContraption* mixer = b.Make("S2Mixer", 2, 0);
    PatchBuilder::Set(mixer, "MasterGain", 0.5);
    PatchBuilder::Set(mixer, "Gain_0", 1.0);
    PatchBuilder::Set(mixer, "Gain_1", 1.0);
    b.WirePair(matrix, mixer, 0);
    b.Wire(matrix, 2, mixer, 2);
    b.Wire(matrix, 3, mixer, 3);
    b.WirePair(mixer, b.Make("SoundOut", 3, 0), 0);
}

// Noise and an additive tone through a mono equaliser: a narrow boost at
// 1 kHz, a cut in the lows, a lift in the highs.
void BuildMonoEqualiser(PatchBuilder& b)
{
    PLContraption* mixer = b.Make("M2Mixer", 1, 0);
    PatchBuilder::Set(mixer, "MasterGain", 1.0);
    PatchBuilder::Set(mixer, "Gain_0", 0.3);
    PatchBuilder::Set(mixer, "Gain_1", 1.0);
    b.Wire(b.Generator(0.0, 0.3, 0, 0), 0, mixer, 0);
    b.Wire(b.Harmonics(110.0, 0, 1), 0, mixer, 1);
    PLContraption* eq = b.Make("MParaEQ", 2, 0);
    PatchBuilder::Set(eq, "BP1Gain", 18.0);
    PatchBuilder::Set(eq, "BP1Bandwidth", 200.0);
    PatchBuilder::Set(eq, "BP2CenterFrequency", 300.0);
    PatchBuilder::Set(eq, "BP2Bandwidth", 400.0);
    PatchBuilder::Set(eq, "BP2Gain", -6.0);
    PatchBuilder::Set(eq, "LSGain", -12.0);
    PatchBuilder::Set(eq, "HSGain", 6.0);
    b.Wire(mixer, 0, eq, 0);
    b.ToBothChannels(eq, 3);
}

// Two generators panned apart through a stereo equaliser.
void BuildStereoEqualiser(PatchBuilder& b)
{
    PLContraption* mixer = b.Make("P2Mixer", 1, 0);
    PatchBuilder::Set(mixer, "MasterGain", 0.8);
    PatchBuilder::Set(mixer, "Gain_0", 0.8);
    PatchBuilder::Set(mixer, "Gain_1", 0.8);
    PatchBuilder::Set(mixer, "Pan_0", 0.2);
    PatchBuilder::Set(mixer, "Pan_1", 0.8);
    b.Wire(b.Generator(0.0, 0.2, 0, 0), 0, mixer, 0);
    b.Wire(b.Harmonics(82.5, 0, 1), 0, mixer, 1);
    PLContraption* eq = b.Make("SParaEQ", 2, 0);
    PatchBuilder::Set(eq, "BP1CenterFrequency", 2500.0);
    PatchBuilder::Set(eq, "BP1Bandwidth", 800.0);
    PatchBuilder::Set(eq, "BP1Gain", 9.0);
    PatchBuilder::Set(eq, "LSCutoffFrequency", 150.0);
    PatchBuilder::Set(eq, "LSGain", 6.0);
    PatchBuilder::Set(eq, "HSGain", -9.0);
    b.WirePair(mixer, eq, 0);
    b.WirePair(eq, b.Make("SoundOut", 3, 0), 0);
}

// An additive tone through the flanger.
void BuildFlanger(PatchBuilder& b)
{
    PLContraption* flanger = b.Make("Flanger", 1, 0);
    PatchBuilder::SetRange(flanger, "FrequencyRange", 200.0f, 2000.0f);
    PatchBuilder::Set(flanger, "Rate", 0.4);
    PatchBuilder::Set(flanger, "Feedback", 0.7);
    b.Wire(b.Harmonics(110.0, 0, 0), 0, flanger, 0);
    b.ToBothChannels(flanger, 2);
}

// Noise through the phaser.
void BuildPhaser(PatchBuilder& b)
{
    PLContraption* phaser = b.Make("Phaser", 1, 0);
    PatchBuilder::Set(phaser, "Rate", 0.3);
    PatchBuilder::Set(phaser, "Depth", 0.9);
    b.Wire(b.Generator(0.0, 0.15, 0, 0), 0, phaser, 0);
    b.ToBothChannels(phaser, 2);
}

// Soft noise ringing the five tuned combs (an A minor chord).
void BuildCombs(PatchBuilder& b)
{
    PLContraption* combs = b.Make("5Combs", 1, 0);
    PatchBuilder::Set(combs, "InputGain", 0.5);
    const double notes[] = {110.0, 130.8128, 164.8138, 220.0, 261.6256};
    for (int k = 0; k < 5; ++k) {
        PatchBuilder::Set(combs, "Frequency_" + std::to_string(k), notes[k]);
        PatchBuilder::Set(combs, "ReverbTime_" + std::to_string(k), 2.0 + k);
        PatchBuilder::Set(combs, "Gain_" + std::to_string(k), 0.2);
    }
    b.Wire(b.Generator(0.0, 0.05, 0, 0), 0, combs, 0);
    b.ToBothChannels(combs, 2);
}

// An additive tone through the stereo delay, its times in semiquavers of
// the patch's tempo (three on the left, four on the right), half wet.
void BuildStereoDelay(PatchBuilder& b)
{
    PLContraption* delay = b.Make("SDelay", 1, 0);
    PatchBuilder::SetInt(delay, "DelayUnits", 1);
    PatchBuilder::SetInt(delay, "LeftDelay", 3);
    PatchBuilder::SetInt(delay, "RightDelay", 4);
    PatchBuilder::Set(delay, "Feedback", 0.5);
    PatchBuilder::Set(delay, "WetDryMix", 0.5);
    b.Wire(b.Harmonics(220.0, 0, 0), 0, delay, 0);
    b.WirePair(delay, b.Make("SoundOut", 2, 0), 0);
}

// A sine ring-modulated at 110 Hz.
void BuildRingAM(PatchBuilder& b)
{
    PLContraption* generator = b.Generator(330.0, 0.5, 0, 0);
    PLContraption* ring = b.Make("RingAM", 1, 0);
    PatchBuilder::Set(ring, "Frequency", 110.0);
    b.Wire(generator, 0, ring, 0);
    b.ToBothChannels(ring, 2);
}

// A sine through the bit and rate reducer.
void BuildDigiGrunge(PatchBuilder& b)
{
    PLContraption* generator = b.Generator(220.0, 0.5, 0, 0);
    PLContraption* grunge = b.Make("DigiGrunge", 1, 0);
    PatchBuilder::Set(grunge, "InputGain", 1.5);
    PatchBuilder::Set(grunge, "BitDepth", 6.0);
    PatchBuilder::Set(grunge, "Decimation", 4.5);
    b.Wire(generator, 0, grunge, 0);
    b.ToBothChannels(grunge, 2);
}

// A sine through the waveshaper with falling odd and even weights.
void BuildShaper(PatchBuilder& b)
{
    PLContraption* generator = b.Generator(110.0, 0.8, 0, 0);
    PLContraption* shaper = b.Make("Shaper", 1, 0);
    PatchBuilder::Set(shaper, "InputGain", 0.8);
    PatchBuilder::Set(shaper, "OutputGain", 0.7);
    for (int i = 0; i < 28; ++i)
        PatchBuilder::Set(shaper, "Weight_" + std::to_string(i), 1.0 / (i + 1));
    b.Wire(generator, 0, shaper, 0);
    b.ToBothChannels(shaper, 2);
}

// A sine moving around the listener, its send through the reverb, both
// pairs into a stereo mixer.
void BuildSSpat(PatchBuilder& b)
{
    PLContraption* generator = b.Generator(440.0, 0.5, 0, 0);
    PLContraption* spat = b.Make("SSpat", 1, 0);
    PatchBuilder::Set(spat, "Velocity", 1.0);
    PatchBuilder::Set(spat, "PathScale", 1.6);
    PatchBuilder::Set(spat, "Scale", 2.0);
    PatchBuilder::Set(spat, "Separation", 3.0);
    b.Wire(generator, 0, spat, 0);
    PLContraption* reverb = b.Make("NastyReverb", 2, 1);
    b.Wire(spat, 2, reverb, 0);
    PLContraption* mixer = b.Make("S2Mixer", 3, 0);
    PatchBuilder::Set(mixer, "MasterGain", 0.8);
    PatchBuilder::Set(mixer, "Gain_0", 1.0);
    PatchBuilder::Set(mixer, "Gain_1", 0.5);
    b.Wire(spat, 0, mixer, 0);
    b.Wire(spat, 1, mixer, 1);
    b.WirePair(reverb, mixer, 2);
    b.WirePair(mixer, b.Make("SoundOut", 4, 0), 0);
}

// Noise through the rising Risset filters.
void BuildRissetFilters(PatchBuilder& b)
{
    PLContraption* noise = b.Generator(0.0, 0.5, 0, 0);
    PLContraption* filters = b.Make("RissetFilters", 1, 0);
    PatchBuilder::Set(filters, "Rate", 0.2);
    PatchBuilder::SetInt(filters, "MaxFilters", 12);
    b.Wire(noise, 0, filters, 0);
    b.ToBothChannels(filters, 2);
}

// The falling Risset tones at a gain.
void BuildRissetTones(PatchBuilder& b)
{
    PLContraption* tones = b.Make("RissetTones", 0, 0);
    PatchBuilder::Set(tones, "Rate", -0.15);
    PatchBuilder::SetInt(tones, "MaxOscillators", 14);
    PLContraption* gain = b.Make("MGain", 1, 0);
    PatchBuilder::Set(gain, "Gain", 0.4);
    b.Wire(tones, 0, gain, 0);
    b.ToBothChannels(gain, 2);
}

// The bassline's one-bar pattern: a minor riff with accents, two ties and
// two rests, the filter half open with resonance and a little drive.
void BuildBassline(PatchBuilder& b)
{
    PLContraption* bass = b.Make("Bassline", 0, 0);
    PatchBuilder::Set(bass, "Volume", 0.8);
    PatchBuilder::Set(bass, "CutoffFreq", 0.35);
    PatchBuilder::Set(bass, "Resonance", 0.6);
    PatchBuilder::Set(bass, "EnvMod", 0.7);
    PatchBuilder::Set(bass, "Decay", 0.4);
    PatchBuilder::Set(bass, "Accent", 0.8);
    PatchBuilder::Set(bass, "Overdrive", 0.5);
    PatchBuilder::Set(bass, "LFORate", 0.3);
    PatchBuilder::Set(bass, "LFODepth", 0.4);
    PatchBuilder::SetInt(bass, "Waveform", 1);
    PatchBuilder::SetInt(bass, "Gates", 0xEFBF);
    PatchBuilder::SetInt(bass, "Accents", 0x1111);
    PatchBuilder::SetInt(bass, "Ties", 0x0804);
    PatchBuilder::SetBytes(bass, "Notes_0", {33, 45, 33, 36, 0, 40, 43, 33});
    PatchBuilder::SetBytes(bass, "Notes_1", {31, 43, 31, 38, 36, 0, 45, 28});
    b.ToBothChannels(bass, 1);
}

// The drum machine on four voices: two hats that cut each other off, kick
// and snare, from the files beside the patch.
void BuildDrums(PatchBuilder& b)
{
    PLContraption* drums = b.Make("Drums", 0, 0);
    PatchBuilder::Set(drums, "Volume", 0.9);
    PatchBuilder::SetOn(drums, "Gate0And1");
    const struct {
        const char* file;
        double volume;
        std::uint32_t gates;
    } voices[] = {
        {"samples/hat.wav", 0.5, 0x55555555u},    // on the eighths
        {"samples/hat.wav", 0.25, 0x88888888u},   // softer, between them: cut off by the next eighth
        {"samples/kick.wav", 1.0, 0x09110911u},   // steps 0, 4, 8 and 11 of each bar
        {"samples/snare.wav", 0.8, 0x10101010u},  // the back beat
    };
    for (int i = 0; i < 4; ++i) {
        PatchBuilder::SetText(drums, "File_" + std::to_string(i), voices[i].file);
        PatchBuilder::Set(drums, "Volume_" + std::to_string(i), voices[i].volume);
        PatchBuilder::SetInt(drums, "Gates_" + std::to_string(i), static_cast<std::int32_t>(voices[i].gates));
    }
    b.ToBothChannels(drums, 1);
}

// The arpeggiator walking a minor seventh chord up and down over two
// passes, ties on the off-beats, with some feedback and detune.
void BuildArpeggiator(PatchBuilder& b)
{
    PLContraption* arp = b.Make("Arpeggiator", 0, 0);
    PatchBuilder::Set(arp, "Volume", 0.5);
    PatchBuilder::SetInt(arp, "Direction", 2);
    PatchBuilder::SetInt(arp, "Range", 2);
    PatchBuilder::SetInt(arp, "BaseOctave", 3);
    PatchBuilder::SetInt(arp, "Notes", (1 << 0) | (1 << 3) | (1 << 7) | (1 << 10));
    PatchBuilder::SetInt(arp, "Ties", 0x22222222);
    PatchBuilder::SetInt(arp, "Osc2Waveform", 2);
    PatchBuilder::Set(arp, "Osc2Transpose", 12.0);
    PatchBuilder::Set(arp, "DetuneAmount", 0.1);
    PatchBuilder::Set(arp, "OscFeedback", 0.15);
    PatchBuilder::Set(arp, "Glide", 0.3);
    b.ToBothChannels(arp, 1);
}

// A one-second stereo loop stretched over two bars at 100 beats per
// minute, a quarter bar in.
void BuildLoopPlayer(PatchBuilder& b)
{
    b.SetTempo(100.0);
    PLContraption* loop = b.Make("LoopPlayer", 0, 0);
    PatchBuilder::SetText(loop, "File", "samples/loop.wav");
    PatchBuilder::SetInt(loop, "BarCount", 2);
    PatchBuilder::SetInt(loop, "Phase", 4);
    b.WirePair(loop, b.Make("SoundOut", 1, 0), 0);
}

// An additive tone through the delay-line granulator: grains up to 300 ms
// back, an octave down to an octave up, at a quarter to a half of full
// scale, fed back into the line.
void BuildDLGranulator(PatchBuilder& b)
{
    PLContraption* granulator = b.Make("DLGranulator", 1, 0);
    PatchBuilder::SetRange(granulator, "DelayTime", 0.0f, 300.0f);
    PatchBuilder::SetRange(granulator, "PitchScaler", 0.5f, 2.0f);
    PatchBuilder::SetRange(granulator, "InteronsetTime", 30.0f, 60.0f);
    PatchBuilder::SetRange(granulator, "GrainDuration", 40.0f, 120.0f);
    PatchBuilder::Set(granulator, "Feedback", 0.4);
    PatchBuilder::Set(granulator, "WetDryMix", 0.7);
    PatchBuilder::SetRange(granulator, "Amplitude", 0.25f, 0.5f);
    b.Wire(b.Harmonics(220.0, 0, 0), 0, granulator, 0);
    b.WirePair(granulator, b.Make("SoundOut", 2, 0), 0);
}

// Noise through the granular delay: every grain a band between 200 Hz and
// 4 kHz.
void BuildNebuliser(PatchBuilder& b)
{
    PLContraption* nebuliser = b.Make("Nebuliser", 1, 0);
    PatchBuilder::SetRange(nebuliser, "FilterFrequency", 200.0f, 4000.0f);
    PatchBuilder::SetRange(nebuliser, "FilterQ", 0.2f, 0.6f);
    PatchBuilder::SetRange(nebuliser, "DelayTime", 50.0f, 500.0f);
    PatchBuilder::Set(nebuliser, "Feedback", 0.3);
    PatchBuilder::Set(nebuliser, "InputGain", 1.5);
    b.Wire(b.Generator(0.0, 0.3, 0, 0), 0, nebuliser, 0);
    b.WirePair(nebuliser, b.Make("SoundOut", 2, 0), 0);
}

// The sound-file granulator on a plucked chord of 0.75 seconds at 22,050 Hz
// (samples/grains.wav), forty grains a second.
void BuildBubbleBlower(PatchBuilder& b)
{
    PLContraption* bubbles = b.Make("BubbleBlower", 0, 0);
    PatchBuilder::SetText(bubbles, "File", "samples/grains.wav");
    PatchBuilder::Set(bubbles, "Density", 40.0);
    PatchBuilder::SetRange(bubbles, "Inskip", 0.0f, 600.0f);
    PatchBuilder::SetRange(bubbles, "PitchScaler", 0.5f, 2.0f);
    PatchBuilder::SetRange(bubbles, "Amplitude", 0.3f, 0.6f);
    PatchBuilder::SetRange(bubbles, "GrainDuration", 30.0f, 90.0f);
    b.WirePair(bubbles, b.Make("SoundOut", 1, 0), 0);
}

// The three granular types at and past the ends of their ranges: the
// delay-line granulator frozen from the start (so it reads a line that
// only its first block was written into), the granular delay with the
// narrowest bands and the shortest grains, the sound-file granulator denser
// than its range, backwards, and from before the file's start.
void BuildGranularTypes(PatchBuilder& b)
{
    PLContraption* tone = b.Harmonics(110.0, 0, 0);
    PLContraption* frozen = b.Make("DLGranulator", 1, 0);
    PatchBuilder::SetOn(frozen, "Freeze");
    PatchBuilder::SetRange(frozen, "PitchScaler", 4.0f, 6.0f);
    PatchBuilder::SetRange(frozen, "InteronsetTime", 0.5f, 0.5f);
    PatchBuilder::SetRange(frozen, "DelayTime", 9500.0f, 12000.0f);
    PatchBuilder::Set(frozen, "Feedback", 0.95);
    PLContraption* narrow = b.Make("Nebuliser", 1, 1);
    PatchBuilder::SetRange(narrow, "FilterQ", 1.0f, 1.0f);
    PatchBuilder::SetRange(narrow, "FilterFrequency", 18000.0f, 30000.0f);
    PatchBuilder::SetRange(narrow, "GrainDuration", 5.0f, 5.0f);
    PatchBuilder::SetRange(narrow, "AttDecRatio", 0.9f, 1.2f);
    PatchBuilder::SetInt(narrow, "MaxGrains", 40);
    PLContraption* bubbles = b.Make("BubbleBlower", 1, 2);
    PatchBuilder::SetText(bubbles, "File", "../samples/grains.wav");
    PatchBuilder::Set(bubbles, "Density", 5000.0);
    PatchBuilder::SetRange(bubbles, "Inskip", -200.0f, 900.0f);
    PatchBuilder::SetRange(bubbles, "PitchScaler", -2.0f, 0.25f);
    PatchBuilder::SetRange(bubbles, "Amplitude", 0.05f, 0.1f);
    b.Wire(tone, 0, frozen, 0);
    b.Wire(tone, 0, narrow, 0);
    PLContraption* mixer = b.Make("S4Mixer", 2, 0);
    PatchBuilder::Set(mixer, "MasterGain", 0.5);
    for (int k = 0; k < 3; ++k)
        PatchBuilder::Set(mixer, "Gain_" + std::to_string(k), 1.0);
    b.WirePair(frozen, mixer, 0);
    b.WirePair(narrow, mixer, 2);
    b.WirePair(bubbles, mixer, 4);
    b.WirePair(mixer, b.Make("SoundOut", 3, 0), 0);
}

struct ReferencePatch {
    const char* file;
    std::function<void(PatchBuilder&)> build;
    int contraptions;
};

const ReferencePatch ReferencePatches[] = {
    {"mixer12.plh", BuildMixer12, 14},
    {"reverb.plh", BuildReverb, 4},
    {"fifty.plh", BuildFifty, 50},
    {"matrix4x4.plh", BuildMatrix4x4, 6},
    {"matrix8x8.plh", BuildMatrix8x8, 11},
    {"mparaeq.plh", BuildMonoEqualiser, 5},
    {"sparaeq.plh", BuildStereoEqualiser, 5},
    {"flanger.plh", BuildFlanger, 3},
    {"phaser.plh", BuildPhaser, 3},
    {"combs.plh", BuildCombs, 3},
    {"sdelay.plh", BuildStereoDelay, 3},
    {"ringam.plh", BuildRingAM, 3},
    {"digigrunge.plh", BuildDigiGrunge, 3},
    {"shaper.plh", BuildShaper, 3},
    {"sspat.plh", BuildSSpat, 5},
    {"rissetfilters.plh", BuildRissetFilters, 3},
    {"rissettones.plh", BuildRissetTones, 3},
    {"bassline.plh", BuildBassline, 2},
    {"drums.plh", BuildDrums, 2},
    {"arpeggiator.plh", BuildArpeggiator, 2},
    {"loopplayer.plh", BuildLoopPlayer, 2},
    {"dlgranulator.plh", BuildDLGranulator, 3},
    {"nebuliser.plh", BuildNebuliser, 3},
    {"bubbleblower.plh", BuildBubbleBlower, 2},
    {"types/granular.plh", BuildGranularTypes, 6},
};

}  // namespace

TEST_F(HarnessTest, BadInputEndsWithTheReadersMessage)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of stderr
    } cases[] = {
        {{Path("missing.plh"), Path("out.wav")},
         1,
         "An error occurred while opening the document. " + Path("missing.plh") + ": No such file or directory"},
        {{Fixture("unknown_type.plh"), Path("out.wav")}, 1, "PluginX"},
        {{ULMATRA_TEST_DATA "/render_harness_test.cpp", Path("out.wav")}, 1, "is not an Ulmatra document"},
        {{Fixture("no_sound_out.plh"), Path("out.wav")}, 1, "no SoundOut"},
        // After the export's message, the system's reason.
        {{Patch("reverb.plh"), Path("gone/out.wav"), "--seconds", "0.1"},
         1,
         "(cannot create a file in " + Path("gone") + ": No such file or directory)"},
        {{Fixture("no_sound_out.plh")}, 2, "usage:"},
        {{Fixture("no_sound_out.plh"), Path("out.wav"), "--seconds", "0"}, 2, "usage:"},
        {{Fixture("no_sound_out.plh"), Path("out.wav"), "--seconds", "1", "--bars", "1"}, 2, "usage:"},
        {{Fixture("no_sound_out.plh"), Path("out.wav"), "--seed", "x"}, 2, "usage:"},
    };
    for (const Case& c : cases) {
        const Run r = Render(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
    }
}

TEST_F(HarnessTest, SeededRendersAreByteIdentical)
{
    const Run a = Render({Patch("mixer12.plh"), Path("a.wav"), "--seconds", "0.25", "--seed", "7"});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_TRUE(a.err.empty()) << a.err;
    // One line: audio seconds, wall-clock seconds, multiple of real time.
    EXPECT_EQ(a.out.rfind("0.250 s of audio in ", 0), 0u) << a.out;
    EXPECT_NE(a.out.find(" x real time\n"), std::string::npos) << a.out;
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1);
    EXPECT_EQ(WaveFrames(Path("a.wav")), 11025u);

    ASSERT_EQ(Render({Patch("mixer12.plh"), Path("b.wav"), "--seed", "7", "--seconds", "0.25"}).status, 0);
    ASSERT_EQ(Render({Patch("mixer12.plh"), Path("c.wav"), "--seconds", "0.25", "--seed", "8"}).status, 0);
    const std::string bytes = ReadFile(Path("a.wav"));
    EXPECT_EQ(bytes, ReadFile(Path("b.wav")));
    EXPECT_NE(bytes, ReadFile(Path("c.wav")));  // the noise generators follow the seed
}

TEST_F(HarnessTest, BarsFollowThePatchTempo)
{
    // 1 bar at 120 beats per minute is 2 seconds.
    const Run r = Render({Patch("reverb.plh"), Path("bar.wav"), "--bars", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("2.000 s of audio in ", 0), 0u) << r.out;
    EXPECT_EQ(WaveFrames(Path("bar.wav")), 88200u);
}

// Values no editor would write (a path that is no list of numbers, a NaN
// modulator frequency, spacings of 1) open without a message and render.
TEST_F(HarnessTest, GarbledEffectValuesRender)
{
    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    PatchBuilder b(*document);
    PLContraption* generator = b.Generator(330.0, 0.5, 0, 0);
    PLContraption* ring = b.Make("RingAM", 1, 0);
    PatchBuilder::Set(ring, "Frequency", std::numeric_limits<double>::quiet_NaN());
    PLContraption* filters = b.Make("RissetFilters", 2, 0);
    PatchBuilder::Set(filters, "Spacing", 1.0);
    PLContraption* tones = b.Make("RissetTones", 2, 1);
    PatchBuilder::Set(tones, "Spacing", 1.0);
    PLContraption* spat = b.Make("SSpat", 3, 0);
    const char* garbled = "0,0.5, -0.5,zz, 0.5,-0.2";
    spat->GetProcessor()->GetPropertyTable()->FindProperty("PathSegments")->SetValue(garbled);
    b.Wire(generator, 0, ring, 0);
    b.Wire(ring, 0, filters, 0);
    b.Wire(filters, 0, spat, 0);
    b.Wire(tones, 0, spat, 0);
    PLContraption* output = b.Make("SoundOut", 4, 0);
    b.Wire(spat, 0, output, 0);
    b.Wire(spat, 1, output, 1);
    const std::string text = document->WriteText();
    document.reset();
    EXPECT_NE(text.find("{ nan, 0 }"), std::string::npos) << text;
    std::ofstream(Path("garbled.plh"), std::ios::binary) << text;

    const Run r = Render({Path("garbled.plh"), Path("out.wav"), "--seconds", "2", "--seed", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(WaveFrames(Path("out.wav")), 88200u);
}

TEST_F(HarnessTest, ReferencePatchesAreWhatTheEngineWrites)
{
    // ULMATRA_WRITE_PATCHES=1 writes them anew after a change of the types.
    const bool write = std::getenv("ULMATRA_WRITE_PATCHES") != nullptr;
    PLHeadlessDocumentDialogs dialogs;
    for (const ReferencePatch& p : ReferencePatches) {
        std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
        PatchBuilder builder(*document);
        p.build(builder);
        EXPECT_EQ(document->GetContraptionCount(), p.contraptions) << p.file;
        const std::string built = document->WriteText();
        if (write)
            std::ofstream(Patch(p.file), std::ios::binary) << built;
        const std::string stored = ReadFile(Patch(p.file));
        EXPECT_EQ(stored, built) << p.file;

        // Read back, the stored text writes out unchanged.
        bool cleared = false;
        EXPECT_TRUE(document->ReadText(stored, cleared)) << p.file;
        EXPECT_EQ(document->WriteText(), stored) << p.file;
        document.reset();
        EXPECT_TRUE(dialogs.Messages().empty()) << dialogs.Messages().front();

        const Run r = Render({Patch(p.file), Path("out.wav"), "--seconds", "0.1", "--seed", "1"});
        EXPECT_EQ(r.status, 0) << p.file << r.err;
        EXPECT_EQ(WaveFrames(Path("out.wav")), 4410u) << p.file;
    }
}

// The clock-synced patches rendered by bars at their tempos: heard on both
// channels, the sample players with the files beside their patches, also
// when the patch is rendered through a link to it in another folder.
TEST_F(HarnessTest, ClockSyncedPatchesRenderByBars)
{
    const struct {
        const char* file;
        std::uint32_t frames;  // two bars at the patch's tempo
        bool linked;           // rendered through a link in the test's folder
    } cases[] = {{"bassline.plh", 176400, false},   {"drums.plh", 176400, false}, {"arpeggiator.plh", 176400, false},
                 {"loopplayer.plh", 211680, false}, {"drums.plh", 176400, true},  {"loopplayer.plh", 211680, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked ? "through a link" : "by its own path");
        std::filesystem::remove(Path("link.plh"));
        if (c.linked)
            std::filesystem::create_symlink(Patch(c.file), Path("link.plh"));
        const Run r =
            Render({c.linked ? Path("link.plh") : Patch(c.file), Path("out.wav"), "--bars", "2", "--seed", "1"});
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        SoundfileFormatInfo info;
        ReadWaveFormat(Path("out.wav").c_str(), info);
        ASSERT_TRUE(info.valid) << c.file;
        EXPECT_EQ(info.frameCount, c.frames) << c.file;
        const std::array<int, 2> peak = Peaks(Path("out.wav"), info);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_GT(peak[ch], 1000) << c.file << " channel " << ch;
            EXPECT_LT(peak[ch], 32767) << c.file << " channel " << ch;
        }
    }
}

TEST_F(HarnessTest, EffectPatchesAreHeardOnBothChannelsWithoutClipping)
{
    struct Case {
        const char* file;
        std::vector<std::string> length;
    };
    // The delay in semiquavers renders one bar of its tempo.
    const Case cases[] = {{"matrix4x4.plh", {"--seconds", "1"}},    {"matrix8x8.plh", {"--seconds", "1"}},
                          {"mparaeq.plh", {"--seconds", "1"}},      {"sparaeq.plh", {"--seconds", "1"}},
                          {"flanger.plh", {"--seconds", "1"}},      {"phaser.plh", {"--seconds", "1"}},
                          {"combs.plh", {"--seconds", "1"}},        {"sdelay.plh", {"--bars", "1"}},
                          {"dlgranulator.plh", {"--seconds", "1"}}, {"nebuliser.plh", {"--seconds", "1"}},
                          {"bubbleblower.plh", {"--seconds", "1"}}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {Patch(c.file), Path("out.wav"), "--seed", "3"};
        args.insert(args.end(), c.length.begin(), c.length.end());
        const Run r = Render(args);
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        SoundfileFormatInfo info;
        ReadWaveFormat(Path("out.wav").c_str(), info);
        ASSERT_TRUE(info.valid) << c.file;
        const std::array<int, 2> peak = Peaks(Path("out.wav"), info);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_GT(peak[ch], 1000) << c.file << " channel " << ch;
            EXPECT_LT(peak[ch], 32767) << c.file << " channel " << ch;
        }
    }
}
