// Plug-in types over the tests' own plug-ins: the folder scan and its menu,
// creation and its refusals, processing through the export's render loop,
// parameters in documents and presets, the host callback.
#include "tests/engine/engine_test_support.h"
#include "tests/engine/vst_test_support.h"

#include "engine/io/export_render.h"
#include "engine/model/vst_plugin.h"
#include "engine/model/vst_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// A constant signal on both outlets.
class ConstantSource final : public MGSignalProcessor {
public:
    ConstantSource() : MGSignalProcessor(0, 2) {}
    void Process() override
    {
        OutletSignal(0).Fill(value);
        OutletSignal(1).Fill(-value);
    }
    float value = 0.25f;
};

class VstTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        static PLFormlessContraptionMakerTemplate<ConstantSource> sourceMaker("VstTestSource", "Test", 0);
        ASSERT_NE(VstTestMaker("Tone_Box"), nullptr);
        log = FreshToneBoxLog();
        ASSERT_NE(log, nullptr);
    }

    PLContraption* MakeTone() { return Make("Tone_Box"); }
    // Saves the document under a name of its own: not modified since.
    void Saved()
    {
        dialogs.saveNames.push_back(PathOf("saved.plh"));
        ASSERT_TRUE(document->SaveAs());
        ASSERT_FALSE(document->IsModified());
    }
    PLContraption* ByName(const std::string& name) const
    {
        for (int i = 0; i < document->GetContraptionCount(); ++i)
            if (document->GetContraption(i)->GetName() == name)
                return document->GetContraption(i);
        return nullptr;
    }
    static VSTSignalProcessor* Processor(PLContraption* c)
    {
        return static_cast<VSTSignalProcessor*>(c->GetProcessor());
    }
    static MGDoubleProperty& Parameter(PLContraption* c, int i)
    {
        return *static_cast<MGDoubleProperty*>(c->GetProcessor()->GetPropertyTable()->GetProperty(i));
    }
    // The left and right samples of one rendered block.
    std::vector<short> RenderBlock()
    {
        std::vector<short> buffer(2 * MGBlockSize, 1234);
        EXPECT_EQ(RenderExportChunk(*document, buffer.data(), MGBlockSize), 1);
        return buffer;
    }
    // The plug-in wired to the sound output, both channels.
    PLContraption* ToneIntoSoundOut()
    {
        PLContraption* tone = MakeTone();
        PLContraption* out = Make("SoundOut");
        EXPECT_NE(out, nullptr);
        document->Connect(tone, 0, out, 0);
        document->Connect(tone, 1, out, 1);
        return tone;
    }

    ToneBoxLog* log = nullptr;
};

}  // namespace

TEST(TrimVstStringTest, CutsAtTheLengthFromTheStartThenTrims)
{
    const struct {
        const char* text;
        int n;
        const char* trimmed;
    } cases[] = {
        {"  Spread Wide Long  ", 8, "Spread"},  // cut at 8 from the buffer's start
        {"Gain", 8, "Gain"},
        {"abcdefghijk", 9, "abcdefghi"},
        {"dB      xyz", 8, "dB"},
        {"          x", 8, ""},  // blanks up to the cut: nothing is left
        {"\tTab\t", 8, "Tab"},
        {"", 8, ""},
    };
    for (const auto& c : cases) {
        char buffer[32] = {};
        std::strcpy(buffer, c.text);
        EXPECT_STREQ(TrimVstString(buffer, c.n), c.trimmed) << '"' << c.text << '"';
    }
}

