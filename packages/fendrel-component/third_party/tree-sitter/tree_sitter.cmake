# Imports tavrolith_tree_sitter, building it first when the cache lacks it.
# The library lives outside every build tree, in
# .deps/build/tree-sitter-<hash>, keyed by the manifest, this recipe and the
# C compiler, so that the test and release builds share it and neither the
# edit loop nor a reconfigure ever rebuilds it. A fresh clone builds it once,
# here, with as many jobs as the cores this process may use.
set(ts_here "${CMAKE_CURRENT_LIST_DIR}")
set(ts_sources "${PROJECT_SOURCE_DIR}/.deps/tree-sitter")
file(SHA256 "${ts_here}/manifest.txt" ts_manifest_hash)
# The recipe: the sub-build and the scanners mended here.
file(GLOB ts_recipe_files "${ts_here}/CMakeLists.txt" "${ts_here}/*.c")
list(SORT ts_recipe_files)
set(ts_recipe_hash "")
foreach(file IN LISTS ts_recipe_files)
  file(SHA256 "${file}" file_hash)
  string(APPEND ts_recipe_hash "${file_hash}")
endforeach()
string(SHA256 ts_key "${ts_manifest_hash}${ts_recipe_hash}${CMAKE_C_COMPILER_ID}${CMAKE_C_COMPILER_VERSION}")
string(SUBSTRING "${ts_key}" 0 16 ts_key)
set(ts_prefix "${PROJECT_SOURCE_DIR}/.deps/build/tree-sitter-${ts_key}")
set(ts_library "${ts_prefix}/lib/libtavrolith_tree_sitter.a")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ts_here}/manifest.txt" ${ts_recipe_files})

if(NOT EXISTS "${ts_library}")
  if(NOT EXISTS "${ts_sources}/tree-sitter/package.json")
    message(FATAL_ERROR "The tree-sitter sources are missing from ${ts_sources}: run scripts/setup")
  endif()
  # Two builds configured at once wait for each other, and the second then
  # finds the library.
  file(MAKE_DIRECTORY "${PROJECT_SOURCE_DIR}/.deps/build")
  file(LOCK "${ts_prefix}.lock" GUARD FILE TIMEOUT 1800)
  if(NOT EXISTS "${ts_library}")
    execute_process(COMMAND nproc OUTPUT_VARIABLE ts_jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
      set(ts_jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
    endif()
    if(NOT ts_jobs)
      set(ts_jobs 2)
    endif()
    message(STATUS "Building tavrolith_tree_sitter into ${ts_prefix} with ${ts_jobs} jobs")
    set(ts_work "${ts_prefix}.work")
    file(REMOVE_RECURSE "${ts_work}")
    string(TIMESTAMP ts_start "%s")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -S "${ts_here}" -B "${ts_work}" -G Ninja
              -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-DNDEBUG"
              "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
              "-DTS_MANIFEST=${ts_here}/manifest.txt" "-DTS_SOURCES=${ts_sources}"
              "-DCMAKE_INSTALL_PREFIX=${ts_prefix}"
      OUTPUT_VARIABLE ts_output ERROR_VARIABLE ts_output RESULT_VARIABLE ts_result)
    if(ts_result EQUAL 0)
      execute_process(
        COMMAND "${CMAKE_COMMAND}" --build "${ts_work}" --target install -j ${ts_jobs}
        OUTPUT_VARIABLE ts_output ERROR_VARIABLE ts_output RESULT_VARIABLE ts_result)
    endif()
    if(NOT ts_result EQUAL 0)
      message(FATAL_ERROR "Building tavrolith_tree_sitter failed:\n${ts_output}")
    endif()
    string(TIMESTAMP ts_end "%s")
    math(EXPR ts_seconds "${ts_end} - ${ts_start}")
    message(STATUS "Built tavrolith_tree_sitter in ${ts_seconds} s")
    file(REMOVE_RECURSE "${ts_work}")
  endif()
  file(LOCK "${ts_prefix}.lock" RELEASE)
endif()

add_library(tavrolith_tree_sitter STATIC IMPORTED GLOBAL)
set_target_properties(tavrolith_tree_sitter PROPERTIES
  IMPORTED_LOCATION "${ts_library}"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ts_prefix}/include"
  INTERFACE_INCLUDE_DIRECTORIES "${ts_prefix}/include")
