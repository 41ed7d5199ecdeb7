# Runs the gallery and checks that it wrote every picture as a PNG file.
set(NAME engine_ui_gallery)
set(PICTURES settings_output settings_input settings_midi settings_directories modulation_sources
             modulation_mapping modulation_range quick_map quick_map_range sound_in sound_out soundfile_dialog
             export progress directory_selection resources vst_grid)
include(${CMAKE_CURRENT_LIST_DIR}/../../../check_gallery_pictures.cmake)
