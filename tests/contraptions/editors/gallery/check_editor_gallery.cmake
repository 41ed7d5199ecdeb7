# Runs the gallery and checks that it wrote every picture as a PNG file.
set(NAME editor_gallery)
set(PICTURES TestGen 10Harmonics NastyReverb Crossfader M2Mixer M12Mixer S3Mixer P2Mixer P12Mixer MGain OGain
             pane parameter_menu value_hint preset_menu set_value set_value_range piano_notes)
# The routing, equaliser and effect editors, the Risset tones.
list(APPEND PICTURES 4x4Matrix 8x8Matrix MParaEQ Flanger Phaser 5Combs SDelay RingAM DigiGrunge Shaper Shaper_shift
     SSpat RissetFilters RissetTones)
# The sequencers and the sample players.
list(APPEND PICTURES Bassline Bassline_transpose Drums Arpeggiator LoopPlayer)
# The granular editors.
list(APPEND PICTURES DLGranulator Nebuliser BubbleBlower DLGranulator_quantise Nebuliser_quantise
     BubbleBlower_quantise)
include(${CMAKE_CURRENT_LIST_DIR}/../../../check_gallery_pictures.cmake)
