// Real plug-ins of the system's plug-in folder, as a musician has them
// (zam-plugins, lsp-plugins-vst): found by the scan, made in a document, a
// parameter set through the host (0..1) changing the rendered sound as its
// name says, saved and reopened with its values.
#include "tests/engine/engine_test_support.h"

#include "engine/io/export_render.h"
#include "engine/model/vst_plugin.h"
#include "engine/model/vst_processor.h"
#include "signal/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* const SystemFolder = "/usr/lib/vst";

// A sine of amplitude 0.5 at 441 Hz (100 samples a period): RMS 0.5 / sqrt 2.
class SineSource final : public MGSignalProcessor {
public:
    SineSource() : MGSignalProcessor(0, 1) {}
    void Process() override
    {
        float* out = OutletSignal(0).Data();
        std::uint32_t n = sample;
        for (std::uint32_t i = 0; i < MGBlockSize; ++i, n = (n + 1) % 100)
            out[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * n / 100.0));
        sample = n;
    }
    std::uint32_t sample = 0;
};
const double SineRms = 0.5 / std::sqrt(2.0);

// The significant digits of a number's text ("0.0125" and "1.25e-02" have 3).
std::size_t SignificantDigits(std::string_view text)
{
    text = text.substr(0, text.find_first_of("eE"));
    const std::size_t lead = text.find_first_not_of("-+0.");
    if (lead == std::string_view::npos)
        return 1;
    std::size_t count = 0;
    for (const char c : text.substr(lead))
        count += c >= '0' && c <= '9' ? 1 : 0;
    return count;
}

class SystemPluginTest : public DocumentFixture {
protected:
    // The system's folder, scanned once for the test program.
    static void SetUpTestSuite()
    {
        static const bool scanned = [] {
            std::vector<VSTPluginMenuItem> menu;
            return ScanVstPluginFolder(SystemFolder, menu);
        }();
        (void)scanned;
    }
    void SetUp() override
    {
        DocumentFixture::SetUp();
        static PLFormlessContraptionMakerTemplate<SineSource> sineMaker("SystemTestSine", "Test", 0);
    }

    // source -> the plug-in -> both channels of the sound output.
    PLContraption* MakeChain(const char* type)
    {
        PLContraption* source = Make("SystemTestSine");
        PLContraption* plugin = Make(type);
        PLContraption* out = Make("SoundOut");
        if (!source || !plugin || !out)
            return nullptr;
        EXPECT_TRUE(document->Connect(source, 0, plugin, 0));
        EXPECT_TRUE(document->Connect(plugin, 0, out, 0));
        EXPECT_TRUE(document->Connect(plugin, 0, out, 1));
        return plugin;
    }
    static VSTSignalProcessor* Processor(PLContraption* c)
    {
        return static_cast<VSTSignalProcessor*>(c->GetProcessor());
    }
    // A parameter by the name the host keeps (the plug-in's, cut to 8).
    static int Index(PLContraption* c, const char* name)
    {
        const int i = c->GetProcessor()->GetPropertyTable()->IndexOfProperty(name);
        EXPECT_GE(i, 0) << name;
        return i;
    }
    static MGDoubleProperty& Parameter(PLContraption* c, int i)
    {
        return *static_cast<MGDoubleProperty*>(c->GetProcessor()->GetPropertyTable()->GetProperty(i));
    }
    // Sets a parameter as the editor's grid does: the host sends it with
    // setParameter before the next block.
    static void Set(PLContraption* c, const char* name, double value) { Parameter(c, Index(c, name)).Set(value); }
    // The plug-in's display of a parameter in decibels ("-30.000000"), once
    // it has the value (sent before the next block).
    static double Decibels(PLContraption* c, const char* name)
    {
        return std::stod(Processor(c)->ParameterText(VstGetParameterDisplay, Index(c, name), 9));
    }
    // The RMS of the left channel over the last half of 200 rendered blocks
    // (1.2 s at 44,100 Hz), on the scale -1..1: what a change settled to.
    double RenderedRms()
    {
        std::vector<short> buffer(2 * MGBlockSize);
        double sum = 0.0;
        std::size_t count = 0;
        for (int b = 0; b < 200; ++b) {
            EXPECT_EQ(RenderExportChunk(*document, buffer.data(), MGBlockSize), 1);
            if (b < 100)
                continue;
            for (std::uint32_t i = 0; i < MGBlockSize; ++i, ++count) {
                const double v = buffer[2 * i] / 32767.0;
                sum += v * v;
            }
        }
        return std::sqrt(sum / static_cast<double>(count));
    }
    // Saves the document, opens it again, and finds the plug-in by name.
    PLContraption* SavedAndReopened(const std::string& name)
    {
        const std::string path = PathOf("system plug-in.plh");
        dialogs.saveNames.push_back(path);
        EXPECT_TRUE(document->SaveAs());
        EXPECT_TRUE(document->OpenFile(path.c_str()));
        EXPECT_TRUE(dialogs.reports.empty());
        return PLContraptionFactory::Instance().FindContraption(name);
    }
    // The values the document holds and the plug-in has, which must agree.
    static void ExpectValues(PLContraption* c, const std::vector<std::pair<const char*, double>>& values)
    {
        for (const auto& [name, value] : values) {
            SCOPED_TRACE(name);
            EXPECT_NEAR(Parameter(c, Index(c, name)).Get(), value, 1e-6);
            EXPECT_NEAR(Processor(c)->GetParameter(Index(c, name)), value, 1e-6);
        }
    }
};

}  // namespace

