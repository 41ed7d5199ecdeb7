// The clock-synced instruments and the loop player in documents: their
// records read and written back, hand-edited values, and values no editor
// writes, all played on the document's clock.

#include "contraption_test_support.h"
#include "registration_support.h"

#include "contraptions/generators/arpeggiator.h"
#include "contraptions/generators/bassline.h"
#include "contraptions/generators/drums.h"
#include "contraptions/generators/loop_player.h"
#include "engine/io/aux_contraptions.h"
#include "engine/io/export_render.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using ClockSyncedDocumentTest = DocumentTest;

template <class P>
P* Processor(PLContraption* c)
{
    return static_cast<P*>(c->GetProcessor());
}

std::string Fixture(const char* name) { return std::string(ULMATRA_TEST_DATA) + "/fixtures/" + name; }

const char* const Types[] = {"Drums", "Bassline", "Arpeggiator", "LoopPlayer"};

// An auxiliary output fed by every outlet of the first count contraptions,
// so that the document processes them.
void Hear(PLDocument& d, int count)
{
    PLContraption* out = d.CreateContraption("AuxOut1", "");
    for (int c = 0; c < count; ++c)
        for (int o = 0; o < d.GetContraption(c)->GetOutletCount(); ++o)
            d.Connect(d.GetContraption(c), o, out, o % 2);
}

