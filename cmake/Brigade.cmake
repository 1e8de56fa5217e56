# Shared build rules of every module, test and benchmark.

add_library(brigade_options INTERFACE)
target_compile_options(brigade_options INTERFACE -Wall -Wextra -fno-fast-math)
target_include_directories(brigade_options INTERFACE ${PROJECT_SOURCE_DIR})
if(BRIGADE_SANITIZE)
  target_compile_options(brigade_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brigade_options INTERFACE -fsanitize=address,undefined)
  # The sanitizers' metadata (a record per checked site, a redzone per global) makes every program of
  # this build a few hundred megabytes, a third of it the dynamic relocations of a position-independent
  # program; linked at a fixed address, with its debug sections compressed, each program is a third
  # smaller, and the build fits on a small disk. The release build stays position-independent.
  target_link_options(brigade_options INTERFACE -no-pie -Wl,--compress-debug-sections=zlib)
endif()
find_package(Threads REQUIRED)
target_link_libraries(brigade_options INTERFACE Threads::Threads)

# The linker: mold, else gold, when the compiler can drive them. The sanitizer build's programs are
# large (every test program links most of the engine), and the default linker spent more time on them
# than on many compiles; BRIGADE_LINKER=default keeps the compiler's own choice.
set(BRIGADE_LINKER "auto" CACHE STRING "Linker of every program: auto (mold, else gold), mold, gold or default")
set_property(CACHE BRIGADE_LINKER PROPERTY STRINGS auto mold gold default)
include(CheckLinkerFlag)
set(linkers ${BRIGADE_LINKER})
if(BRIGADE_LINKER STREQUAL "auto")
  set(linkers mold gold)
elseif(NOT BRIGADE_LINKER MATCHES "^(mold|gold|default)$")
  message(FATAL_ERROR "BRIGADE_LINKER is '${BRIGADE_LINKER}'; it must be auto, mold, gold or default")
endif()
foreach(linker ${linkers})
  if(linker STREQUAL "default")
    break()
  endif()
  set(flags -fuse-ld=${linker})
  if(linker STREQUAL "mold")
    # mold links in a child that it leaves running once the output is written; without the child the
    # link's processor time is counted in the build's (and no process outlives its link step).
    list(APPEND flags -Wl,--no-fork)
    # Each segment starts on a page of its own: this mold laid a program's read-only-after-relocation
    # range from a zero-size thread-local block just past the end of its code, on a page no segment
    # maps, and the loader refused the program ("cannot apply additional memory protection after
    # relocation").
    list(APPEND flags -Wl,-z,separate-loadable-segments)
  endif()
  check_linker_flag(CXX "${flags}" BRIGADE_CAN_LINK_WITH_${linker})
  if(BRIGADE_CAN_LINK_WITH_${linker})
    add_link_options(${flags})
    message(STATUS "Linking with ${linker}")
    break()
  elseif(NOT BRIGADE_LINKER STREQUAL "auto")
    message(FATAL_ERROR "BRIGADE_LINKER is ${linker}, but the compiler cannot link with it")
  endif()
endforeach()

# The layering check: every build first checks that each module folder includes only headers of the
# modules below it in BRIGADE_MODULES (the top CMakeLists.txt), apart from the includes on the
# allow-list cmake/LayeringAllowed.txt, and that each module's library declares in DEPS every module
# it includes. It fails with the file, the line and both modules (tools/includegraph, also run by
# scripts/includegraph).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(brigade_layering_check ALL
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/includegraph/includegraph.py --check
    --root ${PROJECT_SOURCE_DIR} --allow ${PROJECT_SOURCE_DIR}/cmake/LayeringAllowed.txt
  COMMENT "Checking that each module includes only the modules below it"
  VERBATIM)

# brigade_module(<target> [DEPS <targets>...] [LIBS <libraries>...])
# One static library per module folder, from every source of that folder (not its sub-folders,
# which name themselves with SUBDIRS).
function(brigade_module target)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub ${M_SUBDIRS})
    file(GLOB subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
    list(APPEND srcs ${subsrcs})
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC brigade_options ${M_DEPS} ${M_LIBS})
  add_dependencies(${target} brigade_layering_check)
endfunction()

# ccache caches the compiles that use a precompiled header only when told that the header's macros and
# time stamps need not be compared (the build makes the header before its users, from system headers).
function(brigade_pch_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()

# The main of every test program: each test process works in a folder of its own.
if(BRIGADE_TESTS)
  find_package(GTest REQUIRED)
  add_library(brigade_testmain STATIC ${PROJECT_SOURCE_DIR}/tests/support/brigadeTestMain.cpp)
  target_link_libraries(brigade_testmain PUBLIC brigade_options GTest::gtest)
  # GoogleTest's header and the standard headers most tests include are parsed once, into a header
  # precompiled with the test main, which every test program reuses. Only system headers go in, so
  # that an engine header's change rebuilds only the tests that include it, and only a few: a larger
  # precompiled header costs more to load than it saves.
  target_precompile_headers(brigade_testmain PRIVATE
    <gtest/gtest.h> <filesystem> <fstream> <memory> <string> <vector>)
  brigade_pch_launcher(brigade_testmain)
endif()

# How ctest runs the test programs. By default each program is one ctest (its cases in one process, in
# a working folder of its own), split into shards where it is long; the option registers every test
# case as a ctest of its own instead, which is slower but runs a single case alone for debugging.
option(BRIGADE_TEST_PER_CASE "Register each test case as a ctest of its own" OFF)

# brigade_test(<target> LIBS <targets>... [ENV <VAR=value>...] [SHARDS <n>] [OWN_PROCESS <filter>...])
# One GoogleTest executable from the sources of the calling test folder, run as one ctest, or as n
# ctests each running one share of its cases (GoogleTest's sharding) when SHARDS is given; every ctest
# has BRIGADE_MESSAGE_BOXES=0 besides the ENV given. Each
# OWN_PROCESS filter (a --gtest_filter pattern) names cases that must own their process (they die
# of signals, install process-wide handlers or run the program): they run as a ctest of their own.
function(brigade_test_properties name env)
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

function(brigade_test target)
  cmake_parse_arguments(T "" "SHARDS" "LIBS;ENV;SOURCES;OWN_PROCESS" ${ARGN})
  # A program the tests run never stops on a message box waiting for a player.
  list(APPEND T_ENV BRIGADE_MESSAGE_BOXES=0)
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} brigade_testmain GTest::gtest GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM brigade_testmain)
  brigade_pch_launcher(${target})
  if(BRIGADE_TEST_PER_CASE)
    if(T_ENV)
      gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "${T_ENV}" DISCOVERY_TIMEOUT 60)
    else()
      gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60)
    endif()
    return()
  endif()

  set(rest "")
  foreach(filter ${T_OWN_PROCESS})
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" suffix "${filter}")
    add_test(NAME ${target}.${suffix} COMMAND ${target} --gtest_filter=${filter})
    brigade_test_properties(${target}.${suffix} "${T_ENV}")
    list(APPEND rest "${filter}")
  endforeach()
  set(args "")
  if(rest)
    list(JOIN rest ":" excluded)
    set(args "--gtest_filter=-${excluded}")
  endif()

  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${target} COMMAND ${target} ${args})
    brigade_test_properties(${target} "${T_ENV}")
    return()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.shard${index} COMMAND ${target} ${args})
    set(env ${T_ENV})
    list(APPEND env GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${index})
    brigade_test_properties(${target}.shard${index} "${env}")
  endforeach()
endfunction()
