# Flags every target of the project is built with.
#
# -ffp-contract=off: several operations are defined to the last bit of
# single-precision arithmetic; a fused multiply-add would change results.
# GCC and Clang take the same spelling (Clang contracts by default too, and
# aarch64 has fused multiply-add in its baseline); other compilers would
# need their own.
#
# Only the build uses this target: it is linked as $<BUILD_INTERFACE:...>
# and never installed, so the installed package holds only the libraries.
add_library(PYXBuildFlags INTERFACE)
add_library(PYX::BuildFlags ALIAS PYXBuildFlags)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(FATAL_ERROR "PYXMMediaRasterProcessor is built with GCC or Clang; "
    "${CMAKE_CXX_COMPILER_ID} would need its own flags for exact floating point")
endif()
target_compile_options(PYXBuildFlags INTERFACE -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(PYX_SANITIZE)
  target_compile_options(PYXBuildFlags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(PYXBuildFlags INTERFACE -fsanitize=address,undefined)
endif()
# PYX_NO_CPU_DISPATCH leaves out every code path chosen per instruction set
# at run time, so the baseline loops run (and are tested) on any machine.
# The ThreadSanitizer build needs it too: functions cloned per instruction
# set are resolved by the loader before ThreadSanitizer is set up, which it
# does not survive.
if(PYX_BASELINE_ONLY OR PYX_SANITIZE_THREAD)
  target_compile_definitions(PYXBuildFlags INTERFACE PYX_NO_CPU_DISPATCH=1)
endif()
if(PYX_SANITIZE_THREAD)
  target_compile_options(PYXBuildFlags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(PYXBuildFlags INTERFACE -fsanitize=thread)
endif()
if(PYX_BUILD_FUZZ)
  # Coverage feedback for the fuzzer in every library it drives.
  target_compile_options(PYXBuildFlags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# pyx_add_library(NAME SOURCE_DIR): a shared library from every .cpp below
# SOURCE_DIR, with interfaces/ beside it as its public include folder.
function(pyx_add_library NAME SOURCE_DIR)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${SOURCE_DIR}/*.cpp")
  add_library(${NAME} SHARED ${sources})
  add_library(PYX::${NAME} ALIAS ${NAME})
  target_include_directories(${NAME} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/interfaces>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/PYXMMediaRasterProcessor>)
  # The headers are C++20, so callers are compiled as C++20 too.
  target_compile_features(${NAME} PUBLIC cxx_std_20)
  target_link_libraries(${NAME} PRIVATE $<BUILD_INTERFACE:PYXBuildFlags>)
  # Installed, the libraries find each other in their own folder.
  set_target_properties(${NAME} PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(${NAME} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