TEST_F(VstTest, ScanMakesOneTypePerLibraryWithSubFoldersFirstInReverseOrder)
{
    // Copies of the tone box laid out in folders; names of their own, so the
    // types are new ones.
    const fs::path top = folder / "VSTplugins";
    for (const char* sub : {"Alpha/Beta", "Empty", "Zeta"})
        fs::create_directories(top / sub);
    const std::string tone = VstTestPluginPath("Tone Box.so");
    fs::copy_file(tone, top / "Echo Box.so");
    fs::copy_file(tone, top / "Chorus.so");
    fs::copy_file(tone, top / "Zeta" / "Zed Verb.so");
    fs::copy_file(tone, top / "Alpha" / "Beta" / "Deep Gain.so");
    WriteFile((top / "notes.txt").string(), "not a plug-in");
    WriteFile((top / "Empty" / "readme.txt").string(), "nothing");
    // A link back to the top: scanned once only.
    fs::create_directory_symlink(top, top / "Alpha" / "Beta" / "loop");

    const int makersBefore = PLContraptionFactory::Instance().GetMakerCount();
    std::vector<VSTPluginMenuItem> menu;
    ASSERT_TRUE(ScanVstPluginFolder(top.string(), menu));

    auto captions = [](const std::vector<VSTPluginMenuItem>& items) {
        std::vector<std::string> c;
        for (const auto& i : items)
            c.push_back(i.caption);
        return c;
    };
    EXPECT_THAT(captions(menu), ElementsAre("Zeta", "Alpha", "Echo_Box", "Chorus"));
    EXPECT_THAT(captions(menu[0].items), ElementsAre("Zed_Verb"));
    ASSERT_THAT(captions(menu[1].items), ElementsAre("Beta"));
    EXPECT_THAT(captions(menu[1].items[0].items), ElementsAre("Deep_Gain"));
    EXPECT_EQ(menu[0].makerIndex, -1);

    // One maker each, registered in listing order (sub-folders first).
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    ASSERT_EQ(factory.GetMakerCount(), makersBefore + 4);
    std::vector<std::string> registered;
    for (int i = makersBefore; i < factory.GetMakerCount(); ++i) {
        PLContraptionMaker* maker = factory.GetMaker(i);
        registered.push_back(maker->GetTypeName());
        EXPECT_STREQ(maker->GetCategory(), "VST Plugins");
        EXPECT_EQ(maker->GetHelpContext(), 1025);
        EXPECT_FALSE(maker->IsNameTypeName());
    }
    EXPECT_THAT(registered, ElementsAre("Deep_Gain", "Zed_Verb", "Chorus", "Echo_Box"));
    EXPECT_STREQ(factory.GetMaker(menu[2].makerIndex)->GetTypeName(), "Echo_Box");
    EXPECT_EQ(static_cast<VSTContraptionMaker*>(factory.GetMaker(menu[2].makerIndex))->GetLibraryPath(),
              (top / "Echo Box.so").string());

    // Instances are named by the type, "_" and a number.
    PLContraption* first = Make("Echo_Box");
    PLContraption* second = Make("Echo_Box");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetName(), "Echo_Box_1");
    EXPECT_EQ(second->GetName(), "Echo_Box_2");

    std::vector<VSTPluginMenuItem> none;
    EXPECT_FALSE(ScanVstPluginFolder((folder / "missing").string(), none));
    EXPECT_FALSE(ScanVstPluginFolder((top / "Empty").string(), none));
    EXPECT_TRUE(none.empty());
}

