/*
 * Tests that a document of contraptions, written as text and read back with ReadText, writes the
 * same text again, with stored presets, wires and controller sources kept, across generator,
 * mixer, gain, effect, Risset and spatialiser types. Make and CreateContraption append
 * contraptions in creation order, so each test reaches them again by index with GetContraption.
 * Values are set on the typed processors, WriteText produces the text, and ReadText replaces the
 * document's contents and reports problems through dialogs. Other tests cover hand-edited and
 * duplicated record names, values past their ranges, NaN and infinity, and whether rendered blocks
 * stay finite and carry sound.
 */
#include "tests/contraptions/registration_support.h"

#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/digi_grunge.h"
#include "contraptions/effects/ring_am.h"
#include "contraptions/effects/risset_filters.h"
#include "contraptions/effects/shaper.h"
#include "contraptions/effects/sspat.h"
#include "contraptions/generators/additive10.h"
#include "contraptions/generators/risset_tones.h"
#include "contraptions/generators/test_signal_generator.h"
#include "contraptions/mixing/crossfader.h"
#include "contraptions/mixing/gains.h"
#include "contraptions/mixing/mixers.h"
#include "engine/io/aux_contraptions.h"
#include "engine/model/property_controller.h"
#include "signal/noise_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace {

using ContraptionDocumentTest = DocumentTest;

// Casts a contraption's processor to the concrete type the caller names; static_cast makes no
// check, so the type must match the one the contraption was made as.
template <class P>
P* Processor(PLContraption* c)
{
    return static_cast<P*>(c->GetProcessor());
}

// One contraption's record as the document writer lays it out, so a test can check a single
// record's layout without searching the whole document text.
std::string Record(PLContraption* c)
{
    std::ostringstream os;
    WriteContraptionRecord(os, *c);
    return os.str();
}

}  // namespace

