# One static library per source folder: every .cpp below the folder belongs to it, so adding a file
# needs no edit here. Headers are included by their path below src/ ("platform/os/Thread.h").
function(qv_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _srcs)
    # A folder whose code is still to come: an interface library keeps the dependency chain whole.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  # Compiled in batches like the rest, but for the files qvtool links (QV_QVTOOL_SOURCES, src/): qvtool
  # takes from the archives only the objects its commands call, and a batch would bring its neighbours'
  # display and sound calls with it.
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# Test code is built unoptimised with line tables only in the optimised build with debug info: most of
# its compile time goes to generating GoogleTest's expanded assertions (a precompiled header saves
# nothing there), and the code under test (the engine libraries) keeps the program's flags.
function(qv_test_code_options target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0;-g1>")
endfunction()

# One GoogleTest executable per test folder. Its tests are listed when ctest runs (the list is known
# only once the executable is built). By default ctest runs each GoogleTest suite as one test, all its
# cases in one process: a process per case spent more on starting the executable and its GL context
# than most cases take. PER_CASE makes each case a ctest test of its own (for suites whose cases carry
# costs, time-outs and order by name).
function(qv_test_suite name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _opt "PER_CASE" "" "")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  qv_test_code_options(${name})
  # GoogleTest's and the engine's headers are most of what a batch of tests parses: larger batches parse
  # them less often.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  target_link_libraries(${name} PRIVATE qv_testsupport ${_opt_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  # The software GL driver starts a render thread per core in every process by default; tests run
  # side by side, so each keeps QV_TEST_GL_THREADS (the programs the e2e tests start inherit it).
  string(CONCAT _environment "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;QV_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;"
                "LP_NUM_THREADS=${QV_TEST_GL_THREADS}")
  # The shared sample data set (tests/support/SampleSet.h), once its test has written it.
  if(QV_SAMPLE_SET_DIR)
    string(APPEND _environment ";QV_SAMPLE_SET=${QV_SAMPLE_SET_DIR}")
  endif()
  if(NOT _opt_PER_CASE)
    set(_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    string(CONCAT _content "set(QV_SUITE_EXE [==[$<TARGET_FILE:${name}>]==])\n"
                  "set(QV_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
                  "set(QV_SUITE_ENV [==[${_environment}]==])\n"
                  "set(QV_SUITE_FIXTURES [==[${QV_TEST_FIXTURES}]==])\n"
                  "set(QV_SUITE_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])\n"
                  "include([==[${PROJECT_SOURCE_DIR}/cmake/QvListSuites.cmake]==])\n")
    file(GENERATE OUTPUT "${_include}" CONTENT "${_content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # The discovery hands each element of a list-valued property on as a property of its own, which
  # would keep only the first variable: the environment is set on the listed tests afterwards.
  set(_env "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${_env}" "list(LENGTH ${name}_TESTS _count)\nif(_count GREATER 0)\n  set_tests_properties("
                       "\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${_environment}\")\n")
  # Include files later in the list (the suite's own properties) add their fixtures to these.
  file(APPEND "${_env}" "  set(${name}_FIXTURES [==[${QV_TEST_FIXTURES}]==])\n")
  if(QV_TEST_FIXTURES)
    file(APPEND "${_env}" "  set_tests_properties(\${${name}_TESTS} PROPERTIES FIXTURES_REQUIRED \"\${${name}_FIXTURES}\")\n")
  endif()
  file(APPEND "${_env}" "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_env}")
endfunction()

# A third-party library that a target may take from its archive instead: a target whose property
# QV_STATIC_DEPS is true links ARCHIVES (full paths, users first) in place of SHARED. The choice is made
# per linked program, so the engine's static libraries name each library once. Sanitizer and fuzz
# builds, and archives not installed, keep the shared library for everyone.
function(qv_link_third_party target scope shared)
  set(_archives)
  if(NOT QV_SANITIZE AND NOT QV_BUILD_FUZZ)
    foreach(_name IN LISTS ARGN)
      # libgomp and libstdc++ live with the compiler, the rest with the system's libraries.
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_name} OUTPUT_VARIABLE _path
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${_path}")
        find_library(_found_${_name} NAMES ${_name})
        set(_path "${_found_${_name}}")
      endif()
      if(NOT EXISTS "${_path}")
        set(_archives)
        break()
      endif()
      list(APPEND _archives "${_path}")
    endforeach()
  endif()
  if(NOT _archives)
    target_link_libraries(${target} ${scope} ${shared})
    return()
  endif()
  set(_static "$<BOOL:$<TARGET_PROPERTY:QV_STATIC_DEPS>>")
  target_link_libraries(${target} ${scope} "$<$<NOT:${_static}>:${shared}>")
  foreach(_path IN LISTS _archives)
    target_link_libraries(${target} ${scope} "$<${_static}:${_path}>")
  endforeach()
endfunction()
