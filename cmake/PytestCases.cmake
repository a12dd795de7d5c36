# Makes each pytest case in a folder a ctest test of its own, so that ctest
# lists, selects (-R, -L) and times them one by one.
#
#   add_pytest_cases(FOLDER)
#
# pytest lists the cases at configure time (conftest.py's --ctest-list). The
# list also says which cases need no screen and about how long each takes.
# "test_material.py::test_x[id]" becomes e2e.material.x[id], labelled e2e,
# or harness.material.x[id], labelled unit, for a case marked offscreen.
# End-to-end cases run on seats of their own. A case that cannot be named
# so (one in a class, say) stops the configure, so no test runs something
# else than its name says.
function(add_pytest_cases folder)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest"
    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
  if(missing)
    message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import pytest: install python3-pytest, "
                        "or configure with -DPython3_EXECUTABLE=<a python3 that has pytest>")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.py ${folder}/pytest.ini)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/pytest-cases.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1
            ${Python3_EXECUTABLE} -m pytest -q --ctest-list=${listing} ${folder}
    WORKING_DIRECTORY ${folder}
    OUTPUT_VARIABLE collected ERROR_VARIABLE collected
    RESULT_VARIABLE status)
  # 5 is pytest's "no tests ran": the listing runs none.
  if(NOT status EQUAL 5 OR NOT EXISTS ${listing})
    message(FATAL_ERROR "pytest could not list the cases in ${folder}:\n${collected}")
  endif()
  file(STRINGS ${listing} cases)
  foreach(case IN LISTS cases)
    if(NOT case MATCHES "^(unit|e2e)(-alone)? ([0-9.]+) test_([A-Za-z0-9_]+)\\.py::test_([^:]+)$")
      message(FATAL_ERROR "The pytest case '${case}' cannot be made a ctest test: cases must be "
                          "functions test_NAME at the top level of files test_MODULE.py")
    endif()
    set(label ${CMAKE_MATCH_1})
    set(alone ${CMAKE_MATCH_2})
    set(cost ${CMAKE_MATCH_3})
    set(module ${CMAKE_MATCH_4})
    set(test ${CMAKE_MATCH_5})
    if(label STREQUAL "unit")
      set(name harness.${module}.${test})
    else()
      set(name e2e.${module}.${test})
    endif()
    # Through the harness's runner, which runs the case in a copy of a
    # process that has pytest started already, or starts pytest itself.
    add_test(NAME ${name}
      COMMAND ${Python3_EXECUTABLE} -m harness.runner run -q test_${module}.py::test_${test}
      WORKING_DIRECTORY ${folder})
    # The harness finds everything else from the build tree.
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 120
      ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;MYGAME_BUILD=${CMAKE_BINARY_DIR};PYTHONPATH=${PROJECT_SOURCE_DIR}/tools")
    if(label STREQUAL "e2e")
      # One program on a screen at a time: each takes a seat
      # (docs/testing.md); the longest start first.
      set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS seats:1 COST ${cost})
    endif()
    if(alone)
      # Timed against the program's frames, which slow when others share
      # the machine.
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()