// Each type is made once, in list order, so index n holds types[n]: 2 is NastyReverb, 15 is
// Crossfader, 28 is P2Mixer and 38 is OGain.
TEST_F(ContraptionDocumentTest, EveryTypeSavesAndLoadsByteIdentical)
{
    const char* types[] = {"TestGen",  "10Harmonics", "NastyReverb", "M2Buss",  "M3Buss",  "M4Buss",   "M6Buss",
                           "M8Buss",   "M12Buss",     "S2Buss",      "S3Buss",  "S4Buss",  "S6Buss",   "S8Buss",
                           "S12Buss",  "Crossfader",  "M2Mixer",     "M3Mixer", "M4Mixer", "M6Mixer",  "M8Mixer",
                           "M12Mixer", "S2Mixer",     "S3Mixer",     "S4Mixer", "S6Mixer", "S8Mixer",  "S12Mixer",
                           "P2Mixer",  "P3Mixer",     "P4Mixer",     "P6Mixer", "P8Mixer", "P12Mixer", "Invert",
                           "MGain",    "SGain",       "QGain",       "OGain"};
    // Streaming t names the type that failed to be made.
    for (const char* t : types)
        ASSERT_NE(Make(t), nullptr) << t;

    // Values away from the defaults, a stored preset and some wires.
    auto* gen = Processor<PLTestSignalGenerator>(document->GetContraption(0));
    // The values set below are chosen to differ from the defaults, so a reader that dropped them
    // would not give byte-identical text.
    gen->Amplitude.Set(0.75);
    gen->Frequency.Set(1234.5);
    gen->Waveform.Set(0);
    // The preset is stored after the values are set, so it holds them, and it must survive the
    // round trip.
    document->GetContraption(0)->StorePreset(3);
    auto* additive = Processor<PLAdditive10>(document->GetContraption(1));
    additive->Amp[7].Set(0.125);
    additive->Frequency.Set(55.5);
    Processor<PLCmixReverb>(document->GetContraption(2))->ReverbTime.Set(2.5);
    Processor<PLCrossfader>(document->GetContraption(15))->Fade.Set(0.3);
    PLContraption* p2 = document->GetContraption(28);
    // The first contraption of a type is named after the type with the suffix _1.
    ASSERT_EQ(p2->GetName(), "P2Mixer_1");
    Processor<PLP2Mixer>(p2)->Pan[0].Set(0.25);
    Processor<PLP2Mixer>(p2)->Gain[1].Set(2.0);  // past the range, as a document may hold
    // Preset 0 is stored before MasterGain changes, so the preset and the current values differ in
    // that one field.
    p2->StorePreset(0);
    Processor<PLP2Mixer>(p2)->MasterGain.Set(0.5);
    Processor<PLOGain>(document->GetContraption(38))->Gain.Set(3.5);
    // Connect takes the source contraption and outlet, then the target contraption and inlet.
    document->Connect(document->GetContraption(0), 0, p2, 0);
    document->Connect(p2, 0, document->GetContraption(2), 0);
    // Reverb outlet 1 to crossfader inlet 3 checks that wire numbers other than 0 are written and
    // read.
    document->Connect(document->GetContraption(2), 1, document->GetContraption(15), 3);

    // A record is the type, the name, the current values in braces, then the presets. Preset 0
    // reads { 0, 0.25, 2, 0.5 } after a first value of 0, against 0.5 now, because MasterGain was
    // set after storing; the next preset slot is written as an empty {  }.
    EXPECT_TRUE(Record(p2).starts_with("P2Mixer\tP2Mixer_1\t{ 0.5, 0, 0.25, 2, 0.5 }\t{ { 0, 0, 0.25, 2, 0.5 }, {  }"));
    // The TestGen values come in the order Amplitude, Frequency, Waveform, as they were set.
    EXPECT_TRUE(Record(document->GetContraption(0)).starts_with("TestGen\tTestGen_1\t{ 0.75, 1234.5, 0 }\t"));

    const std::string saved = document->WriteText();
    bool cleared = false;
    // ReadText replaces the document with what the text holds; cleared is set by the call.
    ASSERT_TRUE(document->ReadText(saved, cleared));
    EXPECT_TRUE(dialogs.UnknownTypes().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    // The count matching the list shows that reading replaced the contraptions rather than adding
    // to them.
    ASSERT_EQ(document->GetContraptionCount(), static_cast<int>(std::size(types)));
    EXPECT_EQ(document->WriteText(), saved);
    // The gain of 2.0 past its range comes back unclamped.
    EXPECT_EQ(Processor<PLP2Mixer>(document->GetContraption(28))->Gain[1].Get(), 2.0);
    EXPECT_TRUE(document->GetContraption(28)->IsPresetStored(0));
}

namespace {

// The text with every field (a text between tabs and line ends) that a
// renaming names replaced, as a user edits a document by hand.
std::string Renamed(const std::string& text, const std::map<std::string, std::string>& names)
{
    // Splits the text into fields at each tab and newline, swaps any field that is a key of names,
    // and copies each separator back in place.
    std::string out;
    std::size_t start = 0;
    // Using <= visits the field after the last separator too; for "a\tb\n" the fields are "a", "b"
    // and "", and start ends at size + 1.
    while (start <= text.size()) {
        // find_first_of gives npos when no separator is left; min turns that into the end of the
        // text, so the last field runs to the end.
        const std::size_t end = std::min(text.find_first_of("\t\n", start), text.size());
        const std::string field = text.substr(start, end - start);
        const auto renamed = names.find(field);
        // Only whole fields match, so a rename of TestGen_1 leaves a field such as TestGen_10 as
        // it is.
        out += renamed == names.end() ? field : renamed->second;
        // The last field has no separator after it, so nothing is appended for it.
        if (end < text.size())
            out += text[end];
        start = end + 1;
    }
    return out;
}

}  // namespace

// A record whose name the type's naming rule does not keep (no number, 0,
// past 1024) makes a contraption of another name; its wires and controllers
// follow it there. The names refer to the records, not to the names made:
// a record that asks for a name another record's contraption got takes the
// next one, with its own wires.
TEST_F(ContraptionDocumentTest, HandNamedContraptionsKeepTheirWiresAndControllers)
{
    PLContraption* lead = Make("TestGen");
    PLContraption* bass = Make("TestGen");
    PLContraption* mixer = Make("M2Mixer");
    // SoundOut is checked because the test relies on the output type being available.
    PLContraption* out = Make("SoundOut");
    ASSERT_NE(out, nullptr);
    Processor<PLTestSignalGenerator>(lead)->Amplitude.Set(0.25);
    Processor<PLTestSignalGenerator>(bass)->Frequency.Set(55.0);
    document->Connect(lead, 0, mixer, 0);
    document->Connect(bass, 0, mixer, 1);
    document->Connect(mixer, 0, out, 0);
    // Mixer outlet 0 feeds both output inlets, so the mixer record carries two outgoing wires.
    document->Connect(mixer, 0, out, 1);
    for (PLContraption* c : {lead, bass}) {
        // Controller 0 is taken as each generator's amplitude controller.
        PLPropertyController* amplitude = c->GetControllerTable()->GetController(0);
        ASSERT_NE(amplitude, nullptr);
        // The two generators get different source numbers, 7 and 8, so their controller lines
        // differ.
        amplitude->GetPrimaryClient()->SetSource(0xB0, 0, c == lead ? 7 : 8);
    }
    const std::string saved = document->WriteText();
    // Wire lines begin with a tab and name the source, outlet, target and inlet, so renaming a
    // record's name field also renames the wires that refer to it.
    ASSERT_NE(saved.find("\tTestGen_1\t0\tM2Mixer_1\t0\n\tTestGen_2\t0\tM2Mixer_1\t1\n"), std::string::npos);

    // In order: a name without a number, the number 0, a number past 1024, a renamed mixer
    // together with a large number, and a swap in which TestGen_2's record asks for the name
    // TestGen_1.
    const std::map<std::string, std::string> renamings[] = {
        {{"TestGen_1", "Lead"}},
        {{"TestGen_1", "TestGen_0"}},
        {{"TestGen_1", "Lead_99999"}},
        {{"TestGen_1", "TestGen_2000"}, {"M2Mixer_1", "Mix"}},
        {{"TestGen_1", "Lead"}, {"TestGen_2", "TestGen_1"}},
    };
    for (const auto& names : renamings) {
        const std::string edited = Renamed(saved, names);
        SCOPED_TRACE(edited);
        // Each renaming must actually change the text, or the case tests nothing.
        ASSERT_NE(edited, saved);
        bool cleared = false;
        ASSERT_TRUE(document->ReadText(edited, cleared));
        EXPECT_TRUE(dialogs.Messages().empty());
        // Each contraption has the name it had before the edit, and saving
        // writes what was saved first; saved and read again, it stays so.
        ASSERT_EQ(document->GetContraptionCount(), 4);
        // Whatever name the record asked for, the first generator is named TestGen_1 again.
        EXPECT_EQ(document->GetContraption(0)->GetName(), "TestGen_1");
        // Contraption 2 is the mixer; two inputs show that both generator wires found their
        // contraptions under the edited names.
        EXPECT_EQ(document->GetContraption(2)->GetInputConnectionCount(), 2);
        EXPECT_EQ(document->WriteText(), saved);
        // A second round trip of the written text must give the same text, so the renaming leaves
        // nothing behind.
        ASSERT_TRUE(document->ReadText(document->WriteText(), cleared));
        EXPECT_EQ(document->WriteText(), saved);
    }
}

// Two records given one name by hand, each with a wire and a controller:
// the reader cannot tell which wires and controllers were whose. It loads
// both, gives what names the shared name to the first, and says so with
// the name and the records' lines; the document opens untitled, so a save
// cannot overwrite the file with what was read.
TEST_F(ContraptionDocumentTest, TwoRecordsOfOneNameAreReportedWithTheirLines)
{
    PLContraption* lead = Make("TestGen");
    PLContraption* bass = Make("TestGen");
    PLContraption* mixer = Make("M2Mixer");
    ASSERT_NE(mixer, nullptr);
    document->Connect(lead, 0, mixer, 0);
    document->Connect(bass, 0, mixer, 1);
    for (PLContraption* c : {lead, bass})
        c->GetControllerTable()->GetController(0)->GetPrimaryClient()->SetSource(0xB0, 0, c == lead ? 7 : 8);
    const std::string saved = document->WriteText();
    // Both generator records now ask for the name Lead, and so do the wire and controller lines
    // that referred to either one.
    const std::string edited = Renamed(saved, {{"TestGen_1", "Lead"}, {"TestGen_2", "Lead"}});
    // The two records are the first lines after "contraptions:".
    const std::size_t records = edited.find("contraptions:\n");
    ASSERT_NE(records, std::string::npos);
    const long first = std::count(edited.begin(), edited.begin() + static_cast<long>(records), '\n') + 2;

    bool cleared = false;
    // The read reports failure but still loads what it can, and sets cleared.
    EXPECT_FALSE(document->ReadText(edited, cleared));
    EXPECT_TRUE(cleared);
    // All three records load; neither duplicate is dropped.
    ASSERT_EQ(document->GetContraptionCount(), 3);
    PLContraption* firstLead = document->GetContraption(0);
    PLContraption* secondLead = document->GetContraption(1);
    // "Lead" is no name a test generator keeps: each is named by its type.
    EXPECT_EQ(firstLead->GetName(), "TestGen_1");
    EXPECT_EQ(secondLead->GetName(), "TestGen_2");
    // The message names the shared name, both record lines and the name of the contraption that
    // was given the references.
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{
                  "Error Reading Document: More than one contraption of the document is named \"Lead\" (lines " +
                  std::to_string(first) + " and " + std::to_string(first + 1) +
                  "): the connections and controllers that name it have been given to the one loaded as "
                  "\"TestGen_1\".\nThe document has been loaded as a new untitled document."});
    // Both wires and the one controller line that was kept went to the
    // first, as the message says.
    int inlet = 0, outlet = 0;
    PLContraption* source = nullptr;
    ASSERT_EQ(document->GetContraption(2)->GetInputConnectionCount(), 2);
    for (int n = 0; n < 2; ++n) {
        // GetInputConnection fills inlet, source and outlet through its reference arguments.
        ASSERT_TRUE(document->GetContraption(2)->GetInputConnection(n, inlet, source, outlet));
        EXPECT_EQ(source, firstLead);
    }
    // The second generator keeps no controller, so every reference to Lead went to the first.
    EXPECT_TRUE(firstLead->GetControllerTable()->HasControllers());
    EXPECT_FALSE(secondLead->GetControllerTable()->HasControllers());
}

