// The built-in types registered once per test program, the catalogue of
// every built-in type in palette order, and a document for the tests.
#pragma once

#include "contraptions/builtin_contraptions.h"
#include "contraptions/catalogue.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// One row of the catalogue.
struct CatalogueEntry {
    const char* typeName;
    const char* category;
    // Help context number: shared by a family, such as 1016 for every M mixer, and 0 for the Beta
    // types.
    int helpContext;
};

// Every built-in type, in palette order (plug-ins follow).
inline const std::vector<CatalogueEntry>& Catalogue()
{
    // Built on the first call only; later calls return the same vector by reference.
    static const std::vector<CatalogueEntry> rows = [] {
        std::vector<CatalogueEntry> r = {{"TestGen", "Signal Generators", 1002},
                                         {"SoundIn", "Input / Output", 1000},
                                         {"SoundOut", "Input / Output", 1001}};
        // AuxOut1 to AuxOut7, then AuxIn1 to AuxIn7, all with help context 1024.
        static const char* const auxOut[] = {"AuxOut1", "AuxOut2", "AuxOut3", "AuxOut4",
                                             "AuxOut5", "AuxOut6", "AuxOut7"};
        static const char* const auxIn[] = {"AuxIn1", "AuxIn2", "AuxIn3", "AuxIn4", "AuxIn5", "AuxIn6", "AuxIn7"};
        for (const char* n : auxOut)
            r.push_back({n, "Input / Output", 1024});
        for (const char* n : auxIn)
            r.push_back({n, "Input / Output", 1024});
        r.insert(r.end(),
                 {{"Drums", "Signal Generators", 1004},
                  {"Bassline", "Signal Generators", 1006},
                  {"10Harmonics", "Signal Generators", 1005},
                  {"NastyReverb", "Effects", 1009}});
        // Busses and mixers come in sizes 2, 3, 4, 6, 8 and 12, mono before stereo, one help
        // context per family.
        for (const char* n : {"M2Buss", "M3Buss", "M4Buss", "M6Buss", "M8Buss", "M12Buss"})
            r.push_back({n, "Busses", 1018});
        for (const char* n : {"S2Buss", "S3Buss", "S4Buss", "S6Buss", "S8Buss", "S12Buss"})
            r.push_back({n, "Busses", 1019});
        r.push_back({"Crossfader", "Mixers", 1017});
        for (const char* n : {"M2Mixer", "M3Mixer", "M4Mixer", "M6Mixer", "M8Mixer", "M12Mixer"})
            r.push_back({n, "Mixers", 1016});
        for (const char* n : {"S2Mixer", "S3Mixer", "S4Mixer", "S6Mixer", "S8Mixer", "S12Mixer"})
            r.push_back({n, "Mixers", 1014});
        for (const char* n : {"P2Mixer", "P3Mixer", "P4Mixer", "P6Mixer", "P8Mixer", "P12Mixer"})
            r.push_back({n, "Mixers", 1015});
        r.insert(r.end(),
                 {{"Flanger", "Effects", 1010},
                  {"Phaser", "Effects", 1022},
                  {"5Combs", "Filters", 1012},
                  {"DLGranulator", "Effects", 1011},
                  {"BubbleBlower", "Signal Generators", 1021},
                  {"RingAM", "Effects", 1007},
                  {"SDelay", "Effects", 1008},
                  {"SSpat", "Effects", 1020},
                  {"LoopPlayer", "Signal Generators", 1003},
                  {"4x4Matrix", "Mixers", 1023},
                  {"8x8Matrix", "Mixers", 1023},
                  {"Shaper", "Effects", 1027},
                  {"DigiGrunge", "Effects", 1026},
                  {"Invert", "Mixers", 1028},
                  {"MGain", "Mixers", 1029},
                  {"SGain", "Mixers", 1029},
                  {"QGain", "Mixers", 1029},
                  {"OGain", "Mixers", 1029},
                  {"RissetFilters", "Beta", 0},
                  {"MParaEQ", "Filters", 1013},
                  {"SParaEQ", "Filters", 1013},
                  {"Arpeggiator", "Beta", 0},
                  {"RissetTones", "Beta", 0},
                  {"Nebuliser", "Beta", 0}});
        return r;
    }();
    return rows;
}

// Registers the built-in types once per test program. True when the
// engine's ordered registration function registered this folder's types
// itself; otherwise they are registered here after it, in their order.
inline bool RegisterTypes()
{
    // The lambda runs once per program; later calls only return its stored result.
    static const bool byEngine = [] {
        PLRegisterBuiltinContraptionTypes();
        // Read right after the engine's function and before the calls below, so it shows whether
        // the engine itself registered TestGen.
        const bool registered = PLContraptionFactory::Instance().FindMaker("TestGen") != nullptr;
        // These calls run on both paths, in palette order, whatever the check above found.
        PLRegisterTestGenType();
        PLRegisterDrumsType();
        PLRegisterBasslineType();
        PLRegisterAdditive10Type();
        PLRegisterNastyReverbType();
        PLRegisterBussTypes();
        PLRegisterCrossfaderType();
        PLRegisterMixerTypes();
        PLRegisterFlangerPhaserTypes();
        PLRegisterTunedCombsType();
        PLRegisterDLGranulatorType();
        PLRegisterBubbleBlowerType();
        PLRegisterRingAMType();
        PLRegisterStereoDelayType();
        PLRegisterSSpatType();
        PLRegisterLoopPlayerType();
        PLRegisterGateMatrixTypes();
        PLRegisterShaperType();
        PLRegisterDigiGrungeType();
        PLRegisterInvertType();
        PLRegisterGainTypes();
        PLRegisterRissetFiltersType();
        PLRegisterParametricEQTypes();
        PLRegisterArpeggiatorType();
        PLRegisterRissetTonesType();
        PLRegisterNebuliserType();
        return registered;
    }();
    return byEngine;
}

// A fresh document with the built-in types registered.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration comes before the document is created.
        RegisterTypes();
        // The document is handed the dialogs member; TearDown resets documentOwner first, so
        // dialogs is still alive when the document goes.
        documentOwner = PLDocument::CreateInstance(&dialogs);
        document = documentOwner.get();
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override { documentOwner.reset(); }

    // Creates a contraption of the named type in this document, with an empty string as the second
    // argument; the result is returned unchecked.
    PLContraption* Make(const char* type) { return document->CreateContraption(type, ""); }

    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> documentOwner;
    PLDocument* document = nullptr;  // documentOwner's
};