TEST_F(SystemPluginTest, ZamDelaysDryWetAndOutputGainActAsNamedAndSurviveSaving)
{
    ASSERT_TRUE(fs::exists("/usr/lib/vst/ZamDelay-vst.so")) << "zam-plugins is not installed (scripts/deps.sh)";
    // A plug-in of the common framework, entered by "main" or
    // "VSTPluginMain", whose identify call answers 0.
    PLContraption* delay = MakeChain("ZamDelay-vst");
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->GetName(), "ZamDelay-vst_1");

    // All dry: the input as it is.
    Set(delay, "Dry/Wet", 0.0);
    EXPECT_NEAR(RenderedRms(), SineRms, 0.001);
    // The output gain at its middle: the level the plug-in displays.
    Set(delay, "Output G", 0.5);
    const double quieter = RenderedRms();
    const double gain = Decibels(delay, "Output G");
    EXPECT_LT(gain, -6.0);
    EXPECT_NEAR(quieter, SineRms * std::pow(10.0, gain / 20.0), 0.02 * quieter);

    PLContraption* reopened = SavedAndReopened("ZamDelay-vst_1");
    ASSERT_NE(reopened, nullptr);
    ExpectValues(reopened, {{"Dry/Wet", 0.0}, {"Output G", 0.5}});
    EXPECT_NEAR(RenderedRms(), quieter, 0.02 * quieter);
}

TEST_F(SystemPluginTest, LspDelaysDryWetAndOutputGainActAsNamedAndSurviveSaving)
{
    ASSERT_TRUE(fs::exists("/usr/lib/vst/lsp-plugins/comp-delay-mono.so"))
        << "lsp-plugins-vst is not installed (scripts/deps.sh)";
#if defined(__SANITIZE_ADDRESS__)
    // The library keeps blocks from its globals; its unloading at exit
    // leaves them unreachable. Not this program's leak.
    __lsan::ScopedDisabler pluginsOwnBlocks;
#endif
    // A bundle's plug-in that exports "VSTPluginMain" alone.
    PLContraption* lsp = MakeChain("comp-delay-mono");
    ASSERT_NE(lsp, nullptr);

    // Neither dry nor wet: silence.
    Set(lsp, "wet", 0.0);
    EXPECT_EQ(RenderedRms(), 0.0);
    // Dry at 0 dB: the input.
    Set(lsp, "dry", 0.8001);
    EXPECT_NEAR(RenderedRms(), SineRms, 0.001);
    EXPECT_NEAR(Decibels(lsp, "dry"), 0.0, 0.01);
    // The output gain lowered: the level the plug-in displays.
    Set(lsp, "g_out", 0.45);
    const double quieter = RenderedRms();
    const double gain = Decibels(lsp, "g_out");
    EXPECT_LT(gain, -3.0);
    EXPECT_NEAR(quieter, SineRms * std::pow(10.0, gain / 20.0), 0.02 * quieter);

    PLContraption* reopened = SavedAndReopened("comp-delay-mono_1");
    ASSERT_NE(reopened, nullptr);
    ExpectValues(reopened, {{"wet", 0.0}, {"dry", 0.8001}, {"g_out", 0.45}});
    EXPECT_NEAR(RenderedRms(), quieter, 0.02 * quieter);
}