TEST_F(ContraptionDocumentTest, GeneratorsThroughMixersAndReverbMakeSound)
{
    // Only the creation of the contraptions happens between setting the fixed seed and clearing
    // it.
    MGSetFixedTimeSeed(99);
    PLContraption* gen = Make("TestGen");
    PLContraption* harmonics = Make("10Harmonics");
    PLContraption* mixer = Make("P2Mixer");
    PLContraption* reverb = Make("NastyReverb");
    PLContraption* fader = Make("Crossfader");
    PLContraption* out = Make("AuxOut1");
    MGClearFixedTimeSeed();
    ASSERT_NE(out, nullptr);

    Processor<PLTestSignalGenerator>(gen)->Amplitude.Set(0.5);
    Processor<PLAdditive10>(harmonics)->Gain.Set(0.5);
    auto* m = Processor<PLP2Mixer>(mixer);
    m->MasterGain.Set(1.0);
    m->Gain[0].Set(1.0);
    m->Gain[1].Set(1.0);
    // The two mixer inputs are panned to the two ends of the pan range, and both output channels
    // must still carry energy.
    m->Pan[0].Set(0.0);
    m->Pan[1].Set(1.0);
    Processor<PLCrossfader>(fader)->Fade.Set(0.5);
    document->Connect(gen, 0, mixer, 0);
    document->Connect(harmonics, 0, mixer, 1);
    document->Connect(mixer, 0, reverb, 0);
    // Crossfader inlets 0 and 1 take the reverb's two outlets, and inlets 2 and 3 take the dry
    // mixer outlets; a fade of 0.5 sits between the two pairs.
    document->Connect(reverb, 0, fader, 0);
    document->Connect(reverb, 1, fader, 1);
    document->Connect(mixer, 0, fader, 2);
    document->Connect(mixer, 1, fader, 3);
    document->Connect(fader, 0, out, 0);
    document->Connect(fader, 1, out, 1);

    auto* sink = static_cast<PLAuxOut*>(out->GetProcessor());
    double left = 0.0, right = 0.0;
    // 100 blocks give the reverb time to produce output; the sums of squares must pass 1 on each
    // channel.
    for (int b = 0; b < 100; ++b) {
        document->ProcessBlock();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            // The assertion stops the test at the first sample that is not finite.
            ASSERT_TRUE(std::isfinite(sink->Left()[i]) && std::isfinite(sink->Right()[i]));
            left += sink->Left()[i] * sink->Left()[i];
            right += sink->Right()[i] * sink->Right()[i];
        }
    }
    EXPECT_GT(left, 1.0);
    EXPECT_GT(right, 1.0);
}

