# Helpers for the tree's packages: one library per package, its tests and its benchmarks.

# Warnings are errors for our own targets only; third-party code keeps its own flags.
function(tavrolith_warnings target)
  # g++ 12 at -O2 wrongly pairs Asio's coroutine-frame operator delete with the
  # global operator new (a known false positive), so that one check is off.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-mismatched-new-delete)
endfunction()

# tavrolith_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...])
# A static library whose include root is the package's src/ folder.
function(tavrolith_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  tavrolith_warnings(${name})
endfunction()

# tavrolith_program(<name> SOURCES ... [LIBS ...])
function(tavrolith_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # Exported symbols let crash records name the functions of a backtrace.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  tavrolith_warnings(${name})
endfunction()

# tavrolith_tests(<name> LABEL <unit|integration|ui> SOURCES ... [LIBS ...])
# One GoogleTest program; each of its cases becomes its own CTest test so that
# `ctest -j` spreads them over the cores.
function(tavrolith_tests name)
  if(NOT TAVROLITH_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  tavrolith_warnings(${name})
  # Test files of one program share most of their headers and templates, so
  # compiling them a few at a time as one unit saves most of the build.
  if(TAVROLITH_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    # A test file's own helpers live in an anonymous namespace; once the file is
    # included into a unit GCC takes that for a header and warns on every use.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing the tests of a sanitizer build on a busy machine can take a while.
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()

# tavrolith_benchmark(<name> SOURCES ... [LIBS ...]); never registered with CTest.
function(tavrolith_benchmark name)
  if(NOT TAVROLITH_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  tavrolith_warnings(${name})
endfunction()
