# Compiler warnings as one interface target, ulmatra_warnings, that every
# library, program and test links (PRIVATE, so each target states it).
#
# Every target gets -Wall -Wextra, and -Werror with ULMATRA_WERROR. Clang
# adds its thread-safety analysis (the GUARDED_BY and REQUIRES annotations of
# platform/threads/thread_annotations.h) and treats its findings as errors.
# -Wshadow and -Wconversion apply to every target (ULMATRA_STRICT_WARNINGS,
# on by default); with the option off, a target can still ask for them with
# ulmatra_strict_warnings(<target>...).
option(ULMATRA_STRICT_WARNINGS "Build every target with -Wshadow and -Wconversion" ON)

add_library(ulmatra_warnings INTERFACE)
# Evaluated for the target that links ulmatra_warnings.
set(_ulmatra_strict
    "$<OR:$<BOOL:${ULMATRA_STRICT_WARNINGS}>,$<BOOL:$<TARGET_PROPERTY:ULMATRA_STRICT_WARNINGS>>>")
target_compile_options(ulmatra_warnings INTERFACE
  -Wall -Wextra
  "$<${_ulmatra_strict}:-Wshadow;-Wconversion>"
  # What -Wconversion means to GCC: clang's would add the sign conversions.
  "$<$<AND:${_ulmatra_strict},$<CXX_COMPILER_ID:Clang>>:-Wno-sign-conversion>"
  "$<$<CXX_COMPILER_ID:Clang>:-Wthread-safety;-Werror=thread-safety>")
if(ULMATRA_WERROR)
  target_compile_options(ulmatra_warnings INTERFACE -Werror)
endif()

# ulmatra_strict_warnings(<target>...): these targets build with -Wshadow and
# -Wconversion as well.
function(ulmatra_strict_warnings)
  set_target_properties(${ARGN} PROPERTIES ULMATRA_STRICT_WARNINGS ON)
endfunction()