namespace {

// The effect, filter and routing types with values away from their defaults
// (values a document may hold past their ranges among them).
const char* const EffectTypes[] = {"Flanger",   "Phaser",    "5Combs",  "SDelay",
                                   "4x4Matrix", "8x8Matrix", "MParaEQ", "SParaEQ"};

}  // namespace

TEST_F(ContraptionDocumentTest, EffectTypesSaveAndLoadByteIdentical)
{
    for (const char* t : EffectTypes)
        ASSERT_NE(Make(t), nullptr) << t;
    // Each setter looks up a property by name and checks its kind before SetValue, because
    // SetValue is handed a pointer to a double, int32 or bool and the kind must match.
    auto set = [&](int index, const char* name, double v) {
        MGProperty* p = document->GetContraption(index)->GetProcessor()->GetPropertyTable()->FindProperty(name);
        ASSERT_EQ(p->Kind(), MGDoubleKind) << name;
        p->SetValue(&v);
    };
    auto setInt = [&](int index, const char* name, std::int32_t v) {
        MGProperty* p = document->GetContraption(index)->GetProcessor()->GetPropertyTable()->FindProperty(name);
        ASSERT_EQ(p->Kind(), MGIntKind) << name;
        p->SetValue(&v);
    };
    auto setBool = [&](int index, const char* name, bool v) {
        MGProperty* p = document->GetContraption(index)->GetProcessor()->GetPropertyTable()->FindProperty(name);
        ASSERT_EQ(p->Kind(), MGBoolKind) << name;
        p->SetValue(&v);
    };
    // A range property takes two floats; low above high is stored as given.
    const float range[2] = {1234.5f, 77.25f};
    document->GetContraption(0)->GetProcessor()->GetPropertyTable()->FindProperty("FrequencyRange")->SetValue(range);
    set(0, "Feedback", 0.125);
    set(1, "Depth", 0.3);
    set(1, "Rate", 12.5);
    set(2, "InputGain", 0.8);
    set(2, "Frequency_3", 12.0);  // below the range
    set(2, "ReverbTime_1", 0.0);
    // SDelay's three integer properties, with 2500 as a large delay.
    setInt(3, "DelayUnits", 1);
    setInt(3, "LeftDelay", 3);
    setInt(3, "RightDelay", 2500);
    set(4, "FadeTime", 0.0);
    setBool(4, "Gate2_3", true);
    // Preset 7 is stored after the gate is set, so the round trip must keep both.
    document->GetContraption(4)->StorePreset(7);
    setBool(5, "Gate8_1", true);
    setBool(5, "Gate1_8", true);
    set(6, "BP1Gain", -12.5);
    set(6, "BP2Bandwidth", 0.0);
    set(7, "HSGain", 6.0);
    set(7, "LSCutoffFrequency", 60.0);
    // Preset 0 is stored before LSGain changes, so the current values and the preset differ.
    document->GetContraption(7)->StorePreset(0);
    set(7, "LSGain", 3.0);
    document->Connect(document->GetContraption(0), 0, document->GetContraption(3), 1);
    document->Connect(document->GetContraption(3), 1, document->GetContraption(5), 7);
    document->Connect(document->GetContraption(5), 6, document->GetContraption(7), 0);

    // The range is written as its two numbers separated by a space, within one comma-separated
    // slot.
    EXPECT_TRUE(
        Record(document->GetContraption(0)).starts_with("Flanger\tFlanger_1\t{ 1234.5 77.25, 1, 0.125, 0.7 }\t"));
    // The three integers set above lead the SDelay record, followed by other values.
    EXPECT_TRUE(Record(document->GetContraption(3)).starts_with("SDelay\tSDelay_1\t{ 1, 3, 2500, 0.3, 1 }\t"));
    // Bools are written as 0 or 1 among the numbers.
    EXPECT_TRUE(Record(document->GetContraption(4)).starts_with("4x4Matrix\t4x4Matrix_1\t{ 0, 0, 0, 0, 0, 0, 0, 1, "));

    const std::string saved = document->WriteText();
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(saved, cleared));
    EXPECT_TRUE(dialogs.UnknownTypes().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(document->GetContraptionCount(), static_cast<int>(std::size(EffectTypes)));
    EXPECT_EQ(document->WriteText(), saved);
    EXPECT_TRUE(document->GetContraption(4)->IsPresetStored(7));
    EXPECT_TRUE(document->GetContraption(7)->IsPresetStored(0));
}

