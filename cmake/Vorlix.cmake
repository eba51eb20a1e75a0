# Shared build settings: warnings, sanitizers, and helpers for tests and fuzz targets.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

# Warnings for our own code; third-party headers come in as system includes.
add_compile_options(-Wall -Wextra)
# A class defined in a source file may hold types of that file's anonymous namespace; GCC warns about it
# only when the source is not the compiler's main file, which a unity build makes every source.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

if(VORLIX_SANITIZE)
  add_compile_options(-fsanitize=${VORLIX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VORLIX_SANITIZE})
endif()

# True in builds that compile libFuzzer targets (clang only).
if(VORLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORLIX_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# vorlix_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [GUI] [SERIAL])
# One GoogleTest program; every test case becomes a CTest test. GUI tests run offscreen; SERIAL ones alone.
function(vorlix_add_test name)
  cmake_parse_arguments(T "GUI;SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(VORLIX_FUZZ)
    # The fuzz build knows the test programs (so their settings apply) but neither builds nor runs them.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test discovery flattens list-valued properties, so the environment holds one variable only;
  # GUI programs choose the offscreen platform themselves.
  if(T_GUI)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testsupport/OffscreenPlatform.cpp)
  endif()
  set(props ENVIRONMENT "VORLIX_PROGRAM_DIR=${VORLIX_PROGRAM_DIR}" TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # SERIAL programs run alone: their timing must not suffer from tests running beside them.
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ${props})
endfunction()

# vorlix_add_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target, built only with VORLIX_FUZZ.
function(vorlix_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VORLIX_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY VORLIX_FUZZERS ${name})
endfunction()