TEST_F(SystemPluginTest, EveryParameterComesBackAsThePluginHadIt)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler pluginsOwnBlocks;  // the LSP library's, as above
#endif
    // Plug-ins whose parameters step through choices or whole numbers,
    // which a value a little below the plug-in's own turns into the one
    // below: LSP's compressor ("Setup" RMS is 1/3 of its range), DISTRHO's
    // bit crusher (6 bits) and cycle shifter, ZamComp.
    const struct {
        const char* library;
        const char* type;
    } plugins[] = {
        {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "compressor-stereo"},
        {"/usr/lib/vst/MaBitcrush-vst.so", "MaBitcrush-vst"},
        {"/usr/lib/vst/CycleShifter-vst.so", "CycleShifter-vst"},
        {"/usr/lib/vst/ZamComp-vst.so", "ZamComp-vst"},
    };
    // What the plug-in has of each parameter: its name, its value (all the
    // digits of the float) and the text it shows for it.
    auto stateOf = [](PLContraption* c) {
        std::vector<std::string> s;
        for (int i = 0; i < Processor(c)->GetParameterCount(); ++i)
            s.push_back(Processor(c)->ParameterText(VstGetParameterName, i, 8) + " " +
                        MGFormatGeneral(Processor(c)->GetParameter(i), 9) + " \"" +
                        Processor(c)->ParameterText(VstGetParameterDisplay, i, 9) + "\"");
        return s;
    };
    for (const auto& p : plugins) {
        SCOPED_TRACE(p.type);
        ASSERT_TRUE(fs::exists(p.library)) << "lsp-plugins-vst, dpf-plugins-vst and zam-plugins are installed by "
                                              "scripts/deps.sh";
        document->Clear();
        // One as it comes, one with every parameter a third of the way up
        // (set as a typed value is: a double, which the plug-in gets as a
        // float), its values kept in preset 3 and on the clipboard.
        PLContraption* fresh = Make(p.type);
        PLContraption* moved = Make(p.type);
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(moved, nullptr);
        for (int i = 0; i < Processor(moved)->GetParameterCount(); ++i)
            Parameter(moved, i).Set(1.0 / 3.0);
        moved->GetProcessor()->PropertiesChanged();
        moved->StorePreset(3);
        moved->CopyPreset(3);
        const std::vector<std::string> freshState = stateOf(fresh);
        const std::vector<std::string> movedState = stateOf(moved);
        ASSERT_FALSE(freshState.empty());
        const std::string freshName = fresh->GetName();
        const std::string movedName = moved->GetName();

        PLContraption* freshAgain = SavedAndReopened(freshName);
        PLContraption* movedAgain = PLContraptionFactory::Instance().FindContraption(movedName);
        ASSERT_NE(freshAgain, nullptr);
        ASSERT_NE(movedAgain, nullptr);
        EXPECT_EQ(stateOf(freshAgain), freshState);
        EXPECT_EQ(stateOf(movedAgain), movedState);
        // The preset, and the preset text pasted into another slot, give
        // the same values back.
        Parameter(movedAgain, 0).Set(1.0);
        movedAgain->GetProcessor()->PropertiesChanged();
        movedAgain->RecallPreset(3);
        EXPECT_EQ(stateOf(movedAgain), movedState);
        freshAgain->PastePreset(7);
        freshAgain->RecallPreset(7);
        EXPECT_EQ(stateOf(freshAgain), movedState);
    }
}