TEST_F(ContraptionDocumentTest, NoNaNFromADocumentReachesTheOutput)
{
    // Every number of every effect type is written as "nan", "inf" or "-inf"
    // into the document; the reader takes them as they stand, and the
    // processors keep every sample finite.
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        for (const char* t : EffectTypes) {
            // Every double and range property of each effect gets the value; properties of other
            // kinds stay as they were.
            MGPropertyTable* table = Make(t)->GetProcessor()->GetPropertyTable();
            for (int i = 0; i < table->GetPropertyCount(); ++i) {
                MGProperty* p = table->GetProperty(i);
                if (p->Kind() == MGDoubleKind) {
                    p->SetValue(&value);
                } else if (p->Kind() == MGRangeKind) {
                    // Both ends of a range get the same value.
                    const float both[2] = {static_cast<float>(value), static_cast<float>(value)};
                    p->SetValue(both);
                }
            }
        }
        const std::string text = document->WriteText();
        // value != value is true only for NaN. The expected text is the Flanger's record, a range
        // followed by three further numbers.
        EXPECT_NE(text.find(value != value  ? "{ nan nan, nan, nan, nan }"
                                : value > 0 ? "{ inf inf, inf, inf, inf }"
                                            : "{ -inf -inf, -inf, -inf, -inf }"),
                  std::string::npos);
        bool cleared = false;
        ASSERT_TRUE(document->ReadText(text, cleared)) << value;
        EXPECT_TRUE(dialogs.Messages().empty());
        ASSERT_EQ(document->GetContraptionCount(), static_cast<int>(std::size(EffectTypes)));
        // The same text written again shows that the reader kept nan and inf as read.
        ASSERT_EQ(document->WriteText(), text);

        // The generator and output are made after the read, so indices 0 to 7 are still the
        // effects.
        PLContraption* gen = Make("TestGen");
        PLContraption* out = Make("AuxOut1");
        static_cast<PLTestSignalGenerator*>(gen->GetProcessor())->Amplitude.Set(0.5);
        const int effects = static_cast<int>(std::size(EffectTypes));
        for (int i = 0; i < effects; ++i) {
            PLContraption* e = document->GetContraption(i);
            // The generator feeds every inlet of each effect, and outlets alternate between the
            // two output channels through k % 2.
            for (int k = 0; k < e->GetInletCount(); ++k)
                document->Connect(gen, 0, e, k);
            for (int k = 0; k < e->GetOutletCount(); ++k)
                document->Connect(e, k, out, k % 2);
        }
        // Every outlet of every effect is checked on each of 200 blocks.
        for (int b = 0; b < 200; ++b) {
            document->ProcessBlock();
            for (int i = 0; i < effects; ++i) {
                MGSignalProcessor* p = document->GetContraption(i)->GetProcessor();
                for (int k = 0; k < p->OutletCount(); ++k)
                    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                        ASSERT_TRUE(std::isfinite(p->OutletSignal(k)[n]))
                            << value << " " << document->GetContraption(i)->GetName() << " outlet " << k;
            }
        }
        // Clearing empties the document, so the next value's effects start again at index 0, as
        // GetContraption(i) expects.
        document->Clear();
    }
}

