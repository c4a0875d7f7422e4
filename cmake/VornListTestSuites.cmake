# Run by CTest (cmake -P) before the tests of one GoogleTest executable: lists its suites and cases and writes into
# OUT the entries that run them, each a process of its own:
# - one per suite, or, for a suite of more than CASES_PER_ENTRY cases, several that share its cases out (every n-th
#   case to each), named "<Suite>_<i>of<n>", so that no entry of a program whose cases each take long (the whole
#   application started per case) runs near its timeout on a slow machine;
# - one that runs the executable whole, so that state one suite leaves behind (a process-wide token, a cache, a
#   message handler) fails the next one, where a process per suite would hide it; or, for a program of more than
#   CASES_PER_WHOLE_RUN cases, several that share out all its cases the same way ("<target>_whole_<i>of<n>"). Such a
#   share mixes the cases of every suite and runs them twice in one process, so that what a case leaves behind also
#   meets the cases that run before it the first time round, and itself: the pairs that a whole run would bring
#   together across shares are made up for by every order twice within one.
# Inputs: EXE, OUT, TARGET, WORKDIR, TIMEOUT (seconds per suite entry), WHOLE_TIMEOUT (seconds per whole run),
# CASES_PER_ENTRY and CASES_PER_WHOLE_RUN (0 for no limit). The tests' order (vorn_test_order, from
# VornTestOrder.cmake) is read when CTest includes OUT, so a new commit shuffles them anew without listing again.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}): ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(all_cases "")
set(suite "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with '.', optionally followed by "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
      continue()
    endif()
    list(APPEND suites "${suite}")
    list(LENGTH suites suite_index)
    set(suite_cases_${suite_index} "")
  # Case lines are indented, optionally followed by "  # GetParam() = ...".
  elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([^ #]+)( .*)?$")
    set(case "${CMAKE_MATCH_1}")
    if(case MATCHES "^DISABLED_")
      continue()
    endif()
    list(APPEND suite_cases_${suite_index} "${suite}.${case}")
    list(APPEND all_cases "${suite}.${case}")
  endif()
endforeach()

# Into OUT_FILTERS, `count` gtest filters that share out CASES: every count-th case to each.
function(vorn_share_out cases count out_filters)
  set(filters "")
  foreach(shard RANGE 1 ${count})
    set(filter_${shard} "")
  endforeach()
  set(position 0)
  foreach(name IN LISTS ${cases})
    math(EXPR shard "${position} % ${count} + 1")
    if(filter_${shard} STREQUAL "")
      set(filter_${shard} "${name}")
    else()
      string(APPEND filter_${shard} ":${name}")
    endif()
    math(EXPR position "${position} + 1")
  endforeach()
  foreach(shard RANGE 1 ${count})
    list(APPEND filters "${filter_${shard}}")
  endforeach()
  set(${out_filters} "${filters}" PARENT_SCOPE)
endfunction()

# How many entries share out `case_count` cases of at most `limit` each (0: no limit).
function(vorn_share_count case_count limit out_count)
  set(count 1)
  if(limit GREATER 0 AND case_count GREATER limit)
    math(EXPR count "(${case_count} + ${limit} - 1) / ${limit}")
  endif()
  set(${out_count} ${count} PARENT_SCOPE)
endfunction()

set(content "")
# One entry: its name, gtest filter, extra arguments, timeout and labels.
macro(vorn_entry name filter arguments timeout labels)
  string(APPEND content
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==] ${arguments} \${vorn_test_order})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
    "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${timeout} LABELS [==[${labels}]==])\n")
endmacro()

list(LENGTH suites suite_count)
set(suite_index 0)
foreach(suite IN LISTS suites)
  math(EXPR suite_index "${suite_index} + 1")
  list(LENGTH suite_cases_${suite_index} case_count)
  vorn_share_count(${case_count} ${CASES_PER_ENTRY} shards)
  if(shards EQUAL 1)
    vorn_entry("${suite}" "${suite}.*" "" ${TIMEOUT} "${TARGET}")
  else()
    vorn_share_out(suite_cases_${suite_index} ${shards} filters)
    set(shard 0)
    foreach(filter IN LISTS filters)
      math(EXPR shard "${shard} + 1")
      vorn_entry("${suite}_${shard}of${shards}" "${filter}" "" ${TIMEOUT} "${TARGET}")
    endforeach()
  endif()
endforeach()

# Labelled "whole" too, so a quick local run can leave these out (ctest -LE whole). A program of one suite already
# runs whole as that suite.
if(NOT suite_count EQUAL 1)
  list(LENGTH all_cases case_count)
  vorn_share_count(${case_count} ${CASES_PER_WHOLE_RUN} shards)
  if(shards EQUAL 1)
    vorn_entry("${TARGET}_whole" "*" "" ${WHOLE_TIMEOUT} "${TARGET};whole")
  else()
    vorn_share_out(all_cases ${shards} filters)
    set(shard 0)
    foreach(filter IN LISTS filters)
      math(EXPR shard "${shard} + 1")
      vorn_entry("${TARGET}_whole_${shard}of${shards}" "${filter}" "--gtest_repeat=2" ${WHOLE_TIMEOUT}
                 "${TARGET};whole")
    endforeach()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
