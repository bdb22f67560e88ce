# Build helpers shared by every component folder.
include_guard(GLOBAL)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

find_program(KORVALO_CCACHE ccache)
if(KORVALO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KORVALO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KORVALO_CCACHE})
endif()

set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# gold links the many test executables faster than the default linker (about
# a quarter less time); it comes with binutils, wherever the compiler is.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold KORVALO_HAVE_GOLD)
if(KORVALO_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()
if(KORVALO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KORVALO_TSAN)
  if(KORVALO_SANITIZE)
    message(FATAL_ERROR "KORVALO_TSAN and KORVALO_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# With libFuzzer every library is instrumented for coverage (so the fuzzer
# sees inside them); only the fuzz binaries link the fuzzer's own main.
if(KORVALO_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)

# wxWidgets, found once and shared by every wx-based target through korvalo_wx.
set(KORVALO_WX_COMPONENTS xrc html aui adv core xml net base)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${KORVALO_WX_COMPONENTS})
add_library(korvalo_wx INTERFACE)
target_include_directories(korvalo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(korvalo_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(korvalo_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(korvalo_wx INTERFACE ${wxWidgets_LIBRARIES})

# One precompiled wx header, compiled once and reused by every wx target.
# Test code is built without optimisation (it compiles three times faster and
# the code under test keeps its own flags), so tests get a twin of the header
# built the same way: a header is only reused by code compiled like it.
set(KORVALO_TEST_OPTIONS -O0)
add_library(korvalo_wx_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.cpp)
target_link_libraries(korvalo_wx_pch PUBLIC korvalo_wx)
target_precompile_headers(korvalo_wx_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.h)
add_library(korvalo_wx_pch_test STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.cpp)
target_link_libraries(korvalo_wx_pch_test PUBLIC korvalo_wx)
target_compile_options(korvalo_wx_pch_test PRIVATE ${KORVALO_TEST_OPTIONS})
target_precompile_headers(korvalo_wx_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.h)

# Test binaries add GoogleTest to their header: parsing it costs about three
# seconds in every test source, which is more than compiling most of them.
if(KORVALO_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  add_library(korvalo_gtest_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.cpp)
  target_link_libraries(korvalo_gtest_pch PUBLIC GTest::gmock Threads::Threads)
  target_compile_options(korvalo_gtest_pch PRIVATE ${KORVALO_TEST_OPTIONS})
  target_precompile_headers(korvalo_gtest_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/gtest_pch.h)
  add_library(korvalo_wx_gtest_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.cpp)
  target_link_libraries(korvalo_wx_gtest_pch PUBLIC korvalo_wx GTest::gmock Threads::Threads)
  target_compile_options(korvalo_wx_gtest_pch PRIVATE ${KORVALO_TEST_OPTIONS})
  target_precompile_headers(korvalo_wx_gtest_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/wx_pch.h
                            ${PROJECT_SOURCE_DIR}/cmake/pch/gtest_pch.h)
endif()

# Adds a component folder when it exists, so the architecture list above can
# name components before they are written.
macro(korvalo_component dir)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

function(_korvalo_common target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
endfunction()

function(_korvalo_use_wx target)
  target_link_libraries(${target} PUBLIC korvalo_wx)
  target_precompile_headers(${target} REUSE_FROM korvalo_wx_pch)
endfunction()

function(_korvalo_test_code target)
  target_compile_options(${target} PRIVATE ${KORVALO_TEST_OPTIONS})
endfunction()

function(_korvalo_use_wx_in_test target)
  target_link_libraries(${target} PRIVATE korvalo_wx)
  target_precompile_headers(${target} REUSE_FROM korvalo_wx_pch_test)
endfunction()

# korvalo_library(<target> [WX] SOURCES ... [DEPS ...])
# One static library per component folder. WX links wxWidgets and the shared
# precompiled header; pure libraries leave it out.
function(korvalo_library target)
  cmake_parse_arguments(A "WX" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  _korvalo_common(${target})
  target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads)
  if(A_WX)
    _korvalo_use_wx(${target})
  endif()
endfunction()

# korvalo_test(<target> SOURCES ... [DEPS ...] [WX] [GUI])
# A GoogleTest binary, run by ctest as one entry.
#   WX:  wxWidgets is initialised (no display needed) before the tests run.
#   GUI: a wx application with a display (an X server of its own).
function(korvalo_test target)
  if(NOT KORVALO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "WX;GUI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  _korvalo_common(${target})
  _korvalo_test_code(${target})
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gmock Threads::Threads)
  if(A_GUI)
    target_link_libraries(${target} PRIVATE korvalo_test_main_gui korvalo_wx)
    target_precompile_headers(${target} REUSE_FROM korvalo_wx_gtest_pch)
  elseif(A_WX)
    target_link_libraries(${target} PRIVATE korvalo_test_main_wx korvalo_wx)
    target_precompile_headers(${target} REUSE_FROM korvalo_wx_gtest_pch)
  else()
    target_link_libraries(${target} PRIVATE korvalo_test_main)
    target_precompile_headers(${target} REUSE_FROM korvalo_gtest_pch)
  endif()
  # A test binary runs as one ctest entry: starting a sanitized binary costs
  # far more than most of its cases (a start per case took several times the
  # CPU of the cases themselves). A GUI binary gets an X server of its own, so
  # GUI binaries run side by side with each other and with the other tests.
  # One case alone: <binary> --gtest_filter=<Suite.Case>.
  if(A_GUI)
    add_test(NAME ${target} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own-display.sh ${target}
                                    $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES LABELS gui TIMEOUT 900)
  else()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 900)
  endif()
endfunction()

# korvalo_fuzz(<name> SOURCES ... [DEPS ...] [WX])
# A fuzz target is one LLVMFuzzerTestOneInput entry point. Normally it is
# linked with a replay driver that feeds it every file of fuzz/corpus/<name>/,
# and that replay runs as a test. With KORVALO_LIBFUZZER it becomes a
# libFuzzer binary instead.
function(korvalo_fuzz name)
  cmake_parse_arguments(A "WX" "" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${A_SOURCES})
  _korvalo_common(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  if(NOT KORVALO_LIBFUZZER)
    _korvalo_test_code(${target})
  endif()
  if(A_WX AND NOT KORVALO_LIBFUZZER)
    _korvalo_use_wx_in_test(${target})
  elseif(A_WX)
    _korvalo_use_wx(${target})
  endif()
  if(KORVALO_LIBFUZZER)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE korvalo_fuzz_replay)
    if(KORVALO_TESTS)
      add_test(NAME fuzz_replay.${name}
               COMMAND ${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
    endif()
  endif()
endfunction()

# korvalo_bench(<target> SOURCES ... [DEPS ...] [WX])
function(korvalo_bench target)
  cmake_parse_arguments(A "WX" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  _korvalo_common(${target})
  target_link_libraries(${target} PRIVATE ${A_DEPS} Threads::Threads)
  if(A_WX)
    _korvalo_use_wx(${target})
  endif()
endfunction()