// Values typed for the parameters of a real plug-in (doubles, which the
// plug-in gets as floats), each just below the middle between two floats,
// where the double's own 9 digits would read back as the other float: the
// first save writes each in the shortest form that gives its float back,
// and saving the document read back from it writes the same bytes.
TEST_F(SystemPluginTest, ParameterValuesAreWrittenShortestFromTheFirstSave)
{
    const char* const library = "/usr/lib/vst/ZamComp-vst.so";
    ASSERT_TRUE(fs::exists(library)) << "zam-plugins is installed by scripts/deps.sh";
    PLContraption* plugin = Make("ZamComp-vst");
    ASSERT_NE(plugin, nullptr);
    const int count = Processor(plugin)->GetParameterCount();
    ASSERT_GE(count, 4);
    std::vector<double> typed = {0.39208932247501593};
    for (int i = 1; i < count; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(count + 1) + 1e-4f * static_cast<float>(i);
        const double middle = (double{f} + double{std::nextafter(f, 2.0f)}) / 2.0;
        typed.push_back(std::nextafter(middle, 0.0));
    }
    for (int i = 0; i < count; ++i)
        Parameter(plugin, i).Set(typed[static_cast<std::size_t>(i)]);
    plugin->GetProcessor()->PropertiesChanged();
    const std::string name = plugin->GetName();

    const std::string first = PathOf("first.plh");
    dialogs.saveNames.push_back(first);
    ASSERT_TRUE(document->SaveAs());
    const std::string text = ReadFile(first);
    // The record's values, in the parameters' order.
    const std::string head = "\tZamComp-vst\t" + name + "\t{ ";
    const std::size_t start = text.find(head);
    ASSERT_NE(start, std::string::npos) << text;
    std::istringstream values(text.substr(start + head.size(), text.find(" }", start) - start - head.size()));
    std::vector<std::string> written;
    for (std::string value; std::getline(values, value, ',');)
        written.push_back(value.substr(value.find_first_not_of(' ')));
    ASSERT_EQ(written.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(written[0], "0.39208934");
    for (int i = 0; i < count; ++i) {
        const auto f = static_cast<float>(typed[static_cast<std::size_t>(i)]);
        SCOPED_TRACE(written[static_cast<std::size_t>(i)]);
        EXPECT_EQ(std::stof(written[static_cast<std::size_t>(i)]), f);
        // No more digits than the float's shortest form has (6 at least).
        char shortest[32];
        const auto r = std::to_chars(shortest, shortest + sizeof shortest, f, std::chars_format::scientific);
        EXPECT_LE(SignificantDigits(written[static_cast<std::size_t>(i)]),
                  std::max<std::size_t>(SignificantDigits({shortest, r.ptr}), 6));
    }

    // Opened again and saved: the same document, byte for byte.
    ASSERT_TRUE(document->OpenFile(first.c_str()));
    EXPECT_TRUE(dialogs.reports.empty());
    const std::string second = PathOf("second.plh");
    dialogs.saveNames.push_back(second);
    ASSERT_TRUE(document->SaveAs());
    EXPECT_EQ(ReadFile(second), text);
}

// Copies of a real plug-in under file names that hold what the document
// reader treats specially (a leading double quote, braces, a tab, a line
// end, a blank): each is listed as a type whose name the reader reads back
// as one word, a library whose type name a library before it took is left
// out, and a document with one of each opens again with all of them.
TEST_F(SystemPluginTest, TypeNamesOfAwkwardFileNamesAreReadBackFromTheDocument)
{
    const fs::path library = "/usr/lib/vst/MaBitcrush-vst.so";
    ASSERT_TRUE(fs::exists(library)) << "dpf-plugins-vst is installed by scripts/deps.sh";
    const fs::path plugins = folder / "awkward names";
    fs::create_directories(plugins);
    const struct {
        const char* file;
        const char* type;
    } names[] = {
        {"\"Quote.so", "_Quote"},     {"{Brace}.so", "_Brace_"},     {"Tab\tName.so", "Tab_Name"},
        {"Line\nEnd.so", "Line_End"}, {"Two Words.so", "Two_Words"}, {"Mid\"Quote.so", "Mid_Quote"},
    };
    for (const auto& n : names)
        fs::copy_file(library, plugins / n.file);
    // Its type name is that of "Quote.so, which comes first in name order.
    fs::copy_file(library, plugins / "_Quote.so");

    std::vector<VSTPluginMenuItem> menu;
    ASSERT_TRUE(ScanVstPluginFolder(plugins.string(), menu));
    std::vector<std::string> captions;
    for (const VSTPluginMenuItem& item : menu)
        captions.push_back(item.caption);
    ASSERT_EQ(captions.size(), std::size(names));
    std::vector<std::string> made;
    for (const auto& n : names) {
        SCOPED_TRACE(n.type);
        EXPECT_NE(std::find(captions.begin(), captions.end(), n.type), captions.end());
        const auto* maker =
            dynamic_cast<const VSTContraptionMaker*>(PLContraptionFactory::Instance().FindMaker(n.type));
        ASSERT_NE(maker, nullptr);
        EXPECT_EQ(maker->GetLibraryPath(), (plugins / n.file).string());
        PLContraption* c = Make(n.type);
        ASSERT_NE(c, nullptr);
        made.push_back(c->GetName());
    }

    PLContraption* quote = SavedAndReopened(made[0]);
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->GetName(), "_Quote_1");
    ASSERT_EQ(document->GetContraptionCount(), static_cast<int>(std::size(names)));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        PLContraption* c = PLContraptionFactory::Instance().FindContraption(made[i]);
        ASSERT_NE(c, nullptr) << made[i];
        EXPECT_STREQ(c->GetMaker()->GetTypeName(), names[i].type);
    }
}