TEST(VstSearchPathTest, EnvironmentListsThenHomeThenSystemFolders)
{
    const std::vector<std::string> system{"/usr/lib/lxvst", "/usr/lib/vst"};
    const struct {
        const char* lxvst;
        const char* vst;
        const char* home;
        std::vector<std::string> folders;
    } cases[] = {
        {"/a::/b:",
         "/c",
         "/home/m",
         {"/a", "/b", "/c", "/home/m/.lxvst", "/home/m/.vst", "/usr/lib/lxvst", "/usr/lib/vst"}},
        {nullptr, nullptr, nullptr, system},
        {"", ":", "", system},
        {nullptr, "/x/vst", "/r", {"/x/vst", "/r/.lxvst", "/r/.vst", "/usr/lib/lxvst", "/usr/lib/vst"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VstPluginSearchPath(c.lxvst, c.vst, c.home, system), c.folders);
}

TEST_F(VstTest, SearchFoldersFollowTheProgramsOwnOnceEachAndTheFirstNameWins)
{
    const std::string tone = VstTestPluginPath("Tone Box.so");
    const fs::path program = folder / "program" / "VSTplugins";
    const fs::path mine = folder / "mine";
    const fs::path shared = folder / "shared";
    for (const fs::path& p : {program, mine / "Pads", shared})
        fs::create_directories(p);
    fs::copy_file(tone, program / "Solo Gain.so");
    fs::copy_file(tone, mine / "Solo Gain.so");  // the program's copy wins
    fs::copy_file(tone, mine / "Pads" / "Wide Pan.so");
    fs::copy_file(tone, shared / "Wide Pan.so");  // found in an earlier folder
    fs::create_directory_symlink(mine, folder / "link to mine");

    const int makersBefore = PLContraptionFactory::Instance().GetMakerCount();
    std::vector<VSTPluginMenuItem> menu;
    ASSERT_TRUE(ScanVstPluginFolders(
        program.string(),
        {(folder / "missing").string(), mine.string(), (folder / "link to mine").string(), shared.string()}, menu));

    // The program's own plug-ins as they are, then one sub-menu for the
    // other folder that adds a type, captioned with its path.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].caption, "Solo_Gain");
    EXPECT_EQ(menu[1].caption, mine.string());
    EXPECT_EQ(menu[1].makerIndex, -1);
    ASSERT_EQ(menu[1].items.size(), 1u);
    EXPECT_EQ(menu[1].items[0].caption, "Pads");
    ASSERT_EQ(menu[1].items[0].items.size(), 1u);
    EXPECT_EQ(menu[1].items[0].items[0].caption, "Wide_Pan");

    // One maker per type name, the library of the first folder.
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    EXPECT_EQ(factory.GetMakerCount(), makersBefore + 2);
    EXPECT_EQ(static_cast<VSTContraptionMaker*>(factory.FindMaker("Solo_Gain"))->GetLibraryPath(),
              (program / "Solo Gain.so").string());
    EXPECT_EQ(static_cast<VSTContraptionMaker*>(factory.FindMaker("Wide_Pan"))->GetLibraryPath(),
              (mine / "Pads" / "Wide Pan.so").string());
    // Listed, not loaded: a library is loaded when its type is first made.
    EXPECT_FALSE(static_cast<VSTContraptionMaker*>(factory.FindMaker("Wide_Pan"))->IsLibraryLoaded());
    EXPECT_NE(Make("Wide_Pan"), nullptr);
    EXPECT_TRUE(static_cast<VSTContraptionMaker*>(factory.FindMaker("Wide_Pan"))->IsLibraryLoaded());

    std::vector<VSTPluginMenuItem> none;
    EXPECT_FALSE(ScanVstPluginFolders((folder / "missing").string(), {}, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(VstTest, OneTypeNameIsOneLibraryInsideAFolderAndNoBuiltInNameIsTaken)
{
    // A search folder as a musician may fill it: DISTRHO's bit crusher and
    // cycle shifter under one file name in two sub-folders, a third library
    // of that name beside them, and one named like a built-in type.
    const fs::path bitcrush = "/usr/lib/vst/MaBitcrush-vst.so";
    const fs::path shifter = "/usr/lib/vst/CycleShifter-vst.so";
    ASSERT_TRUE(fs::exists(bitcrush) && fs::exists(shifter)) << "dpf-plugins-vst is installed by scripts/deps.sh";
    const fs::path a = folder / "A";
    fs::create_directories(a / "one");
    fs::create_directories(a / "two");
    fs::copy_file(bitcrush, a / "one" / "Twice.so");
    fs::copy_file(shifter, a / "two" / "Twice.so");
    fs::copy_file(VstTestPluginPath("Tone Box.so"), a / "Twice.so");
    fs::copy_file(VstTestPluginPath("Tone Box.so"), a / "SoundOut.so");

    const int makersBefore = PLContraptionFactory::Instance().GetMakerCount();
    std::vector<VSTPluginMenuItem> menu;
    ::testing::internal::CaptureStderr();
    const bool found = ScanVstPluginFolders((folder / "program").string(), {a.string()}, menu);
    const std::string notes = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found);

    // The first library read (sub-folders before the folder's own files)
    // is the type; the others are not listed, and each is named once.
    EXPECT_EQ(PLContraptionFactory::Instance().GetMakerCount(), makersBefore + 1);
    ASSERT_EQ(menu.size(), 1u);
    ASSERT_EQ(menu[0].items.size(), 1u);
    EXPECT_EQ(menu[0].items[0].caption, "one");
    ASSERT_EQ(menu[0].items[0].items.size(), 1u);
    EXPECT_EQ(menu[0].items[0].items[0].caption, "Twice");
    auto* twice = dynamic_cast<VSTContraptionMaker*>(PLContraptionFactory::Instance().FindMaker("Twice"));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->GetLibraryPath(), (a / "one" / "Twice.so").string());
    EXPECT_EQ(dynamic_cast<VSTContraptionMaker*>(PLContraptionFactory::Instance().FindMaker("SoundOut")), nullptr);
    const std::string first = (a / "one" / "Twice.so").string();
    EXPECT_EQ(notes,
              "Ulmatra: the plug-in library \"" + (a / "two" / "Twice.so").string() +
                  "\" is left out: its type name Twice is taken by the library \"" + first +
                  "\".\nUlmatra: the plug-in library \"" + (a / "SoundOut.so").string() +
                  "\" is left out: its type name SoundOut is that of a built-in contraption type.\n"
                  "Ulmatra: the plug-in library \"" +
                  (a / "Twice.so").string() + "\" is left out: its type name Twice is taken by the library \"" + first +
                  "\".\n");

    // Placed, wired to the sound output, saved and opened again: the same
    // document, the bit crusher with its values, the built-in sound output.
    PLContraption* crusher = Make("Twice");
    ASSERT_NE(crusher, nullptr);
    ASSERT_EQ(Processor(crusher)->ParameterText(VstGetParameterName, 0, 8), "resoluti");
    Parameter(crusher, 0).Set(0.75);
    PLContraption* out = Make("SoundOut");
    ASSERT_NE(out, nullptr);
    document->Connect(crusher, 0, out, 0);
    document->Connect(crusher, 0, out, 1);
    Saved();
    const std::string saved = ReadFile(PathOf("saved.plh"));
    ASSERT_TRUE(document->OpenFile(PathOf("saved.plh").c_str()));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(document->WriteText(), saved);
    PLContraption* reopened = ByName("Twice_1");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Processor(reopened)->ParameterText(VstGetParameterName, 0, 8), "resoluti");
    EXPECT_EQ(Processor(reopened)->GetParameter(0), 0.75f);
    ASSERT_NE(ByName("SoundOut"), nullptr);
    EXPECT_EQ(dynamic_cast<VSTSignalProcessor*>(ByName("SoundOut")->GetProcessor()), nullptr);
}

TEST_F(VstTest, CreationOpensThePluginAndReadsItsParameterNamesOnce)
{
    PLContraption* tone = MakeTone();
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->GetName(), "Tone_Box_1");
    EXPECT_EQ(log->idDuringEntry, 0);  // the identifier is 0 while the entry runs
    EXPECT_EQ(log->hostVersion, 2);
    EXPECT_EQ(log->pinConnected, 1);
    EXPECT_EQ(log->opened, 1);
    EXPECT_EQ(log->sampleRate, 44100.0f);
    EXPECT_EQ(log->blockSize, 256);
    EXPECT_THAT(std::vector<int>(log->mainsChanged, log->mainsChanged + log->mainsChangedCount), ElementsAre(1));

    EXPECT_EQ(tone->GetInletCount(), 2);
    EXPECT_EQ(tone->GetOutletCount(), 2);
    MGPropertyTable* table = tone->GetProcessor()->GetPropertyTable();
    ASSERT_EQ(table->GetPropertyCount(), 12);
    EXPECT_EQ(table->GetPresetPropertyCount(), 12);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const MGPropertyInfo* info = table->GetPropertyInfo(i);
        names.push_back(info->Name());
        EXPECT_EQ(info->units, &mgAbstractUnits);
        EXPECT_EQ(info->minimum, 0.0);
        EXPECT_EQ(info->maximum, 1.0);
        EXPECT_TRUE(info->presetFlag);
    }
    EXPECT_THAT(names,
                ElementsAre("Gain", "Level", "Spread", "Tone", "Drive", "Bias", "Width", "Depth", "Rate", "Shape",
                            "Gain", "Mode"));
    EXPECT_EQ(table->IndexOfProperty("Gain"), 0);  // a repeated name keeps its first index
    EXPECT_EQ(table->IndexOfProperty("Nothing"), -1);
    EXPECT_EQ(table->FindProperty("Nothing"), &mgDummyProperty);
    EXPECT_EQ(table->GetProperty(12), &mgDummyProperty);
    EXPECT_EQ(table->GetPropertyInfo(12), nullptr);
    // The values are the plug-in's, not marked as changed.
    EXPECT_EQ(Parameter(tone, 0).Get(), 0.5);
    EXPECT_EQ(Parameter(tone, 1).Get(), 0.25);
    EXPECT_FALSE(Parameter(tone, 0).IsChanged());

    // A second instance shares the descriptions.
    PLContraption* other = MakeTone();
    EXPECT_EQ(other->GetName(), "Tone_Box_2");
    EXPECT_EQ(Processor(other)->GetClassInfo(), Processor(tone)->GetClassInfo());
    EXPECT_EQ(other->GetProcessor()->GetPropertyTable()->GetPropertyInfo(2),
              tone->GetProcessor()->GetPropertyTable()->GetPropertyInfo(2));

    // Deleting a contraption closes its instance.
    document->DeleteContraption(other);
    EXPECT_EQ(log->closed, 1);
    EXPECT_EQ(FindVstProcessor(Processor(tone)->GetEffect()), Processor(tone));
}

