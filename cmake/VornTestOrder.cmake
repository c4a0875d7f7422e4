# Included by CTest, through every test program's include file, before the tests are listed: the order in which the
# test programs run their tests. Every run of one commit shuffles them the same way, with a seed taken from the
# commit, so an order dependence that a change brings in shows up in CI, and a failure replays with
#   <program> --gtest_shuffle --gtest_random_seed=<seed>
# VORN_TEST_SEED in the environment (1 to 99999) chooses another seed; a source tree that is not a git checkout
# (a release tarball) uses a fixed one. Inputs: vorn_git (the git program, may be empty), vorn_source_dir.
# The first program's include file works it out and says it, for all of them.
if(NOT DEFINED vorn_test_order)
  set(vorn_test_seed 1)
  set(vorn_test_seed_from "a fixed seed: the sources are not a git checkout")
  set(vorn_requested_seed "$ENV{VORN_TEST_SEED}")
  if(NOT vorn_requested_seed STREQUAL "")
    if(vorn_requested_seed MATCHES "^[0-9]+$" AND vorn_requested_seed GREATER 0 AND vorn_requested_seed LESS 100000)
      set(vorn_test_seed ${vorn_requested_seed})
      set(vorn_test_seed_from "VORN_TEST_SEED")
    else()
      message(WARNING "VORN_TEST_SEED=${vorn_requested_seed} is not a seed from 1 to 99999; the commit's is used")
      set(vorn_requested_seed "")
    endif()
  endif()
  if(vorn_requested_seed STREQUAL "" AND vorn_git)
    execute_process(COMMAND "${vorn_git}" rev-parse --show-toplevel --verify HEAD
      WORKING_DIRECTORY "${vorn_source_dir}"
      OUTPUT_VARIABLE vorn_checkout RESULT_VARIABLE vorn_git_result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE
      TIMEOUT 30)
    # Only the project's own checkout counts, not one that the unpacked sources happen to sit in.
    if(vorn_git_result EQUAL 0 AND vorn_checkout MATCHES "^(.*)\n([0-9a-f]+)$")
      set(vorn_commit "${CMAKE_MATCH_2}")
      file(REAL_PATH "${CMAKE_MATCH_1}" vorn_checkout_top)
      file(REAL_PATH "${vorn_source_dir}" vorn_source_top)
      if(vorn_checkout_top STREQUAL vorn_source_top)
        string(SUBSTRING "${vorn_commit}" 0 7 vorn_short_commit)
        math(EXPR vorn_test_seed "0x${vorn_short_commit} % 99999 + 1")
        set(vorn_test_seed_from "commit ${vorn_short_commit}")
      endif()
    endif()
  endif()
  set(vorn_test_order --gtest_shuffle --gtest_random_seed=${vorn_test_seed})
  message("Tests run shuffled with seed ${vorn_test_seed} (${vorn_test_seed_from}); a program replays its order with "
          "--gtest_shuffle --gtest_random_seed=${vorn_test_seed}")
endif()
