# Runs the gallery and checks that it wrote every picture as a PNG file.
set(NAME app_gallery)
set(PICTURES splash about welcome level_meters unknown_contraptions icons)
include(${CMAKE_CURRENT_LIST_DIR}/../../check_gallery_pictures.cmake)