TEST_F(VstTest, TextsAreReadIntoZeroedBuffersAndCut)
{
    VSTSignalProcessor* p = Processor(MakeTone());
    EXPECT_EQ(p->ParameterText(VstGetParameterName, 2, 8), "Spread");
    EXPECT_EQ(p->ParameterText(VstGetParameterDisplay, 0, 9), "0.500");
    // The plug-in writes 40 characters without an end: cut at 8.
    EXPECT_EQ(p->ParameterText(VstGetParameterLabel, 1, 8), "xxxxxxxx");
    EXPECT_EQ(p->ParameterText(VstGetParameterLabel, 0, 8), "dB");
    // The plug-in writes a name shorter than the last one into a new buffer:
    // nothing of the earlier text is left.
    EXPECT_EQ(p->ParameterText(VstGetParameterName, 0, 8), "Gain");
}

TEST_F(VstTest, ProcessingRendersThroughTheExportLoop)
{
    PLContraption* tone = ToneIntoSoundOut();
    // Nothing at the inlets: out = Level.
    Parameter(tone, 1).Set(0.5);
    std::vector<short> block = RenderBlock();
    EXPECT_EQ(std::count(block.begin(), block.end(), short{16383}), 512);
    EXPECT_EQ(log->processCalls, 1);
    EXPECT_EQ(log->setParameterCalls[1], 1);
    EXPECT_EQ(log->lastSetValue[1], 0.5f);
    EXPECT_FALSE(Parameter(tone, 1).IsChanged());

    // A source at both inlets: out = in * Gain + Level; the unchanged value
    // is not sent again.
    PLContraption* source = Make("VstTestSource");
    document->Connect(source, 0, tone, 0);
    document->Connect(source, 1, tone, 1);
    Parameter(tone, 0).Set(0.5);
    Parameter(tone, 1).Set(0.125);
    block = RenderBlock();
    for (std::uint32_t f = 0; f < MGBlockSize; ++f) {
        ASSERT_EQ(block[2 * f], 8191) << f;   // (0.25 * 0.5 + 0.125) * 32767
        ASSERT_EQ(block[2 * f + 1], 0) << f;  // -0.25 * 0.5 + 0.125
    }
    EXPECT_EQ(log->setParameterCalls[1], 2);
    block = RenderBlock();
    EXPECT_EQ(log->setParameterCalls[1], 2);
    EXPECT_EQ(log->setParameterCalls[0], 1);

    // Resetting every processor (before an export) suspends and resumes.
    document->ResetAll();
    EXPECT_THAT(std::vector<int>(log->mainsChanged, log->mainsChanged + log->mainsChangedCount), ElementsAre(1, 0, 1));
}

