# Run by CTest (cmake -P) before the tests of one GoogleTest executable: lists its suites and writes one
# add_test per suite into OUT, and one that runs the executable whole. Inputs: EXE, OUT, TARGET, WORKDIR, TIMEOUT
# (seconds per suite), WHOLE_TIMEOUT (seconds for the whole run). The tests' order (vorn_test_order, from
# VornTestOrder.cmake) is read when CTest includes OUT, so a new commit shuffles them anew without listing again.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}): ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(suite_count 0)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with '.', optionally followed by "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    math(EXPR suite_count "${suite_count} + 1")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==] \${vorn_test_order})\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
      "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${TIMEOUT} LABELS ${TARGET})\n")
  endif()
endforeach()
# Every suite in one process as well: state one suite leaves behind (a process-wide token, a cache, a message
# handler) fails the next one here, where a process per suite would hide it. Labelled "whole" too, so a quick local
# run can leave these out (ctest -LE whole). A program of one suite already runs whole as that suite.
if(NOT suite_count EQUAL 1)
  string(APPEND content
    "add_test([==[${TARGET}_whole]==] [==[${EXE}]==] \${vorn_test_order})\n"
    "set_tests_properties([==[${TARGET}_whole]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
    "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${WHOLE_TIMEOUT} LABELS [==[${TARGET};whole]==])\n")
endif()
file(WRITE "${OUT}" "${content}")
