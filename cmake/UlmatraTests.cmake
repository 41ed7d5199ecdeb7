# ulmatra_add_tests(<name> [STRICT] <libraries...> [FOLDERS <sub-folder>...])
# Builds the tests of the current folder (and of the FOLDERS under it, which
# join the same programs): every *_test.cpp into <name>_tests,
# and every *_thread_test.cpp into <name>_thread_tests, whose cases carry the
# label "threads" (they also run under ThreadSanitizer) and which the target
# ulmatra_thread_tests builds alone, for that run. STRICT: the tests
# build with -Wshadow and -Wconversion as well (ulmatra_strict_warnings).
#
# The test programs' own sources build without optimisation whatever the
# build type: they call into the libraries, which keep the build's, and a
# test source full of assertion macros compiles in about half the time.
function(ulmatra_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "STRICT" "" "FOLDERS")
  set(_libs ${_arg_UNPARSED_ARGUMENTS} ulmatra_test_support)
  set(_plain)
  set(_threaded)
  foreach(_folder . ${_arg_FOLDERS})
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*_test.cpp)
    file(GLOB _found_threaded CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*_thread_test.cpp)
    list(APPEND _plain ${_found})
    list(APPEND _threaded ${_found_threaded})
  endforeach()
  list(REMOVE_ITEM _plain ${_threaded} "")
  if(_plain)
    add_executable(${name}_tests ${_plain})
    target_link_libraries(${name}_tests PRIVATE ${_libs} ulmatra_test_main GTest::gmock ulmatra_warnings)
    target_compile_definitions(${name}_tests PRIVATE ULMATRA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_options(${name}_tests PRIVATE -O0)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 TEST_PREFIX "${name}.")
    if(_arg_STRICT)
      ulmatra_strict_warnings(${name}_tests)
    endif()
  endif()
  if(_threaded)
    add_executable(${name}_thread_tests ${_threaded})
    target_link_libraries(${name}_thread_tests PRIVATE ${_libs} ulmatra_test_main GTest::gmock ulmatra_warnings)
    target_compile_definitions(${name}_thread_tests PRIVATE ULMATRA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_options(${name}_thread_tests PRIVATE -O0)
    gtest_discover_tests(${name}_thread_tests DISCOVERY_TIMEOUT 120 TEST_PREFIX "${name}." PROPERTIES LABELS threads)
    if(NOT TARGET ulmatra_thread_tests)
      add_custom_target(ulmatra_thread_tests)
    endif()
    add_dependencies(ulmatra_thread_tests ${name}_thread_tests)
    if(_arg_STRICT)
      ulmatra_strict_warnings(${name}_thread_tests)
    endif()
  endif()
endfunction()