namespace {

// The effects and tone generators chained: a test generator through the
// ring modulator, the waveshaper, the bit reducer, the Risset filters (the
// Risset tones joining there) and the spatialiser to an auxiliary output,
// the spatialiser's send to a second one.
struct EffectsChain {
    // Creation order fixes the indices: gen 0, tones 1, ring 2, shaper 3, grunge 4, filters 5,
    // spat 6, out 7, send 8.
    PLContraption *gen, *tones, *ring, *shaper, *grunge, *filters, *spat, *out, *send;

    explicit EffectsChain(PLDocument& d)
    {
        gen = d.CreateContraption("TestGen", "");
        tones = d.CreateContraption("RissetTones", "");
        ring = d.CreateContraption("RingAM", "");
        shaper = d.CreateContraption("Shaper", "");
        grunge = d.CreateContraption("DigiGrunge", "");
        filters = d.CreateContraption("RissetFilters", "");
        spat = d.CreateContraption("SSpat", "");
        out = d.CreateContraption("AuxOut1", "");
        send = d.CreateContraption("AuxOut2", "");
        d.Connect(gen, 0, ring, 0);
        d.Connect(ring, 0, shaper, 0);
        d.Connect(shaper, 0, grunge, 0);
        d.Connect(grunge, 0, filters, 0);
        // Two wires share filters inlet 0, joining the grunge output and the Risset tones.
        d.Connect(tones, 0, filters, 0);
        d.Connect(filters, 0, spat, 0);
        d.Connect(spat, 0, out, 0);
        d.Connect(spat, 1, out, 1);
        // Spat outlet 2 feeds both inlets of the second output.
        d.Connect(spat, 2, send, 0);
        d.Connect(spat, 2, send, 1);
    }
};

}  // namespace

