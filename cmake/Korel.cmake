# Shared build helpers.
#
# korel_warnings(target): the warning set every target of ours is built with.
# korel_library(name [SHARED] [DEPS ...]): one library from the *.cpp files of
#   the current folder; an INTERFACE library while the folder has no sources.
# korel_test_suite(name [DEPS ...] [LABELS ...]): one GoogleTest program from the
#   *.cpp files of the current folder, registered with CTest.

function(korel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 at -O3 reports bounds on inlined memcpy/memcmp that its own range
    # analysis cannot prove (min() of a size and a constant); keep them as
    # warnings so that release builds of the whole tree go through.
    target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overread
                                             -Wno-error=stringop-overflow)
  endif()
endfunction()

function(korel_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  korel_warnings(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

function(korel_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${sources})
  korel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KOREL_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
    KOREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  include(GoogleTest)
  if(ARG_LABELS)
    gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