TEST_F(VstTest, APluginWithoutReplacingGetsZeroedOutputsBeforeEachCall)
{
    ASSERT_NE(VstTestMaker("Accumulator"), nullptr);
    ToneBoxLog* accumulatorLog = FreshToneBoxLog("Accumulator.so");
    ASSERT_NE(accumulatorLog, nullptr);
    PLContraption* acc = Make("Accumulator");
    PLContraption* out = Make("SoundOut");
    document->Connect(acc, 0, out, 0);
    document->Connect(acc, 1, out, 1);
    Parameter(acc, 1).Set(0.25);
    for (int b = 0; b < 3; ++b) {
        const std::vector<short> block = RenderBlock();
        // Were the outlets not cleared, the blocks would add up.
        EXPECT_EQ(std::count(block.begin(), block.end(), short{8191}), 512) << b;
    }
    EXPECT_EQ(accumulatorLog->accumulateCalls, 3);
    EXPECT_EQ(accumulatorLog->processCalls, 0);
}

TEST_F(VstTest, ParametersAreSavedInDocumentsAndRecalledFromPresets)
{
    PLContraption* tone = MakeTone();
    Parameter(tone, 0).Set(0.75);
    Parameter(tone, 3).Set(0.125);
    std::ostringstream state;
    tone->GetProcessor()->WriteState(state);
    EXPECT_EQ(state.str(), "{ 0.75, 0.25, 0, 0.125, 0, 0, 0, 0, 0, 0, 0, 0 }");
    const std::string text = document->WriteText();
    EXPECT_NE(text.find("\tTone_Box\tTone_Box_1\t{ 0.75, 0.25, 0, 0.125,"), std::string::npos);

    // Read back into an empty document: the values reach the plug-in.
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    ASSERT_EQ(document->GetContraptionCount(), 1);
    PLContraption* read = document->GetContraption(0);
    EXPECT_EQ(read->GetName(), "Tone_Box_1");
    EXPECT_EQ(Parameter(read, 0).Get(), 0.75);
    EXPECT_EQ(Processor(read)->GetParameter(0), 0.75f);
    EXPECT_EQ(Processor(read)->GetParameter(3), 0.125f);

    // More values than parameters: the first ones are read and the rest
    // skipped; fewer: the rest keep the plug-in's values.
    std::istringstream longer("{ 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 0.11, 0.12, 0.13, 0.14 } next");
    read->GetProcessor()->ReadState(longer);
    std::string rest;
    longer >> rest;
    EXPECT_EQ(rest, "next");
    EXPECT_EQ(Processor(read)->GetParameter(11), 0.12f);
    std::istringstream shorter("{ 0.9 }");
    read->GetProcessor()->ReadState(shorter);
    EXPECT_EQ(Processor(read)->GetParameter(0), 0.9f);
    EXPECT_EQ(Processor(read)->GetParameter(1), 0.2f);
    std::istringstream bad("( 0.9 }");
    read->GetProcessor()->ReadState(bad);
    EXPECT_TRUE(bad.bad());

    // Presets: stored, changed, recalled; the plug-in has the recalled value
    // at once.
    read->StorePreset(4);
    Parameter(read, 0).Set(0.3);
    read->GetProcessor()->PropertiesChanged();
    EXPECT_EQ(Processor(read)->GetParameter(0), 0.3f);
    read->ResetCurrentPreset();
    read->RecallPreset(4);
    EXPECT_EQ(Processor(read)->GetParameter(0), 0.9f);
    EXPECT_EQ(read->GetPresetText(4).rfind("preset: Tone_Box { 0.9, 0.2,", 0), 0u);
}