TEST_F(ContraptionDocumentTest, EffectsAndRissetTypesSaveAndLoadByteIdentical)
{
    EffectsChain chain(*document);
    // send is the last contraption made.
    ASSERT_NE(chain.send, nullptr);
    Processor<PLTestSignalGenerator>(chain.gen)->Amplitude.Set(0.5);
    auto* tones = Processor<PLRissetTones>(chain.tones);
    // Range.Set takes the low end, then the high end.
    tones->Range.Set(55.5f, 7040.25f);
    tones->MaxOscillators.Set(23);
    tones->Rate.Set(-0.75);
    chain.tones->StorePreset(2);
    auto* ring = Processor<PLRingAM>(chain.ring);
    ring->AM.Set(true);
    ring->Frequency.Set(123.25);
    auto* shaper = Processor<PLShaper>(chain.shaper);
    shaper->InputGain.Set(0.7);
    shaper->OutputGain.Set(0.6);
    shaper->Weight[13].Set(0.375);
    // Preset 0 is stored before Weight[27] changes, so the preset and the current weights differ.
    chain.shaper->StorePreset(0);
    shaper->Weight[27].Set(1.0);
    auto* grunge = Processor<PLDigiGrunge>(chain.grunge);
    grunge->BitDepth.Set(6.5);
    grunge->Decimation.Set(3.25);
    auto* filters = Processor<PLRissetFilters>(chain.filters);
    filters->Spacing.Set(1.25);
    filters->FilterQ.Set(0.8);
    auto* spat = Processor<PLSSpat>(chain.spat);
    spat->PathSegments.Set("1,0, 0,1, -1,0, 0,-1, 0.5,0.25");
    spat->PathRotation.Set(1.5);
    spat->Velocity.Set(-1.25);
    chain.spat->StorePreset(19);

    // The string property is written in double quotes with its spaces, followed by the numbers;
    // 1.5 and -1.25 are the rotation and velocity set above.
    EXPECT_TRUE(
        Record(chain.spat)
            .starts_with("SSpat\tSSpat_1\t{ \"1,0, 0,1, -1,0, 0,-1, 0.5,0.25\", 0, 0, 1.5, 1, -1.25, 1, 1, 1, 1, 1 }"));
    // After the rate and one value that was not set, the range appears as two space-separated
    // numbers and then the 23 oscillators.
    EXPECT_TRUE(Record(chain.tones).starts_with("RissetTones\tRissetTones_1\t{ -0.75, 1.5, 55.5 7040.25, 23 }"));
    // The AM flag set true is written as 1 after the frequency.
    EXPECT_TRUE(Record(chain.ring).starts_with("RingAM\tRingAM_1\t{ 123.25, 1 }"));

    const std::string saved = document->WriteText();
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(saved, cleared));
    EXPECT_TRUE(dialogs.UnknownTypes().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(document->GetContraptionCount(), 9);
    EXPECT_EQ(document->WriteText(), saved);
    auto* read = Processor<PLSSpat>(document->GetContraption(6));
    // The path string comes back exactly, spaces included.
    EXPECT_STREQ(read->PathSegments.Get(), "1,0, 0,1, -1,0, 0,-1, 0.5,0.25");
    // The high end of the range comes back as the exact float that was written.
    EXPECT_EQ(Processor<PLRissetTones>(document->GetContraption(1))->Range.High(), 7040.25f);
    EXPECT_TRUE(document->GetContraption(6)->IsPresetStored(19));
}

