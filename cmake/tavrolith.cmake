# Helpers for the tree's packages: one library per package, its tests and its benchmarks.

# Warnings are errors for our own targets only; third-party code keeps its own flags.
function(tavrolith_warnings target)
  # g++ 12 at -O2 wrongly pairs Asio's coroutine-frame operator delete with the
  # global operator new (a known false positive), so that one check is off.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-mismatched-new-delete)
  # Its -Wmaybe-uninitialized at -O2 depends on what the optimiser inlines,
  # so a file that was clean fails once the unity build groups it with other
  # files (it flagged plain flag-and-value code in three places): in optimised
  # builds it stays a warning. The debug and sanitizer builds keep it an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized>)
  endif()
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
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  # A program that shares precompiled headers names its build paths' header
  # in each unit (see tavrolith_build_paths).
  get_target_property(paths_header ${target} TAVROLITH_BUILD_PATHS_HEADER)
  get_target_property(no_unity ${target} TAVROLITH_NO_UNITY)
  if(no_unity)
    tavrolith_include_build_paths(${target} "${sources}")
    return()
  endif()
  set(unit_dir "${binary_dir}/units/${target}")
  set(kept "")
  set(batched "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    # A file with flags of its own keeps them only when compiled alone.
    set(alone OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${path}" ${property})
      if(value)
        set(alone ON)
      endif()
    endforeach()
    if(source MATCHES "\\.cpp$" AND NOT alone)
      list(APPEND batched "${path}")
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count EQUAL 0 OR (count LESS 2 AND NOT paths_header))
    tavrolith_include_build_paths(${target} "${sources}")
    return()
  endif()
  tavrolith_include_build_paths(${target} "${kept}")
  set(first_line "")
  if(paths_header)
    file(RELATIVE_PATH relative "${unit_dir}" "${paths_header}")
    set(first_line "#include \"${relative}\"\n")
  endif()
  # A target may ask for smaller units (TAVROLITH_UNITY_BATCH) where its files
  # are heavy. The files are shared out evenly, in order, so no unit is much
  # larger than the others: 13 files in units of at most 12 make 7 and 6.
  get_target_property(own_batch ${target} TAVROLITH_UNITY_BATCH)
  if(own_batch)
    set(batch ${own_batch})
  endif()
  math(EXPR unit_count "(${count} + ${batch} - 1) / ${batch}")
  set(units "")
  set(content "${first_line}")
  set(position 0)
  set(index 0)
  foreach(path IN LISTS batched)
    math(EXPR belongs "${position} * ${unit_count} / ${count}")
    if(NOT belongs EQUAL index)
      file(CONFIGURE OUTPUT "${unit_dir}/unit_${index}.cpp" CONTENT "${content}" @ONLY)
      list(APPEND units "${unit_dir}/unit_${index}.cpp")
      set(index ${belongs})
      set(content "${first_line}")
    endif()
    file(RELATIVE_PATH relative "${unit_dir}" "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR position "${position} + 1")
  endforeach()
  file(CONFIGURE OUTPUT "${unit_dir}/unit_${index}.cpp" CONTENT "${content}" @ONLY)
  list(APPEND units "${unit_dir}/unit_${index}.cpp")
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
endfunction()

# The C++ files of a program that shares precompiled headers and that no
# unit holds get its build paths' header on their own command line, and no
# precompiled headers: these must come first on it, before any other header.
function(tavrolith_include_build_paths target sources)
  get_target_property(paths_header ${target} TAVROLITH_BUILD_PATHS_HEADER)
  if(NOT paths_header)
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(skip "${path}" SKIP_PRECOMPILE_HEADERS)
    if(source MATCHES "\\.cpp$" AND NOT skip)
      set_property(SOURCE "${path}" APPEND PROPERTY COMPILE_OPTIONS -include "${paths_header}")
      set_property(SOURCE "${path}" PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# tavrolith_build_paths(<target> NAME="path" ...)
# Gives the target's code paths of the build (fixtures, helper programs,
# output folders; generator expressions allowed) as macros NAME that yield a
# const char*. The paths live in one small generated file of the target, and
# its other files see only a name for each: a path on their command line would
# differ in every clone of the tree, and the compiler cache could serve none
# of them to another clone.
function(tavrolith_build_paths target)
  string(MAKE_C_IDENTIFIER "${target}" prefix)
  set(prefix "tavrolith_build_path_${prefix}")
  set(declarations "// Generated by tavrolith_build_paths: the build's paths that ${target} names.\n#pragma once\n")
  set(definitions "// Generated by tavrolith_build_paths: the build's paths that ${target} names.\n")
  foreach(entry IN LISTS ARGN)
    if(NOT entry MATCHES "^([A-Z_][A-Z0-9_]*)=\"(.*)\"$")
      message(FATAL_ERROR "tavrolith_build_paths(${target}): expected NAME=\"path\", got ${entry}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    string(APPEND declarations "extern \"C\" const char* const ${prefix}_${name};\n")
    string(APPEND definitions "extern \"C\" const char* const ${prefix}_${name} = \"${path}\";\n")
    target_compile_definitions(${target} PRIVATE ${name}=${prefix}_${name})
  endforeach()
  set(header "${CMAKE_CURRENT_BINARY_DIR}/build_paths/${target}.h")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/build_paths/${target}.cpp")
  file(GENERATE OUTPUT "${header}" CONTENT "${declarations}")
  file(GENERATE OUTPUT "${source}" CONTENT "${definitions}")
  target_sources(${target} PRIVATE "${source}")
  # The definitions need no headers, precompiled or not.
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    SKIP_PRECOMPILE_HEADERS ON)
  # Precompiled headers are only read when they come first on the command
  # line, and CMake adds them after the target's own options: a program that
  # shares them names the header in each of its units instead (the units are
  # made once the folder is read, after this call).
  get_target_property(shared ${target} TAVROLITH_SHARED_TEST_HEADERS)
  if(shared)
    set_property(TARGET ${target} PROPERTY TAVROLITH_BUILD_PATHS_HEADER "${header}")
  else()
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${header}>")
  endif()
endfunction()

# tavrolith_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...])
# A static library (shared in a TAVROLITH_SHARED_LIBRARIES build) whose
# include root is the package's src/ folder.
function(tavrolith_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} ${TAVROLITH_LIBRARY_TYPE} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(TAVROLITH_SHARED_LIBRARIES)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tavrolith_pass_on_private_links [[${name}]])")
  endif()
  tavrolith_warnings(${name})
  tavrolith_unity(${name} ${TAVROLITH_UNITY_LIBRARY_BATCH})
endfunction()

# What a static library links privately still reaches the programs that
# link it; shared, it would not, and tests that call such a dependency
# themselves (an image encoder, say) would miss it. Run once the library's
# folder is read, so that links added after tavrolith_library count too.
function(tavrolith_pass_on_private_links name)
  get_target_property(links ${name} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  foreach(link IN LISTS links)
    set_property(TARGET ${name} APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:${link}>")
  endforeach()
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

# A library that only tests and the galleries use (a gallery's views, which
# tests drive): built like a test program's own files, with AddressSanitizer
# only. The libraries it shows keep both sanitizers.
function(tavrolith_test_harness name)
  if(TAVROLITH_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# What a test program's own files are compiled with and against.
function(tavrolith_test_options name)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  tavrolith_warnings(${name})
  if(TAVROLITH_SANITIZE)
    # The code under test, in the libraries and programs, keeps both
    # sanitizers; a test program's own files keep AddressSanitizer only.
    # UndefinedBehaviorSanitizer's checks make the large test units about half
    # again as slow to compile, which a two-core machine pays for every file.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# tavrolith_tests(<name> LABEL <unit|integration|ui> SOURCES ... [LIBS ...]
#                 [PATHS NAME="path" ...] [DEPENDS <target> ...])
# One GoogleTest program; its cases become CTest tests a few of one suite at
# a time, so that `ctest -j` spreads them over the cores. PATHS are the
# build's paths its tests read (see tavrolith_build_paths); DEPENDS are the
# programs they run, built before it.
function(tavrolith_tests name)
  if(NOT TAVROLITH_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;PATHS;DEPENDS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tavrolith_test_options(${name} ${ARG_LIBS})
  # Test files of one program share most of their headers and templates, so
  # compiling them a few at a time as one unit saves most of the build.
  tavrolith_unity(${name} ${TAVROLITH_UNITY_TEST_BATCH})
  tavrolith_use_shared_test_headers(${name})
  # The cases are listed when CTest starts and run a few of one suite to a
  # process (test_chunks.cmake says why).
  set(chunks "${CMAKE_CURRENT_BINARY_DIR}/${name}_chunks.cmake")
  file(GENERATE OUTPUT "${chunks}" CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/test_chunks.cmake]==])
set(TAVROLITH_TEST_GATE [==[${PROJECT_SOURCE_DIR}/scripts/compile-gate]==])
tavrolith_add_test_chunks([==[$<TARGET_FILE:${name}>]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==]
  ${ARG_LABEL} ${TAVROLITH_TEST_CHUNK} 600 [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.txt]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${chunks}")
  if(ARG_PATHS)
    tavrolith_build_paths(${name} ${ARG_PATHS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# tavrolith_shared_test_headers(<header> LIBS ...)
# The test programs that this folder declares after the call read one
# precompiled copy of <header> (named as the test files include it, and
# found through LIBS): dozens of programs over one large library would each
# parse the same headers again in every unit. The copy is made by an object
# library of its own, compiled as the test programs are, so that it waits
# for no program. GCC refuses a copy made with other options, and
# -Winvalid-pch makes that an error; a program's own macros, such as its
# build paths, may differ as long as the shared headers do not use them.
function(tavrolith_shared_test_headers header)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  # The build paths' header is named in the units, which only a unity build
  # makes (see tavrolith_build_paths).
  if(NOT TAVROLITH_TESTS OR NOT TAVROLITH_UNITY OR TAVROLITH_UNITY_TEST_BATCH LESS 2)
    return()
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${folder}" stem)
  set(donor "${stem}_shared_test_headers")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${donor}.cpp")
  # CMake makes a target's precompiled headers only for a file that reads them.
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Generated: makes the precompiled test headers of ${folder}.\n" @ONLY)
  add_library(${donor} OBJECT "${source}")
  tavrolith_test_options(${donor} ${ARG_LIBS})
  # As the units of the test programs are (tavrolith_unity).
  target_compile_options(${donor} PRIVATE -Wno-subobject-linkage)
  tavrolith_pch_options(${donor})
  # Quoted, the header is named as given in CMake's generated one, which is
  # then the same in every clone of the tree and served by the cache.
  target_precompile_headers(${donor} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:\"${header}\">")
  set_property(DIRECTORY PROPERTY TAVROLITH_SHARED_TEST_HEADERS ${donor})
endfunction()

# ccache hashes a precompiled copy only when it is named with -include and
# the preprocessor marks where it is read.
function(tavrolith_pch_options name)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
endfunction()

# tavrolith_library_headers(<target> <header>)
# The target's C++ files read one precompiled copy of <header> (named as its
# files include it) instead of parsing those headers again in each unit and
# in each file compiled alone. Only where TAVROLITH_LIBRARY_HEADERS is on
# (the test build): every other build compiles each file from its own
# includes, so a file that forgets one still fails there. The copy is made
# with the target's own options and warnings, so a warning in one of those
# headers fails its compile as it would fail any unit that reads them.
function(tavrolith_library_headers target header)
  if(NOT TAVROLITH_LIBRARY_HEADERS)
    return()
  endif()
  tavrolith_pch_options(${target})
  # Quoted, the header is named as given in CMake's generated one, which is
  # then the same in every clone of the tree and served by the cache.
  target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:\"${header}\">")
endfunction()

function(tavrolith_use_shared_test_headers name)
  get_property(donor DIRECTORY PROPERTY TAVROLITH_SHARED_TEST_HEADERS)
  if(NOT donor)
    return()
  endif()
  set_property(TARGET ${name} PROPERTY TAVROLITH_SHARED_TEST_HEADERS ON)
  tavrolith_pch_options(${name})
  target_precompile_headers(${name} REUSE_FROM ${donor})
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

# tavrolith_embed(<target> NAMESPACE <ns> FILES ...)
# Builds data files of the package (palettes, themes, icons) into the
# target: one generated .cpp has the assembler copy each file's bytes into
# read-only data (the compiler never parses them), and a
# generated header, included as "<ns as folders>/embedded_files.h" (for
# fendrel_component::assets, "fendrel_component/assets/embedded_files.h"),
# declares in <ns>:
#   struct EmbeddedFile { std::string_view path; std::span<const std::uint8_t> bytes; };
#   std::span<const EmbeddedFile> embedded_files();              // in the order given
#   std::optional<std::span<const std::uint8_t>> embedded_file(std::string_view path);
# A file is named by its path relative to the package's folder, with "/"
# between folders, or relative to BASE_DIR when given (files that the build
# writes, such as the icons). The source is written again whenever a file
# changes.
set(TAVROLITH_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/tavrolith_embed.cmake)
function(tavrolith_embed target)
  cmake_parse_arguments(ARG "" "NAMESPACE;BASE_DIR" "FILES" ${ARGN})
  if(NOT ARG_NAMESPACE OR NOT ARG_FILES)
    message(FATAL_ERROR "tavrolith_embed(${target}) needs NAMESPACE and FILES")
  endif()
  if(NOT TARGET ${target})
    return()
  endif()
  string(REPLACE "::" "/" header_folder "${ARG_NAMESPACE}")
  string(MAKE_C_IDENTIFIER "${ARG_NAMESPACE}" stem)
  # The data's symbols name the target too: two targets may embed the same
  # namespace (a test program its own copy of a library's files).
  string(MAKE_C_IDENTIFIER "tavrolith_embed_${target}_${stem}" symbol)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embed/${target}")
  set(header "${out_dir}/${header_folder}/embedded_files.h")
  set(source "${out_dir}/${stem}_embedded_files.cpp")
  set(base_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_BASE_DIR)
    set(base_dir "${ARG_BASE_DIR}")
  endif()
  set(paths "")
  set(depends "")
  foreach(file IN LISTS ARG_FILES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${base_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative "${base_dir}" "${absolute}")
    if(relative MATCHES "^\\.\\./")
      message(FATAL_ERROR "tavrolith_embed(${target}): ${file} lies outside ${base_dir}")
    endif()
    list(APPEND paths "${relative}")
    list(APPEND depends "${absolute}")
  endforeach()
  # The list goes to the script joined by "|", which no file name of the tree holds.
  list(JOIN paths "|" joined)
  add_custom_command(
    OUTPUT "${source}" "${header}"
    COMMAND ${CMAKE_COMMAND} "-DEMBED_ROOT=${base_dir}" "-DEMBED_FILES=${joined}"
            "-DEMBED_NAMESPACE=${ARG_NAMESPACE}" "-DEMBED_SYMBOL=${symbol}" "-DEMBED_SOURCE=${source}" "-DEMBED_HEADER=${header}"
            -P "${TAVROLITH_EMBED_SCRIPT}"
    DEPENDS ${depends} "${TAVROLITH_EMBED_SCRIPT}"
    COMMENT "Embedding ${target}'s data files"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}" "${header}")
  # The assembler's copy needs no headers, precompiled or not.
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    SKIP_PRECOMPILE_HEADERS ON)
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
