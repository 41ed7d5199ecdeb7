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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A scratch folder per test.
class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
               / ("ulmatra_render_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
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

    static bool HasSoundOut()
    {
        PLRegisterBuiltinContraptionTypes();
        return PLContraptionFactory::Instance().FindMaker("SoundOut") != nullptr;
    }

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

// --- reference patches ------------------------------------------------------

// Lays out and wires a patch through the document, as a user would.
class PatchBuilder {
public:
    explicit PatchBuilder(PLDocument& document_) : document(document_) {}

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

struct ReferencePatch {
    const char* file;
    std::function<void(PatchBuilder&)> build;
    int contraptions;
};

const ReferencePatch ReferencePatches[] = {
    {"mixer12.plh", BuildMixer12, 14},
    {"reverb.plh", BuildReverb, 4},
    {"fifty.plh", BuildFifty, 50},
};

} // namespace

TEST_F(HarnessTest, BadInputEndsWithTheReadersMessage)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of stderr
    } cases[] = {
        {{Path("missing.plh"), Path("out.wav")}, 1, "An error occurred while opening the document."},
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
    if (!HasSoundOut())
        GTEST_SKIP() << "no sound output type in this build";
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
    if (!HasSoundOut())
        GTEST_SKIP() << "no sound output type in this build";
    // 1 bar at 120 beats per minute is 2 seconds.
    const Run r = Render({Patch("reverb.plh"), Path("bar.wav"), "--bars", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("2.000 s of audio in ", 0), 0u) << r.out;
    EXPECT_EQ(WaveFrames(Path("bar.wav")), 88200u);
}

TEST_F(HarnessTest, ReferencePatchesAreWhatTheEngineWrites)
{
    if (!HasSoundOut())
        GTEST_SKIP() << "no sound output type in this build";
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
