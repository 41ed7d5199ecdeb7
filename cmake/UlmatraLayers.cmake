# The layers of the tree as the compiler sees them.
#
# No library puts the whole source tree on its include path. Each one makes
# its own folders visible through a folder of links in the build tree
# (build/include/<target>/), and a target sees a header only through a
# library it links: a lower layer that includes a higher layer's header
# does not find it, and fails to build. scripts/check_layers.py checks the
# rest (the order of the folders inside one library, and circles).

# ulmatra_expose(<target> [INTERFACE] ENTRIES <path>... | FOLDERS <folder>...
#                [EXCEPT <regex>])
# FOLDERS: each folder (relative to the source root) becomes visible whole,
# as "<folder>/...". ENTRIES: each file or sub-folder becomes visible alone
# (for folders shared by two layers). EXCEPT drops the ENTRIES whose path
# matches.
function(ulmatra_expose target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "INTERFACE" "EXCEPT" "FOLDERS;ENTRIES")
  set(_root ${CMAKE_BINARY_DIR}/include/${target})
  set(_links ${_arg_FOLDERS})
  foreach(_entry IN LISTS _arg_ENTRIES)
    if(_arg_EXCEPT AND _entry MATCHES "${_arg_EXCEPT}")
      continue()
    endif()
    list(APPEND _links ${_entry})
  endforeach()
  foreach(_path IN LISTS _links)
    get_filename_component(_parent ${_root}/${_path} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    if(NOT IS_SYMLINK ${_root}/${_path})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_path} ${_root}/${_path} SYMBOLIC)
    endif()
  endforeach()
  if(_arg_INTERFACE)
    target_include_directories(${target} INTERFACE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()

# ulmatra_headers(<var> <folder>...): the headers directly in each folder,
# as paths relative to the source root (re-globbed when files come and go).
function(ulmatra_headers var)
  set(_all)
  foreach(_folder IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${_folder}/*.h)
    list(APPEND _all ${_found})
  endforeach()
  set(${var} ${_all} PARENT_SCOPE)
endfunction()

# ulmatra_registering_library(<name> <sources>...): a library whose objects
# register themselves in static initialisers (editors) and which nothing
# refers to by name. <name>_objects is an OBJECT library; <name> is an
# INTERFACE library that puts those objects on the link line of whatever
# links it, so no registration is dropped and no source is compiled twice.
function(ulmatra_registering_library name)
  add_library(${name}_objects OBJECT ${ARGN})
  set_target_properties(${name}_objects PROPERTIES AUTOMOC ON)
  target_link_libraries(${name}_objects PRIVATE ulmatra_warnings)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${name}_objects $<TARGET_OBJECTS:${name}_objects>)
endfunction()
