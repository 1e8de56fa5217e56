# Shared build rules of every module, test and benchmark.

add_library(brigade_options INTERFACE)
target_compile_options(brigade_options INTERFACE -Wall -Wextra -fno-fast-math)
target_include_directories(brigade_options INTERFACE ${PROJECT_SOURCE_DIR})
if(BRIGADE_SANITIZE)
  target_compile_options(brigade_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brigade_options INTERFACE -fsanitize=address,undefined)
endif()
find_package(Threads REQUIRED)
target_link_libraries(brigade_options INTERFACE Threads::Threads)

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
endfunction()

# The main of every test program: each test process works in a folder of its own.
if(BRIGADE_TESTS)
  find_package(GTest REQUIRED)
  add_library(brigade_testmain STATIC ${PROJECT_SOURCE_DIR}/tests/support/brigadeTestMain.cpp)
  target_link_libraries(brigade_testmain PUBLIC brigade_options GTest::gtest)
endif()

# brigade_test(<target> LIBS <targets>... [ENV <VAR=value>...])
# One GoogleTest executable from the sources of the calling test folder.
function(brigade_test target)
  cmake_parse_arguments(T "" "" "LIBS;ENV;SOURCES" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} brigade_testmain GTest::gtest GTest::gmock)
  if(T_ENV)
    gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "${T_ENV}" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
