# Runs the gallery and checks that it wrote every picture as a PNG file.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GALLERY} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "engine_ui_gallery failed: ${rc}")
endif()
foreach(name settings_output settings_input settings_midi settings_directories modulation_sources
             modulation_mapping modulation_range quick_map quick_map_range sound_in sound_out soundfile_dialog
             export progress directory_selection resources)
  set(png ${OUT}/${name}.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "engine_ui_gallery wrote no ${name}.png")
  endif()
  file(READ ${png} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "89504e47")
    message(FATAL_ERROR "engine_ui_gallery wrote no PNG in ${name}.png")
  endif()
endforeach()
