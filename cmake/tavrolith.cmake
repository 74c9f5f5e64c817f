# Helpers for the tree's packages: one library per package, its tests and its benchmarks.

# Warnings are errors for our own targets only; third-party code keeps its own flags.
function(tavrolith_warnings target)
  # g++ 12 at -O2 wrongly pairs Asio's coroutine-frame operator delete with the
  # global operator new (a known false positive), so that one check is off.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-mismatched-new-delete)
  # The fuzz build alone uses clang, which knows neither that g++ check nor
  # some others that test programs switch off, which flags libstdc++ 12's own
  # use of get_temporary_buffer (in std::stable_sort) as deprecated, and whose
  # checks for unused captures and private fields g++ has no counterpart of:
  # the tree is kept clean by g++'s checks, so these stay off for clang.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-unknown-warning-option -Wno-deprecated-declarations
      -Wno-unused-lambda-capture -Wno-unused-private-field)
  endif()
endfunction()

# tavrolith_unity(<target> <batch size>)
# Compiles the target's C++ files <batch size> at a time as one unit, once the
# folder's CMakeLists.txt is read (so that a file marked
# SKIP_UNITY_BUILD_INCLUSION after the target was made stays on its own).
# CMake's own unity files name each source by its absolute path, which makes
# every unit of a clone in another folder miss the compiler cache; these name
# their sources relative to the unit, the same in every clone's build tree.
function(tavrolith_unity target batch)
  if(NOT TAVROLITH_UNITY OR batch LESS 2)
    return()
  endif()
  # A file's own helpers live in an anonymous namespace; once the file is
  # included into a unit GCC takes that for a header and warns on every use.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tavrolith_make_units [[${target}]] ${batch})")
endfunction()

function(tavrolith_make_units target batch)
  get_target_property(no_unity ${target} TAVROLITH_NO_UNITY)
  if(no_unity)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unit_dir "${binary_dir}/units/${target}")
  set(kept "")
  set(batched "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
    if(source MATCHES "\\.cpp$" AND NOT skip)
      list(APPEND batched "${path}")
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(units "")
  set(content "")
  set(in_unit 0)
  set(index 0)
  foreach(path IN LISTS batched)
    file(RELATIVE_PATH relative "${unit_dir}" "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_unit "${in_unit} + 1")
    if(in_unit EQUAL batch)
      file(CONFIGURE OUTPUT "${unit_dir}/unit_${index}.cpp" CONTENT "${content}" @ONLY)
      list(APPEND units "${unit_dir}/unit_${index}.cpp")
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_unit 0)
    endif()
  endforeach()
  if(in_unit GREATER 0)
    file(CONFIGURE OUTPUT "${unit_dir}/unit_${index}.cpp" CONTENT "${content}" @ONLY)
    list(APPEND units "${unit_dir}/unit_${index}.cpp")
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
endfunction()

# tavrolith_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...])
# A static library whose include root is the package's src/ folder.
function(tavrolith_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  tavrolith_warnings(${name})
  tavrolith_unity(${name} ${TAVROLITH_UNITY_LIBRARY_BATCH})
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
  tavrolith_unity(${name} ${TAVROLITH_UNITY_TEST_BATCH})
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

# tavrolith_fuzz_target(<name> SOURCE <file> [LIBS ...])
# One fuzz target of the package: <file> defines FUZZ_TARGET(<name>) and its
# seed corpus is fuzz/corpus/<name>/ beside it. The fuzz build makes it the
# program fuzz_<name>; the test build collects it for the package's corpus
# test (see tavrolith_fuzz_corpus_tests).
function(tavrolith_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  if(TAVROLITH_FUZZ)
    add_executable(fuzz_${name} EXCLUDE_FROM_ALL ${ARG_SOURCE})
    target_compile_definitions(fuzz_${name} PRIVATE TAVROLITH_FUZZ_ENTRY=1)
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/packages/base ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/targets)
    tavrolith_warnings(fuzz_${name})
  endif()
  set_property(DIRECTORY APPEND PROPERTY TAVROLITH_FUZZ_NAMES ${name})
  set_property(DIRECTORY APPEND PROPERTY TAVROLITH_FUZZ_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE})
  set_property(DIRECTORY APPEND PROPERTY TAVROLITH_FUZZ_LIBS ${ARG_LIBS})
endfunction()

# tavrolith_fuzz_corpus_tests(<test program>)
# Adds every fuzz target declared so far in this folder to an existing test
# program, with the table that its corpus test walks: each seed file of each
# target runs once under the sanitizers.
function(tavrolith_fuzz_corpus_tests program)
  if(NOT TARGET ${program})
    return()
  endif()
  get_property(names DIRECTORY PROPERTY TAVROLITH_FUZZ_NAMES)
  get_property(sources DIRECTORY PROPERTY TAVROLITH_FUZZ_SOURCES)
  get_property(libs DIRECTORY PROPERTY TAVROLITH_FUZZ_LIBS)
  set(declarations "")
  set(rows "")
  foreach(name IN LISTS names)
    string(APPEND declarations "void fuzz_target_${name}(base::fuzz::Input input);\n")
    string(APPEND rows "      {\"${name}\", fuzz_target_${name}, \"${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}\"},\n")
  endforeach()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_fuzz_targets.cpp)
  file(CONFIGURE OUTPUT ${table} @ONLY CONTENT
"// Generated by tavrolith_fuzz_corpus_tests: the fuzz targets of ${program}.
#include \"fuzz/fuzz_target.h\"

@declarations@
namespace base::fuzz {

std::span<const Target> package_targets() {
  static constexpr Target k_targets[] = {
@rows@  };
  return k_targets;
}

}  // namespace base::fuzz
")
  set(corpus_test ${PROJECT_SOURCE_DIR}/packages/base/fuzz/corpus_test.cpp)
  target_sources(${program} PRIVATE ${sources} ${table} ${corpus_test})
  # Each target is a file of its own with its own helpers, as in the fuzz build.
  set_source_files_properties(${sources} ${table} ${corpus_test} TARGET_DIRECTORY ${program}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/packages/base ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${program} PRIVATE ${libs})
endfunction()