TEST_F(VstTest, AutomationStoresTheValueWithoutSendingItBack)
{
    PLContraption* tone = ToneIntoSoundOut();
    tone->StorePreset(2);
    Saved();
    VSTSignalProcessor* p = Processor(tone);
    // The plug-in moves parameter 3 while it processes (the audio side).
    log->automateIndex = 3;
    log->automateValue = 0.75f;
    RenderBlock();
    EXPECT_EQ(Parameter(tone, 3).Get(), 0.75);
    EXPECT_FALSE(Parameter(tone, 3).IsChanged());
    EXPECT_EQ(tone->GetCurrentPreset(), -1);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(p->TakeAutomation());
    EXPECT_FALSE(p->TakeAutomation());
    EXPECT_TRUE(p->TakeAutomated(3));
    EXPECT_FALSE(p->TakeAutomated(3));
    EXPECT_FALSE(p->TakeAutomated(2));
    RenderBlock();
    EXPECT_EQ(log->setParameterCalls[3], 0);  // never sent back

    // An index the instance does not have is ignored.
    VstHostCallback(p->GetEffect(), VstHostAutomate, 12, 0, nullptr, 1.0f);
    VstHostCallback(p->GetEffect(), VstHostAutomate, -1, 0, nullptr, 1.0f);
    EXPECT_FALSE(p->TakeAutomation());
    // An effect record the host does not know is ignored.
    VstEffect stranger{};
    EXPECT_EQ(VstHostCallback(&stranger, VstHostAutomate, 0, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(VstHostCallback(nullptr, VstHostIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(VstHostCallback(nullptr, 99, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(VstTest, AutomationStoresThePluginsValueReadBackInZeroToOne)
{
    // What the plug-in holds after moving a parameter, and what its callback
    // reports: the value stored is the one read back, within 0..1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float held;
        float reported;
        double stored;
    } cases[] = {
        {0.75f, -22.3f, 0.75},                     // the value as the plug-in shows it (dB) in the callback
        {0.25f, 0.25f, 0.25},  {1.5f, 1.5f, 1.0},  // the plug-in's own value out of range
        {-0.5f, 0.5f, 0.0},    {nan, 0.5f, 0.0},  {0.625f, -22.3f, 0.625},
    };
    PLContraption* tone = ToneIntoSoundOut();
    for (const auto& c : cases) {
        log->automateIndex = 3;
        log->automateValue = c.held;
        log->automateShown = 1;
        log->automateReport = c.reported;
        RenderBlock();
        EXPECT_EQ(Parameter(tone, 3).Get(), c.stored) << c.held << " reported as " << c.reported;
    }

    // Saved and reopened, the plug-in has the value again.
    Saved();
    EXPECT_NE(ReadFile(PathOf("saved.plh")).find("\tTone_Box\tTone_Box_1\t{ 0.5, 0.25, 0, 0.625, "), std::string::npos)
        << ReadFile(PathOf("saved.plh"));
    bool cleared = false;
    ASSERT_TRUE(document->Read(PathOf("saved.plh").c_str(), cleared));
    PLContraption* read = ByName("Tone_Box_1");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Parameter(read, 3).Get(), 0.625);
    EXPECT_EQ(Processor(read)->GetParameter(3), 0.625f);
}

TEST_F(VstTest, AValueOutsideZeroToOneReachesThePluginClampedAndIsKeptAsStored)
{
    MakeTone();
    std::string text = document->WriteText();
    const std::string values = "{ 0.5, 0.25, 0, 0, ";
    const std::size_t at = text.find(values);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, values.size(), "{ 1.5, -2, 0, 0, ");
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    PLContraption* read = ByName("Tone_Box_1");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Processor(read)->GetParameter(0), 1.0f);
    EXPECT_EQ(Processor(read)->GetParameter(1), 0.0f);
    // The document's values stay as they were written.
    EXPECT_EQ(Parameter(read, 0).Get(), 1.5);
    EXPECT_NE(document->WriteText().find("{ 1.5, -2, 0, 0, "), std::string::npos);
    // A value that is no number reaches the plug-in as 0.
    Parameter(read, 2).Set(std::numeric_limits<double>::quiet_NaN());
    Parameter(read, 3).Set(std::numeric_limits<double>::infinity());
    read->GetProcessor()->PropertiesChanged();
    EXPECT_EQ(log->lastSetValue[2], 0.0f);
    EXPECT_EQ(log->lastSetValue[3], 1.0f);
}

namespace {

// A plug-in library of the system's folder (Debian's zam-plugins) as a type
// of its own, made once per test program; null when it is not installed.
VSTContraptionMaker* SystemPlugin(const std::string& typeName)
{
    static std::map<std::string, std::unique_ptr<VSTContraptionMaker>> makers;
    const fs::path library = fs::path("/usr/lib/vst") / (typeName + ".so");
    if (!fs::exists(library))
        return nullptr;
    std::unique_ptr<VSTContraptionMaker>& maker = makers[typeName];
    if (!maker)
        maker = std::make_unique<VSTContraptionMaker>(typeName, library.string());
    return maker.get();
}

}  // namespace

TEST_F(VstTest, ARealPluginsParameterSurvivesSaveAndReopen)
{
    if (!SystemPlugin("ZamComp-vst"))
        GTEST_SKIP() << "zam-plugins are not installed";
    PLContraption* comp = Make("ZamComp-vst");
    ASSERT_NE(comp, nullptr);
    const int threshold = comp->GetProcessor()->GetPropertyTable()->IndexOfProperty("Threshol");
    ASSERT_GE(threshold, 0);
    // A quarter of the way from -80 dB to 0 dB.
    Parameter(comp, threshold).Set(0.25);
    comp->GetProcessor()->PropertiesChanged();
    EXPECT_FLOAT_EQ(Processor(comp)->GetParameter(threshold), 0.25f);
    EXPECT_EQ(Processor(comp)->ParameterText(VstGetParameterDisplay, threshold, 9).rfind("-60", 0), 0u);

    const std::string name = comp->GetName();
    Saved();
    bool cleared = false;
    ASSERT_TRUE(document->Read(PathOf("saved.plh").c_str(), cleared));
    PLContraption* read = ByName(name);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Parameter(read, threshold).Get(), 0.25);
    EXPECT_FLOAT_EQ(Processor(read)->GetParameter(threshold), 0.25f);
    EXPECT_EQ(Processor(read)->ParameterText(VstGetParameterDisplay, threshold, 9).rfind("-60", 0), 0u);
}

TEST_F(VstTest, AutomationBeforeTheHostHasTheInstanceIsIgnored)
{
    // The plug-in calls back from its open, before its processor exists.
    log->automateInOpen = 1;
    PLContraption* tone = MakeTone();
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(Parameter(tone, 0).Get(), 0.5);
    EXPECT_FALSE(Processor(tone)->TakeAutomation());
    const VstEffect* effect = Processor(tone)->GetEffect();
    EXPECT_EQ(FindVstProcessor(effect), Processor(tone));
    document->DeleteContraption(tone);
    EXPECT_EQ(FindVstProcessor(effect), nullptr);
}

TEST_F(VstTest, ALaterInstanceWithAnotherParameterCountKeepsToTheSmaller)
{
    PLContraption* first = MakeTone();
    ASSERT_EQ(first->GetProcessor()->GetPropertyTable()->GetPropertyCount(), 12);
    log->nextParameterCount = 14;
    PLContraption* more = MakeTone();
    log->nextParameterCount = 5;
    PLContraption* fewer = MakeTone();
    log->nextParameterCount = 0;
    MGPropertyTable* moreTable = more->GetProcessor()->GetPropertyTable();
    MGPropertyTable* fewerTable = fewer->GetProcessor()->GetPropertyTable();
    EXPECT_EQ(moreTable->GetPropertyCount(), 12);
    EXPECT_EQ(fewerTable->GetPropertyCount(), 5);
    EXPECT_EQ(fewerTable->GetPropertyInfo(5), nullptr);
    EXPECT_EQ(fewerTable->IndexOfProperty("Shape"), -1);
    EXPECT_EQ(fewerTable->FindProperty("Shape"), &mgDummyProperty);
    EXPECT_EQ(fewerTable->IndexOfProperty("Drive"), 4);
    std::ostringstream state;
    fewer->GetProcessor()->WriteState(state);
    EXPECT_EQ(state.str(), "{ 0.5, 0.25, 0, 0, 0 }");
    // The automation of a parameter it does not have is ignored.
    VstHostCallback(Processor(fewer)->GetEffect(), VstHostAutomate, 7, 0, nullptr, 1.0f);
    EXPECT_FALSE(Processor(fewer)->TakeAutomation());
    // Documents with both read back.
    const std::string text = document->WriteText();
    bool cleared = false;
    EXPECT_TRUE(document->ReadText(text, cleared));
    EXPECT_EQ(document->GetContraptionCount(), 3);
}

namespace {

// A broken plug-in type: the messages its creation shows, in order.
struct Refusal {
    const char* type;
    std::vector<std::string> messages;  // "caption: text", "(!) ..." with the exclamation icon
    int closes;                         // VstClose calls the host makes
};

const std::string Failure = "(!) Unsupported VST Plugin: An error occured while creating a VST Plugin contraption.";

}  // namespace

TEST_F(VstTest, BrokenPluginsShowTheirMessagesAndCreateNothing)
{
    const fs::path bad = folder / "bad";
    fs::create_directories(bad);
    WriteFile((bad / "Not A Library.so").string(), "This is text, not a library.\n");
    // A plug-in when the folder was read, replaced by a library without an
    // entry point before it was first used.
    const std::string replaced = (bad / "Replaced.so").string();
    fs::copy_file(VstTestPluginPath("Tone Box.so"), replaced);
    std::vector<VSTPluginMenuItem> menu;
    ASSERT_TRUE(ScanVstPluginFolder(bad.string(), menu));
    fs::copy_file(VstTestPluginPath("No Entry.so"), replaced, fs::copy_options::overwrite_existing);
    const std::string notALibrary = (bad / "Not A Library.so").string();
    // A library that exports no entry point is not listed at all.
    EXPECT_EQ(VstTestMaker("No_Entry"), nullptr);
    EXPECT_NE(VstTestMaker("Null_Entry"), nullptr);

    const Refusal refusals[] = {
        {"Not_A_Library",
         {"bad dll handle: " + notALibrary + "\nThe file is not a shared library (no ELF header).", Failure},
         0},
        {"Replaced",
         {": " + replaced +
              "\nThe library is not a VST 2 plug-in: it exports none of the entry points VSTPluginMain, main and Main.",
          Failure},
         0},
        {"Null_Entry", {": no dispatcher", Failure}, 0},
        {"No_Dispatcher", {": no dispatcher", Failure}, 0},
        {"Bad_Magic", {": bad magic", Failure}, 1},
    };
    // Every message is shown with the graph lock free: another thread can
    // take it.
    std::vector<bool> lockFree;
    dialogs.whileShowing = [&] {
        MGMutex& lock = document->GetSignalContext()->lock;
        lockFree.push_back(std::async(std::launch::async, [&lock] {
                               if (!lock.try_lock())
                                   return false;
                               lock.unlock();
                               return true;
                           }).get());
    };
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.type);
        PLContraptionMaker* maker = factory.FindMaker(r.type);
        ASSERT_NE(maker, nullptr);
        Saved();
        dialogs.messages.clear();
        lockFree.clear();

        // From the New menu, by index.
        EXPECT_EQ(document->CreateContraptionByIndex(maker->GetIndex()), nullptr);
        EXPECT_EQ(dialogs.messages, r.messages);
        EXPECT_EQ(lockFree, std::vector<bool>(r.messages.size(), true));
        EXPECT_EQ(document->GetContraptionCount(), 0);
        EXPECT_EQ(factory.GetContraptionCount(), 0);
        EXPECT_FALSE(document->IsModified());

        // From a document: the record is skipped, the rest is read, and the
        // type is reported as unavailable, as a missing one is, so the
        // document is kept apart from its file (it opens untitled).
        dialogs.messages.clear();
        dialogs.reports.clear();
        const std::string text = std::string(".plh 0.6\ntempo:\n\t120\ncontraptions:\n\t") + r.type + "\t" + r.type +
            "_1\t{  }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n\tTone_Box\tTone_Box_1\t{ 0.5 }\t{ }{ }"
            "{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\nconnections:\ncontrollers:\nend\n";
        bool cleared = false;
        EXPECT_FALSE(document->ReadText(text, cleared));
        EXPECT_TRUE(cleared);
        EXPECT_EQ(dialogs.messages, r.messages);
        ASSERT_EQ(document->GetContraptionCount(), 1);
        EXPECT_EQ(document->GetContraption(0)->GetName(), "Tone_Box_1");
        EXPECT_EQ(dialogs.reports, std::vector<std::vector<std::string>>{{r.type}});
        document->Clear();
    }
    // The host closed each record it was given and refused, once per try.
    for (const Refusal& r : refusals) {
        if (std::string(r.type) == "Not_A_Library" || std::string(r.type) == "Replaced")
            continue;
        std::string file = r.type;
        std::replace(file.begin(), file.end(), '_', ' ');
        platform::DynamicLibrary library;
        ASSERT_TRUE(library.Open(VstTestPluginPath(file + ".so").c_str()));
        auto closes = reinterpret_cast<int (*)()>(library.Symbol("BrokenPluginCloses"));
        ASSERT_NE(closes, nullptr);
        EXPECT_EQ(closes(), 2 * r.closes) << r.type;
    }
    // A library without an entry stays loaded, and its type stays.
    auto* noEntry = static_cast<VSTContraptionMaker*>(factory.FindMaker("Replaced"));
    EXPECT_TRUE(noEntry->IsLibraryLoaded());
    EXPECT_FALSE(static_cast<VSTContraptionMaker*>(factory.FindMaker("Not_A_Library"))->IsLibraryLoaded());
}