// Values no editor would write: a path that is no list of numbers, a NaN
// modulator frequency, spacings of 1, NaN and infinite numbers elsewhere.
// The document opens without a message, every block of every contraption
// is finite, and the values are kept as stored.
TEST_F(ContraptionDocumentTest, GarbledValuesOpenAndRenderCleanly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    {
        EffectsChain chain(*document);
        Processor<PLTestSignalGenerator>(chain.gen)->Amplitude.Set(0.8);
        Processor<PLRingAM>(chain.ring)->Frequency.Set(nan);
        Processor<PLRissetTones>(chain.tones)->Spacing.Set(1.0);
        // The range gets a low end of 0 and a NaN high end.
        Processor<PLRissetTones>(chain.tones)->Range.Set(0.0f, std::numeric_limits<float>::quiet_NaN());
        Processor<PLRissetFilters>(chain.filters)->Spacing.Set(1.0);
        Processor<PLRissetFilters>(chain.filters)->FilterQ.Set(-inf);
        Processor<PLShaper>(chain.shaper)->Weight[4].Set(nan);
        Processor<PLShaper>(chain.shaper)->InputGain.Set(inf);
        Processor<PLDigiGrunge>(chain.grunge)->Decimation.Set(nan);
        Processor<PLSSpat>(chain.spat)->PathSegments.Set("0,0.5, -0.5,zz, 0.5,-0.2");
        Processor<PLSSpat>(chain.spat)->PathOriginY.Set(nan);
        Processor<PLSSpat>(chain.spat)->Velocity.Set(inf);
    }
    const std::string text = document->WriteText();
    // The NaN frequency is written as nan, and AM, left unset, as 0.
    EXPECT_NE(text.find("RingAM\tRingAM_1\t{ nan, 0 }"), std::string::npos) << text;
    EXPECT_NE(text.find("\"0,0.5, -0.5,zz, 0.5,-0.2\""), std::string::npos) << text;

    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(document->GetContraptionCount(), 9);
    // Index 7 is AuxOut1, following the chain's creation order.
    auto* out = static_cast<PLAuxOut*>(document->GetContraption(7)->GetProcessor());
    double energy = 0.0;
    for (int b = 0; b < 400; ++b) {
        document->ProcessBlock();
        // Only contraptions 0 to 6 are checked; the two outputs at 7 and 8 are skipped.
        for (int c = 0; c < 7; ++c) {
            MGSignalProcessor* p = document->GetContraption(c)->GetProcessor();
            for (int o = 0; o < p->OutletCount(); ++o)
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    ASSERT_TRUE(std::isfinite(p->OutletSignal(o)[i]))
                        << document->GetContraption(c)->GetName() << " outlet " << o << " block " << b;
        }
        // Energy is summed from the first output's left channel over all 400 blocks.
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            energy += out->Left()[i] * out->Left()[i];
    }
    // Rendering does not change the stored values; the text is the same as before.
    EXPECT_EQ(document->WriteText(), text);
    EXPECT_TRUE(std::isnan(Processor<PLRingAM>(document->GetContraption(2))->Frequency.Get()));
    // The path holds three comma-separated pairs, one of them with a non-number, and the
    // spatialiser counts 3 points.
    EXPECT_EQ(Processor<PLSSpat>(document->GetContraption(6))->pointCount, 3);
    // Energy above 0 shows that sound still reaches the output despite the garbled values.
    EXPECT_GT(energy, 0.0);
}