// Runs blocks of the document, every outlet of its first count contraptions
// finite in each; answers the energy of each of them.
::testing::AssertionResult PlaysFinite(PLDocument& d, int count, int blocks, std::vector<double>* energy = nullptr)
{
    if (energy)
        energy->assign(static_cast<std::size_t>(count), 0.0);
    for (int b = 0; b < blocks; ++b) {
        d.ProcessBlock();
        for (int c = 0; c < count; ++c) {
            MGSignalProcessor* p = d.GetContraption(c)->GetProcessor();
            for (int o = 0; o < p->OutletCount(); ++o)
                for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                    const float v = p->OutletSignal(o)[i];
                    if (!std::isfinite(v))
                        return ::testing::AssertionFailure()
                            << d.GetContraption(c)->GetName() << " outlet " << o << " block " << b << ": " << v;
                    if (energy)
                        (*energy)[static_cast<std::size_t>(c)] += v * v;
                }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ClockSyncedDocumentTest, RecordsReadAndWriteBackByteIdentical)
{
    for (const char* t : Types)
        ASSERT_NE(Make(t), nullptr) << t;
    auto* drums = Processor<PLDrums>(document->GetContraption(0));
    drums->Volume.Set(0.8);
    drums->Gate0And1.Set(true);
    drums->File[0].Set("drums\\kick.wav");
    drums->File[3].Set(Fixture("dc8_44100.wav").c_str());
    drums->Gates[0].Set(0x11111111);
    drums->Gates[4].Set(-2);
    drums->Volumes[2].Set(0.25);
    drums->Mutes[1].Set(true);
    document->GetContraption(0)->StorePreset(4);
    drums->File[1].Set("a \"quoted\" name.wav");

    auto* bass = Processor<PLBassline>(document->GetContraption(1));
    bass->Volume.Set(0.7);
    bass->Waveform.Set(1);
    bass->LFORate.Set(0.05);  // below the range, as the default is
    bass->Accents.Set(0x0F0F);
    bass->Ties.Set(-1);
    bass->Notes_0.Set(2, -5);
    bass->Notes_1.Set(7, 127);
    bass->Notes_0.SetChanged();
    document->GetContraption(1)->StorePreset(0);
    bass->Notes_1.Set(0, 0);

    auto* arp = Processor<PLArpeggiator>(document->GetContraption(2));
    arp->Direction.Set(2);
    arp->Osc2Transpose.Set(7.5);
    arp->Notes.Set(0x7FFFFFFF);
    arp->Triggers.Set(0x0F0F0F0F);
    arp->CycleLength.Set(12);
    arp->RandomSkip.Set(0.125);

    auto* loop = Processor<PLLoopPlayer>(document->GetContraption(3));
    loop->File.Set(Fixture("ramp16_stereo_44100.wav").c_str());
    loop->BarCount.Set(4);
    loop->Stretch.Set(false);
    loop->Phase.Set(-3);
    document->GetContraption(3)->StorePreset(19);
    document->Connect(document->GetContraption(0), 0, document->GetContraption(1), 0);

    std::ostringstream record;
    WriteContraptionRecord(record, *document->GetContraption(1));
    EXPECT_TRUE(record.str().starts_with("Bassline\tBassline_1\t{ 0.7, 0, 1, 0.5, 0, 0.5, 0.5, 0, 0, 0.05, 0, 65535, "
                                         "3855, -1, 36 36 -5 36 36 36 36 36 , 0 36 36 36 36 36 36 127  }"))
        << record.str();
    record.str("");
    WriteContraptionRecord(record, *document->GetContraption(3));
    EXPECT_TRUE(record.str().starts_with("LoopPlayer\tLoopPlayer_1\t{ \"" + Fixture("ramp16_stereo_44100.wav") +
                                         "\", 4, 0, -3, 0 }"))
        << record.str();

    const std::string saved = document->WriteText();
    EXPECT_NE(saved.find(R"("a \"quoted\" name.wav")"), std::string::npos);
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(saved, cleared));
    EXPECT_TRUE(dialogs.UnknownTypes().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(document->GetContraptionCount(), 4);
    EXPECT_EQ(document->WriteText(), saved);
    EXPECT_TRUE(document->GetContraption(0)->IsPresetStored(4));
    EXPECT_TRUE(document->GetContraption(1)->IsPresetStored(0));
    EXPECT_TRUE(document->GetContraption(3)->IsPresetStored(19));
    EXPECT_EQ(Processor<PLBassline>(document->GetContraption(1))->Notes_0.Get(2), -5);
    EXPECT_STREQ(Processor<PLDrums>(document->GetContraption(0))->File[1].Get(), "a \"quoted\" name.wav");

    // Played for a while, the records are still the same.
    Hear(*document, 4);
    const std::string heard = document->WriteText();
    document->StartClock();
    std::vector<double> energy;
    EXPECT_TRUE(PlaysFinite(*document, 4, 200, &energy));
    EXPECT_GT(energy[3], 0.0);
    EXPECT_EQ(document->WriteText(), heard);
}

// A document edited by hand: bassline notes -5 and 200, a loop of 0 bars, a
// drum file that is not there. It opens without a message and plays
// without a crash, a hang or a sample that is not finite; the values stay
// as stored (200 is the byte -56).
TEST_F(ClockSyncedDocumentTest, AHandEditedDocumentPlays)
{
    const std::string tail =
        "\t{ {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, "
        "{  }, {  }, {  } }{ }{ 20 20 F Z Z -1 -1 Z Z Z Z  }\t\n";
    const std::string text = ".plh 0.6\ntempo:\n\t120\ncontraptions:\n"
                             "\tBassline\tBassline_1\t{ 1, 0, 0, 0.5, 0.2, 0.5, 0.5, 0.3, 0.5, 0.3, 0.2, 65535, 4369, "
                             "257, -5 200 36 48 36 0 60 -128 , 36 36 36 36 36 36 36 36  }" +
        tail + "\tDrums\tDrums_1\t{ 1, 0, 1, \"no/such/kick.wav\", \"\", \"" + Fixture("dc8_44100.wav") +
        "\", \"\", \"\", 1, 1, 1, 0, 0, 16843009, 1077952576, 286331153, 0, 0, 0, 0, 0, 0, 0 }" + tail +
        "\tLoopPlayer\tLoopPlayer_1\t{ \"" + Fixture("ramp16_stereo_44100.wav") + "\", 0, 1, 3, 0 }" + tail +
        "\tArpeggiator\tArpeggiator_1\t{ 0.5, 0, 1, 2, 7, 0.05, 0.5, 0.3, 0.2, 2, -3, 12, 2, 0, 0, 0, 145, -1, 0 }" +
        tail + "\tAuxOut1\tAuxOut1\t{ }" + tail +
        "connections:\n"
        "\tBassline_1\t0\tAuxOut1\t0\n"
        "\tDrums_1\t0\tAuxOut1\t0\n"
        "\tLoopPlayer_1\t0\tAuxOut1\t0\n"
        "\tLoopPlayer_1\t1\tAuxOut1\t1\n"
        "\tArpeggiator_1\t0\tAuxOut1\t1\n"
        "controllers:\nend\n";
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    EXPECT_TRUE(dialogs.Messages().empty()) << dialogs.Messages().front();
    ASSERT_EQ(document->GetContraptionCount(), 5);
    auto* bass = Processor<PLBassline>(document->GetContraption(0));
    EXPECT_EQ(bass->Notes_0.Get(0), -5);
    EXPECT_EQ(bass->Notes_0.Get(1), -56);
    auto* drums = Processor<PLDrums>(document->GetContraption(1));
    auto* loop = Processor<PLLoopPlayer>(document->GetContraption(2));
    EXPECT_EQ(loop->BarCount.Get(), 0);

    document->StartClock();
    std::vector<double> energy;
    ASSERT_TRUE(PlaysFinite(*document, 4, 800, &energy));
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(energy[static_cast<std::size_t>(c)], 0.0) << document->GetContraption(c)->GetName();
    EXPECT_EQ(loop->Bars(), 1);
    EXPECT_EQ(drums->voices[0].load, PLSampleLoad::Failed);
    EXPECT_TRUE(drums->FileMarked(0));
    EXPECT_EQ(PLDrumsFileCaption(drums->File[0].Get(), drums->FileMarked(0)), "no/such/kick !");
    EXPECT_EQ(drums->voices[2].load, PLSampleLoad::Loaded);
    EXPECT_FALSE(drums->FileMarked(2));
    EXPECT_EQ(loop->load, PLSampleLoad::Loaded);
    EXPECT_NE(document->WriteText().find("-5 -56 36 48 36 0 60 -128 "), std::string::npos);
}

// Every number of the four types as NaN, an infinity or an extreme, at
// tempos from a crawl to far more ticks than samples: every sample stays
// finite and every block ends.
TEST_F(ClockSyncedDocumentTest, ValuesNoEditorWritesPlayFinite)
{
    const double doubles[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              1e300,
                              -1e300,
                              1e19,
                              -1e19};
    const std::int32_t ints[] = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -1,
                                 0};
    const double tempos[] = {918.75, 0.25, 1e9};  // samples per tick
    for (std::size_t k = 0; k < std::size(doubles); ++k) {
        SCOPED_TRACE(doubles[k]);
        for (const char* t : Types) {
            PLContraption* c = Make(t);
            MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
            int n = 0;
            for (int i = 0; i < table->GetPropertyCount(); ++i) {
                MGProperty* p = table->GetProperty(i);
                if (p->Kind() == MGDoubleKind) {
                    p->SetValue(&doubles[k]);
                } else if (p->Kind() == MGIntKind) {
                    p->SetValue(&ints[(k + static_cast<std::size_t>(n++)) % std::size(ints)]);
                } else if (p->Kind() == MGBoolKind) {
                    const bool off = false;  // Mute off, Stretch off
                    p->SetValue(&off);
                }
            }
        }
        Hear(*document, 4);
        Processor<PLDrums>(document->GetContraption(0))->File[0].Set(Fixture("dc8_44100.wav").c_str());
        Processor<PLLoopPlayer>(document->GetContraption(3))->File.Set(Fixture("ramp16_22050.wav").c_str());
        document->StartClock();
        for (double spt : tempos) {
            document->GetSignalContext()->SamplesPerTick = spt;
            ASSERT_TRUE(PlaysFinite(*document, 4, 100)) << spt;
        }
        document->StopClock();
        ASSERT_TRUE(PlaysFinite(*document, 4, 10));
        document->Clear();
    }
}

namespace {

// A document of a bassline playing into the sound output, its knobs
// (Volume to LFODepth) given as text, as a hand-edited document holds them.
std::string BasslineDocument(const std::vector<std::string>& knobs)
{
    std::string values;
    for (const std::string& k : knobs)
        values += k + ", ";
    const std::string tail =
        "\t{ {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, "
        "{  }, {  }, {  } }{ }{ 20 20 F Z Z -1 -1 Z Z Z Z  }\t\n";
    return ".plh 0.6\ntempo:\n\t120\ncontraptions:\n\tBassline\tBassline_1\t{ " + values +
        "61375, 4369, 2052, 33 45 33 36 0 40 43 33 , 31 43 31 38 36 0 45 28  }" + tail +
        "\tSoundOut\tSoundOut\t{ \"\", 0, 0, 0, 300 }" + tail +
        "connections:\n\tBassline_1\t0\tSoundOut\t0\n\tBassline_1\t0\tSoundOut\t1\ncontrollers:\nend\n";
}

}  // namespace

// A bassline knob beyond its range in a document (the knobs that shape the
// sound; Volume is a level and plays as stored) sounds as the range's
// nearest end: the export of the document is byte for byte the export of
// the same document holding that end, which is not silent. The document
// keeps the value as it stands. LFORate reaches down to 0, its default.
TEST_F(ClockSyncedDocumentTest, BasslineKnobsBeyondTheirRangesSoundAsTheirEnds)
{
    const std::vector<std::string> knobs = {"0.8", "0", "1", "0.35", "0.6", "0.7", "0.4", "0.8", "0.5", "0.3", "0.4"};
    const struct {
        const char* name;
        int index;  // in the value list
        const char* stored;
        const char* end;
    } cases[] = {
        {"CutoffFreq", 3, "1e30", "1"}, {"CutoffFreq", 3, "-1e30", "0"}, {"CutoffFreq", 3, "1000", "1"},
        {"CutoffFreq", 3, "-5", "0"},   {"Resonance", 4, "7", "1"},      {"EnvMod", 5, "40", "1"},
        {"EnvMod", 5, "-2", "0"},       {"Decay", 6, "4", "1"},          {"Decay", 6, "-1e30", "0"},
        {"Accent", 7, "1e30", "1"},     {"Overdrive", 8, "1e30", "1"},   {"Overdrive", 8, "-3", "0"},
        {"LFORate", 9, "25", "1"},      {"LFORate", 9, "-1", "0"},       {"LFODepth", 10, "1e30", "1"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ulmatra_bassline_ends_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Opens the document and exports two bars of it, as the program does;
    // answers the WAVE file's bytes.
    auto exported = [&](const std::vector<std::string>& values, double& stored, int index) {
        FixedSeed seed(7);
        const std::string patch = (folder / "bass.plh").string(), wave = (folder / "bass.wav").string();
        std::ofstream(patch) << BasslineDocument(values);
        bool cleared = false;
        EXPECT_TRUE(document->Read(patch.c_str(), cleared));
        EXPECT_TRUE(dialogs.Messages().empty());
        MGPropertyTable* table = document->GetContraption(0)->GetProcessor()->GetPropertyTable();
        stored = static_cast<MGDoubleProperty*>(table->GetProperty(index))->Get();
        const PLExportLength length = PLExportFrames(PLExportMode::Pattern, {0.0, 2.0}, document->GetSamplesPerTick());
        const PLExportResult result =
            PLExportAsWave(*document, {wave, PLExportMode::Pattern, 0, length.recordFrames}, {});
        EXPECT_EQ(result.status, PLExportStatus::Finished) << result.message;
        std::ifstream in(wave, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        document->Clear();
        return bytes.str();
    };
    std::map<std::pair<int, std::string>, std::string> ends;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.stored);
        std::vector<std::string> values = knobs;
        values[static_cast<std::size_t>(c.index)] = c.stored;
        double stored = 0.0;
        const std::string beyond = exported(values, stored, c.index);
        EXPECT_EQ(stored, std::strtod(c.stored, nullptr));
        std::string& end = ends[{c.index, c.end}];
        if (end.empty()) {
            values[static_cast<std::size_t>(c.index)] = c.end;
            end = exported(values, stored, c.index);
            ASSERT_GT(end.size(), 44u + 4 * 100000u);
            const auto* samples = reinterpret_cast<const std::int16_t*>(end.data() + 44);
            int loud = 0;
            for (std::size_t i = 0; i < (end.size() - 44) / 2; ++i)
                loud += std::abs(samples[i]) > 1000;
            EXPECT_GT(loud, 10000);
        }
        EXPECT_TRUE(beyond == end) << "the export differs from the one at " << c.end;
    }
    std::filesystem::remove_all(folder);
}
