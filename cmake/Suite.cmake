# Helpers shared by every folder of the suite.

# The system's own code keeps its texts in the ANSI code page (GBK) at run time.
function(suite_gbk_target target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
endfunction()

# suite_add_test(NAME name LABEL s1|platform SOURCES ... LIBS ...)
# Builds one GoogleTest program and registers each of its cases with CTest under the label.
function(suite_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT SUITE_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  suite_gbk_target(${T_NAME})
  # Tests are headless wherever they run; those that need a screen start an X server of their own.
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT SUITE_DISPLAY=headless
    DISCOVERY_TIMEOUT 60)
endfunction()
