# Makes each GoogleTest suite of a test program a ctest test of its own:
#
#   add_gtest_suites(TARGET [LABELS ...] [PROPERTIES ...])
#
# One ctest test per suite, so Wine starts once per suite. CMake's own
# GoogleTest module makes a test of each case, and under Wine each one
# starts Wine, a second or more for a case of a few milliseconds. Its
# discovery would also run each program at every build.
#
# The suites are read from the sources at configure time, with the patterns
# that gtest_add_tests uses: TEST and TEST_F by their suite, TEST_P by its
# instantiations (Prefix/Suite). ctest's summary names a failing suite, and
# GoogleTest's output names the case; `tools/test -R Suite` runs one suite.
# A test macro of another form stops the configure, so no test goes unrun.
function(add_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LABELS;PROPERTIES")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(suites)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    if(NOT source MATCHES "\\.cpp$" OR NOT EXISTS ${source})
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX MATCHALL "(^|\n)[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z0-9_]+"
           macros "${text}")
    foreach(macro IN LISTS macros)
      string(REGEX REPLACE "^[\n \t]*([A-Z_]+)\\([ \t\r\n]*([A-Za-z0-9_]+)$" "\\1;\\2" parts "${macro}")
      list(GET parts 0 kind)
      list(GET parts 1 suite)
      if(kind STREQUAL "TEST" OR kind STREQUAL "TEST_F")
        list(APPEND suites ${suite})
      elseif(NOT kind STREQUAL "TEST_P")
        message(FATAL_ERROR "${source}: ${kind}(${suite}, ...) is not made a ctest test: "
                            "cmake/GTestSuites.cmake knows TEST, TEST_F and TEST_P")
      endif()
    endforeach()
    string(REGEX MATCHALL "INSTANTIATE_TEST_SUITE_P\\([ \t\r\n]*[A-Za-z0-9_]+,[ \t\r\n]*[A-Za-z0-9_]+"
           instantiations "${text}")
    foreach(instantiation IN LISTS instantiations)
      string(REGEX REPLACE "^INSTANTIATE_TEST_SUITE_P\\([ \t\r\n]*([A-Za-z0-9_]+),[ \t\r\n]*([A-Za-z0-9_]+)$"
             "\\1/\\2" suite "${instantiation}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    add_test(NAME ${suite} COMMAND ${target} --gtest_filter=${suite}.*)
    set_tests_properties(${suite} PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
  endforeach()
endfunction()
