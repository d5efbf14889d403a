# Read by ctest (TEST_INCLUDE_FILES), not by the configure step: lists the GoogleTest suites of one test
# executable and adds one test per suite, which runs all of that suite's cases in one process.
# Set by the including file: QV_SUITE_EXE, QV_SUITE_DIR (working folder), QV_SUITE_ENV (a list),
# QV_SUITE_FIXTURES (fixtures every suite requires, a list), QV_SUITE_OUT (the file the tests are written to).
#
# The list is kept beside the executable and made again only when the executable is newer, so a
# repeated ctest call does not start every executable to ask it.
if(NOT EXISTS "${QV_SUITE_EXE}")
  return()
endif()
set(_format "# suites, format 2")
set(_kept "")
if(EXISTS "${QV_SUITE_OUT}")
  file(STRINGS "${QV_SUITE_OUT}" _kept LIMIT_COUNT 1)
endif()
if(NOT _kept STREQUAL _format OR "${QV_SUITE_EXE}" IS_NEWER_THAN "${QV_SUITE_OUT}")
  execute_process(COMMAND "${QV_SUITE_EXE}" --gtest_list_tests WORKING_DIRECTORY "${QV_SUITE_DIR}"
                  OUTPUT_VARIABLE _listed ERROR_VARIABLE _listed_err RESULT_VARIABLE _status TIMEOUT 60)
  get_filename_component(_exe_name "${QV_SUITE_EXE}" NAME)
  set(_tests "${_format}\n")
  if(NOT _status EQUAL 0)
    # A test that fails with the reason, so a broken executable shows in the results.
    string(APPEND _tests "add_test([==[${_exe_name}_cannot_list_its_tests]==] \"${CMAKE_COMMAND}\" -E echo "
                         "[==[${_exe_name} --gtest_list_tests failed (${_status}): ${_listed_err}]==])\n"
                         "set_tests_properties([==[${_exe_name}_cannot_list_its_tests]==] PROPERTIES WILL_FAIL TRUE)\n")
  else()
    string(REPLACE "\n" ";" _lines "${_listed}")
    foreach(_line IN LISTS _lines)
      # "Suite." or "Prefix/Suite/0.  # TypeParam = int"; case lines start with blanks.
      if(_line MATCHES "^([^ #][^ ]*)\\.")
        set(_suite "${CMAKE_MATCH_1}")
        string(APPEND _tests "add_test([==[${_suite}]==] \"${QV_SUITE_EXE}\" [==[--gtest_filter=${_suite}.*]==])\n"
                             "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY "
                             "[==[${QV_SUITE_DIR}]==] ENVIRONMENT [==[${QV_SUITE_ENV}]==])\n"
                             "list(APPEND _qv_listed_suites [==[${_suite}]==])\n")
      endif()
    endforeach()
  endif()
  if(NOT _status EQUAL 0)
    # Not kept: the next ctest run asks again.
    file(WRITE "${QV_SUITE_OUT}.failed" "${_tests}")
    include("${QV_SUITE_OUT}.failed")
    return()
  endif()
  file(WRITE "${QV_SUITE_OUT}" "${_tests}")
endif()
set(_qv_listed_suites "")
include("${QV_SUITE_OUT}")
if(QV_SUITE_FIXTURES AND _qv_listed_suites)
  set_tests_properties(${_qv_listed_suites} PROPERTIES FIXTURES_REQUIRED "${QV_SUITE_FIXTURES}")
endif()
