// Registration of the contraption types that live in contraptions/.
//
// Each function registers its types with the contraption factory, in their
// palette order, on its first call; later calls do nothing. The makers are
// function-local statics that live for the whole run. The engine's one
// ordered registration function (PLRegisterBuiltinContraptionTypes) calls
// each of them at its type's place in the palette. GUI thread, before any
// document is read.
#pragma once

// "TestGen" (Signal Generators, help 1002).
void PLRegisterTestGenType();
// "Drums" (Signal Generators, help 1004).
void PLRegisterDrumsType();
// "Bassline" (Signal Generators, help 1006).
void PLRegisterBasslineType();
// "10Harmonics" (Signal Generators, help 1005).
void PLRegisterAdditive10Type();
// "NastyReverb" (Effects, help 1009).
void PLRegisterNastyReverbType();
// "M2Buss", "M3Buss", "M4Buss", "M6Buss", "M8Buss", "M12Buss" (Busses, help
// 1018), then "S2Buss" .. "S12Buss" in the same sizes (Busses, help 1019).
void PLRegisterBussTypes();
// "Crossfader" (Mixers, help 1017).
void PLRegisterCrossfaderType();
// "M2Mixer" .. "M12Mixer" (help 1016), "S2Mixer" .. "S12Mixer" (help 1014),
// "P2Mixer" .. "P12Mixer" (help 1015); sizes 2, 3, 4, 6, 8, 12; Mixers.
void PLRegisterMixerTypes();
// "Flanger" (Effects, help 1010), "Phaser" (Effects, help 1022).
void PLRegisterFlangerPhaserTypes();
// "5Combs" (Filters, help 1012).
void PLRegisterTunedCombsType();
// "DLGranulator" (Effects, help 1011).
void PLRegisterDLGranulatorType();
// "BubbleBlower" (Signal Generators, help 1021).
void PLRegisterBubbleBlowerType();
// "SDelay" (Effects, help 1008).
void PLRegisterStereoDelayType();
// "4x4Matrix", "8x8Matrix" (Mixers, help 1023).
void PLRegisterGateMatrixTypes();
// "RingAM" (Effects, help 1007).
void PLRegisterRingAMType();
// "SSpat" (Effects, help 1020).
void PLRegisterSSpatType();
// "LoopPlayer" (Signal Generators, help 1003).
void PLRegisterLoopPlayerType();
// "Shaper" (Effects, help 1027).
void PLRegisterShaperType();
// "DigiGrunge" (Effects, help 1026).
void PLRegisterDigiGrungeType();
// "Invert" (Mixers, help 1028).
void PLRegisterInvertType();
// "MGain", "SGain", "QGain", "OGain" (Mixers, help 1029).
void PLRegisterGainTypes();
// "MParaEQ", "SParaEQ" (Filters, help 1013).
void PLRegisterParametricEQTypes();
// "RissetFilters" (Beta, help context 0).
void PLRegisterRissetFiltersType();
// "Arpeggiator" (Beta, help context 0).
void PLRegisterArpeggiatorType();
// "RissetTones" (Beta, help context 0).
void PLRegisterRissetTonesType();
// "Nebuliser" (Beta, help context 0).
void PLRegisterNebuliserType();
