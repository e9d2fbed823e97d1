# tarnel_suite_tests(<target> PREFIX <prefix> TIMEOUT <seconds> LABEL <label> ENVIRONMENT <list>)
#
# One CTest test a Google Test suite of the program: "<prefix><Suite>", running the program with
# --gtest_filter=<Suite>.*. The suites are listed when the tests run (as gtest_discover_tests does
# in its PRE_TEST mode), not when the program is built, and listed again whenever the program is
# newer than the list. A case still runs in a process with only its own suite's cases before it,
# and its failure names its suite; the program run whole beside it shows what a case leaves to the
# other suites. A start of a test program costs a fifth of a second under the sanitizers, more
# than most cases take: a process a suite instead of a case spares some 2,400 starts a run.
function(tarnel_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT;LABEL" "ENVIRONMENT")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(list_file "${dir}/${target}_suites.cmake")
  set(include_file "${dir}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe \"$<TARGET_FILE:${target}>\")
set(list_file \"${list_file}\")
# A folder that builds only some programs (the optimised runs' folder) lists the others as not
# built, as gtest_discover_tests does; a run by label leaves them out.
if(NOT EXISTS \"\${exe}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS \"\${list_file}\" OR \"\${exe}\" IS_NEWER_THAN \"\${list_file}\")
  execute_process(COMMAND \"\${exe}\" --gtest_list_tests WORKING_DIRECTORY \"${dir}\"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"${target} --gtest_list_tests failed (\${rc})\")
  endif()
  set(text \"\")
  # The cases' parameters may hold brackets and semicolons, which would split the lines wrongly.
  foreach(c \";\" \"[\" \"]\")
    string(REPLACE \"\${c}\" \"\" out \"\${out}\")
  endforeach()
  string(REPLACE \"\\n\" \";\" lines \"\${out}\")
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column and ends with its dot, before any comment
    # (typed suites name their type after it); its cases follow, indented.
    if(line MATCHES \"^([A-Za-z0-9_/]+)\\\\.\")
      set(suite \"\${CMAKE_MATCH_1}\")
      if(NOT suite MATCHES \"^DISABLED_\")
        string(APPEND text \"add_test([=[${arg_PREFIX}\${suite}]=] \\\"\${exe}\\\" [=[--gtest_filter=\${suite}.*]=])\\n\")
        string(APPEND text \"set_tests_properties([=[${arg_PREFIX}\${suite}]=] PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS ${arg_LABEL} WORKING_DIRECTORY [=[${dir}]=] ENVIRONMENT [=[${arg_ENVIRONMENT}]=])\\n\")
      endif()
    endif()
  endforeach()
  file(WRITE \"\${list_file}\" \"\${text}\")
endif()
include(\"\${list_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
