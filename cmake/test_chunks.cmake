# Read by CTest before it runs anything (a test folder's TEST_INCLUDE_FILES):
# lists a GoogleTest program's cases and adds them as CTest tests, a few cases
# to each.
#
# Every test used to be a process of its own. A sanitizer program's start and
# its leak check at exit cost some 0.15 CPU-seconds, which four and a half
# thousand cases paid on every run: a tenth of a two-core machine's budget.
# The cases of one suite were written together and are run together by
# anyone who filters by suite, so they share a process; a suite is cut into
# chunks so that the slow suites still spread over the cores. Most suites
# hold one to three cases, though, and still paid a start each (some 1,800
# processes): suites smaller than a chunk, and the last cases of a suite cut
# into chunks, share one process with the next such suites of the program
# until it holds a chunk's worth. Such a test is named by its suites joined
# with "+", so `ctest -R Suite` still runs every case of a suite, and a
# failing case is named in its output as everywhere. Window tests (label
# "ui") keep a process per suite: they set up process-wide state (fonts,
# the GPU context, buses) that a suite run after another in the same
# process drew differently with, and each of their cases costs seconds,
# against which a start is small.
#
# The listing is kept beside the program and made again only when the
# program is newer, as GoogleTest's own discovery does.

function(tavrolith_add_test_chunks program working_dir label chunk timeout listing)
  get_filename_component(program_name "${program}" NAME)
  # Most cases of the other programs take a fraction of a second, against
  # which a process's start is no longer small: twice as many share one.
  if(NOT label STREQUAL "ui")
    math(EXPR chunk "${chunk} * 2")
  endif()
  if(NOT EXISTS "${program}")
    add_test("${program_name}_NOT_BUILT" "${program_name}_NOT_BUILT")
    return()
  endif()
  if(NOT EXISTS "${listing}" OR "${program}" IS_NEWER_THAN "${listing}")
    execute_process(
      COMMAND "${program}" --gtest_list_tests
      WORKING_DIRECTORY "${working_dir}"
      TIMEOUT 60
      OUTPUT_VARIABLE output
      ERROR_VARIABLE errors
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${program_name} could not list its tests (${result}):\n${output}\n${errors}")
    endif()
    file(WRITE "${listing}" "${output}")
  else()
    file(READ "${listing}" output)
  endif()

  # The listing is "Suite." on a line of its own, then each case indented by
  # two spaces; parameterized cases carry a comment after their name.
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suite "")
  set(cases "")
  set(count 0)
  set(part 0)
  # The small suites gathered for one process so far.
  set(group_names "")
  set(group_cases "")
  set(group_count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      _tavrolith_end_suite()
      set(suite "${CMAKE_MATCH_1}")
      set(cases "")
      set(count 0)
      set(part 0)
    elseif(line MATCHES "^  ([^ #]+)")
      set(case "${CMAKE_MATCH_1}")
      if(case MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
        continue()
      endif()
      if(cases)
        string(APPEND cases ":")
      endif()
      string(APPEND cases "${suite}.${case}")
      math(EXPR count "${count} + 1")
      if(count EQUAL chunk)
        math(EXPR part "${part} + 1")
        _tavrolith_chunk("${program}" "${working_dir}" "${label}" "${timeout}" "${suite}#${part}" "${cases}")
        set(cases "")
        set(count 0)
      endif()
    endif()
  endforeach()
  _tavrolith_end_suite()
  if(group_cases)
    _tavrolith_chunk("${program}" "${working_dir}" "${label}" "${timeout}" "${group_names}" "${group_cases}")
  endif()
endfunction()

# The cases left of the suite that ends (all of a suite smaller than a chunk,
# or the last ones of a suite cut into chunks, then numbered as its last
# chunk) join the group of small suites, which becomes a test once it holds
# a chunk's worth. A macro: it works on tavrolith_add_test_chunks' variables.
macro(_tavrolith_end_suite)
  if(cases)
    set(piece "${suite}")
    if(part GREATER 0)
      math(EXPR part "${part} + 1")
      set(piece "${suite}#${part}")
    endif()
    if(group_cases)
      string(APPEND group_names "+")
      string(APPEND group_cases ":")
    endif()
    string(APPEND group_names "${piece}")
    string(APPEND group_cases "${cases}")
    math(EXPR group_count "${group_count} + ${count}")
    if(NOT group_count LESS chunk OR label STREQUAL "ui")
      _tavrolith_chunk("${program}" "${working_dir}" "${label}" "${timeout}" "${group_names}" "${group_cases}")
      set(group_names "")
      set(group_cases "")
      set(group_count 0)
    endif()
  endif()
endmacro()

# One CTest test: its name (a suite's, with the chunk's number when the
# suite has more than one, or the small suites' names joined by "+") and its
# cases as a GoogleTest filter.
function(_tavrolith_chunk program working_dir label timeout name cases)
  # A test starts once the machine's memory holds it, counted with every
  # build and test running on the machine (scripts/compile-gate says why);
  # its time limit also covers that wait.
  add_test("${name}" "${TAVROLITH_TEST_GATE}" --test "${label}" "${name}" "${program}" "--gtest_filter=${cases}")
  math(EXPR timeout "${timeout} * 2")
  set_tests_properties("${name}" PROPERTIES
    LABELS "${label}"
    TIMEOUT "${timeout}"
    WORKING_DIRECTORY "${working_dir}")
endfunction()