TEST_F(VstTest, DeletingAContraptionWithItsEditorOpenClosesTheEditorFirst)
{
    if (!HasVstTestPlugin("Editor Box.so"))
        GTEST_SKIP() << "the editor test plug-in needs X11";
    ASSERT_NE(VstTestMaker("Editor_Box"), nullptr);
    EditorBoxLog* editorLog = FreshEditorBoxLog();
    ASSERT_NE(editorLog, nullptr);
    PLContraption* box = Make("Editor_Box");
    ASSERT_NE(box, nullptr);
    VSTSignalProcessor* p = Processor(box);
    EXPECT_TRUE(p->HasEditor());
    VstEditorRect rect{};
    EXPECT_TRUE(p->GetEditorRect(rect));
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 120);
    // A plug-in that gives no rectangle: none, and nothing read through it.
    editorLog->rectMode = 1;
    EXPECT_FALSE(p->GetEditorRect(rect));
    EXPECT_EQ(rect.right, 0);

    p->OpenEditor(nullptr);  // no window of ours here: the plug-in makes none
    EXPECT_TRUE(p->IsEditorOpen());
    p->IdleEditor();
    document->DeleteContraption(box);
    EXPECT_EQ(editorLog->editorOpens, 1);
    EXPECT_EQ(editorLog->editorCloses, 1);
    EXPECT_EQ(editorLog->closed, 1);
}
