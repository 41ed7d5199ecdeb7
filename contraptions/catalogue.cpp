// The one place where the built-in contraption types are registered. The
// order of registration is the order of the New-contraption palette and of
// the maker indices, so it is written out here rather than left to the
// order in which source files are initialised.
//
// Each type's maker is a function-local static, made and registered on the
// first call. A type that is not in the program yet stands as a comment at
// its place in the list; whoever adds the type replaces the comment with its
// maker, in place.

#include "contraptions/catalogue.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/io/aux_contraptions.h"
#include "engine/io/sound_in.h"
#include "engine/io/sound_out.h"

void PLRegisterBuiltinContraptionTypes()
{
    static const bool registered = [] {
        // 1. "TestGen" (Signal Generators, 1002).
        PLRegisterTestGenType();
        // 2. "SoundIn" (Input / Output, 1000), "SoundOut" (Input / Output,
        //    1001); name is type name. Their processors fill slot 0 of the
        //    input/output pool.
        PLRegisterSoundInType();
        PLRegisterSoundOutType();
        // 3. "AuxOut1".."AuxOut7", then "AuxIn1".."AuxIn7" (Input / Output,
        //    1024); name is type name.
        PLRegisterAuxTypes();
        // 4. Generators and the reverb:
        PLRegisterDrumsType();        // "Drums" (Signal Generators, 1004)
        PLRegisterBasslineType();     // "Bassline" (Signal Generators, 1006)
        PLRegisterAdditive10Type();   // "10Harmonics" (Signal Generators, 1005)
        PLRegisterNastyReverbType();  // "NastyReverb" (Effects, 1009)
        // 5. "M2Buss".."M12Buss" (Busses, 1018), then "S2Buss".."S12Buss"
        //    (Busses, 1019); no editors.
        PLRegisterBussTypes();
        // 6. "Crossfader" (Mixers, 1017); "M2Mixer".."M12Mixer" (Mixers,
        //    1016); "S2Mixer".."S12Mixer" (Mixers, 1014); "P2Mixer"..
        //    "P12Mixer" (Mixers, 1015); sizes 2, 3, 4, 6, 8, 12.
        PLRegisterCrossfaderType();
        PLRegisterMixerTypes();
        // 7. Effects, filters and players:
        PLRegisterFlangerPhaserTypes();  // "Flanger" (Effects, 1010), "Phaser" (Effects, 1022)
        PLRegisterTunedCombsType();      // "5Combs" (Filters, 1012)
        PLRegisterDLGranulatorType();    // "DLGranulator" (Effects, 1011)
        PLRegisterBubbleBlowerType();    // "BubbleBlower" (Signal Generators, 1021)
        //    then:
        PLRegisterRingAMType();       // "RingAM" (Effects, 1007)
        PLRegisterStereoDelayType();  // "SDelay" (Effects, 1008)
        PLRegisterSSpatType();        // "SSpat" (Effects, 1020)
        PLRegisterLoopPlayerType();   // "LoopPlayer" (Signal Generators, 1003)
        // 8. Mixers and effects:
        PLRegisterGateMatrixTypes();  // "4x4Matrix", "8x8Matrix" (Mixers, 1023)
        PLRegisterShaperType();       // "Shaper" (Effects, 1027)
        PLRegisterDigiGrungeType();   // "DigiGrunge" (Effects, 1026)
        PLRegisterInvertType();       // "Invert" (Mixers, 1028; no editor)
        PLRegisterGainTypes();        // "MGain", "SGain", "QGain", "OGain" (Mixers, 1029)
        // 9. In this order:
        PLRegisterRissetFiltersType();  // "RissetFilters" (Beta, 0)
        PLRegisterParametricEQTypes();  // "MParaEQ", "SParaEQ" (Filters, 1013)
        //    "Arpeggiator" (Beta, 0):
        PLRegisterArpeggiatorType();
        PLRegisterRissetTonesType();  // "RissetTones" (Beta, 0)
        PLRegisterNebuliserType();    // "Nebuliser" (Beta, 0)
        // Plug-in types follow when the plug-in folder is scanned.
        return true;
    }();
    (void)registered;
}
