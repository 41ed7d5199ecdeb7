#include "registration_support.h"

#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/generators/additive10.h"
#include "contraptions/generators/test_signal_generator.h"
#include "contraptions/mixing/crossfader.h"
#include "contraptions/mixing/gains.h"
#include "contraptions/mixing/mixers.h"
#include "engine/io/aux_contraptions.h"
#include "signal/noise_generator.h"

#include <cmath>
#include <sstream>

namespace {

using ContraptionDocumentTest = DocumentTest;

template <class P>
P* Processor(PLContraption* c)
{
    return static_cast<P*>(c->GetProcessor());
}

std::string Record(PLContraption* c)
{
    std::ostringstream os;
    WriteContraptionRecord(os, *c);
    return os.str();
}

} // namespace

TEST_F(ContraptionDocumentTest, EveryTypeSavesAndLoadsByteIdentical)
{
    const char* types[] = {"TestGen", "10Harmonics", "NastyReverb", "M2Buss", "M3Buss", "M4Buss", "M6Buss",
                           "M8Buss", "M12Buss", "S2Buss", "S3Buss", "S4Buss", "S6Buss", "S8Buss", "S12Buss",
                           "Crossfader", "M2Mixer", "M3Mixer", "M4Mixer", "M6Mixer", "M8Mixer", "M12Mixer",
                           "S2Mixer", "S3Mixer", "S4Mixer", "S6Mixer", "S8Mixer", "S12Mixer", "P2Mixer",
                           "P3Mixer", "P4Mixer", "P6Mixer", "P8Mixer", "P12Mixer", "Invert", "MGain", "SGain",
                           "QGain", "OGain"};
    for (const char* t : types)
        ASSERT_NE(Make(t), nullptr) << t;

    // Values away from the defaults, a stored preset and some wires.
    auto* gen = Processor<PLTestSignalGenerator>(document->GetContraption(0));
    gen->Amplitude.Set(0.75);
    gen->Frequency.Set(1234.5);
    gen->Waveform.Set(0);
    document->GetContraption(0)->StorePreset(3);
    auto* additive = Processor<PLAdditive10>(document->GetContraption(1));
    additive->Amp[7].Set(0.125);
    additive->Frequency.Set(55.5);
    Processor<PLCmixReverb>(document->GetContraption(2))->ReverbTime.Set(2.5);
    Processor<PLCrossfader>(document->GetContraption(15))->Fade.Set(0.3);
    PLContraption* p2 = document->GetContraption(28);
    ASSERT_EQ(p2->GetName(), "P2Mixer_1");
    Processor<PLP2Mixer>(p2)->Pan[0].Set(0.25);
    Processor<PLP2Mixer>(p2)->Gain[1].Set(2.0);  // past the range, as a document may hold
    p2->StorePreset(0);
    Processor<PLP2Mixer>(p2)->MasterGain.Set(0.5);
    Processor<PLOGain>(document->GetContraption(38))->Gain.Set(3.5);
    document->Connect(document->GetContraption(0), 0, p2, 0);
    document->Connect(p2, 0, document->GetContraption(2), 0);
    document->Connect(document->GetContraption(2), 1, document->GetContraption(15), 3);

    EXPECT_TRUE(Record(p2).starts_with("P2Mixer\tP2Mixer_1\t{ 0.5, 0, 0.25, 2, 0.5 }\t{ { 0, 0, 0.25, 2, 0.5 }, {  }"));
    EXPECT_TRUE(Record(document->GetContraption(0)).starts_with("TestGen\tTestGen_1\t{ 0.75, 1234.5, 0 }\t"));

    const std::string saved = document->WriteText();
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(saved, cleared));
    EXPECT_TRUE(dialogs.UnknownTypes().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(document->GetContraptionCount(), static_cast<int>(std::size(types)));
    EXPECT_EQ(document->WriteText(), saved);
    EXPECT_EQ(Processor<PLP2Mixer>(document->GetContraption(28))->Gain[1].Get(), 2.0);
    EXPECT_TRUE(document->GetContraption(28)->IsPresetStored(0));
}

TEST_F(ContraptionDocumentTest, GeneratorsThroughMixersAndReverbMakeSound)
{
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
    m->Pan[0].Set(0.0);
    m->Pan[1].Set(1.0);
    Processor<PLCrossfader>(fader)->Fade.Set(0.5);
    document->Connect(gen, 0, mixer, 0);
    document->Connect(harmonics, 0, mixer, 1);
    document->Connect(mixer, 0, reverb, 0);
    document->Connect(reverb, 0, fader, 0);
    document->Connect(reverb, 1, fader, 1);
    document->Connect(mixer, 0, fader, 2);
    document->Connect(mixer, 1, fader, 3);
    document->Connect(fader, 0, out, 0);
    document->Connect(fader, 1, out, 1);

    auto* sink = static_cast<PLAuxOut*>(out->GetProcessor());
    double left = 0.0, right = 0.0;
    for (int b = 0; b < 100; ++b) {
        document->ProcessBlock();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            ASSERT_TRUE(std::isfinite(sink->Left()[i]) && std::isfinite(sink->Right()[i]));
            left += sink->Left()[i] * sink->Left()[i];
            right += sink->Right()[i] * sink->Right()[i];
        }
    }
    EXPECT_GT(left, 1.0);
    EXPECT_GT(right, 1.0);
}
