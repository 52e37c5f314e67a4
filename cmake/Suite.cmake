# Helpers shared by every folder of the suite.

include(${CMAKE_CURRENT_LIST_DIR}/ServerClosure.cmake)

# Set by tools/fuzz for its mirror of the tree, whose literals are already GBK octal escapes
# (tools/gbk-literals.py), because clang has no -fexec-charset=GBK.
option(SUITE_GBK_ESCAPED "Sources hold their non-ASCII literals as GBK escapes" OFF)

# The system's own code keeps its texts in the ANSI code page (GBK) at run time.
function(suite_gbk_target target)
  if(SUITE_GBK_ESCAPED)
    return()
  endif()
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
endfunction()

# $<LINK_LIBRARY:RUNTIME_LOADED,lib>: a shared library that a program loads by its Windows name at
# run time (LoadLibrary) and that uses the program's own functions. The program uses none of its
# symbols, so --as-needed would leave it out of the program's libraries, and with it the export of
# the functions it calls: the library would then fail to load. This one library is kept.
set(CMAKE_LINK_LIBRARY_USING_RUNTIME_LOADED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_RUNTIME_LOADED_SUPPORTED TRUE)

# The tests' own code: compiled with SUITE_TEST_CODE_FLAGS besides the build's flags.
function(suite_test_code target)
  if(SUITE_TEST_CODE_FLAGS)
    target_compile_options(${target} PRIVATE ${SUITE_TEST_CODE_FLAGS})
  endif()
endfunction()

# suite_version_record(target [VERSION a.b.c.d]): writes the version (the project's when none is
# given; missing parts are 0) into a section of the target's file, where base::ReadFileVersion
# finds it, as a Windows module carries its version resource.
function(suite_version_record target)
  cmake_parse_arguments(V "" "VERSION" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${V_VERSION}.0.0.0.0")
  list(SUBLIST parts 0 4 parts)
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 build)
  list(GET parts 3 revision)
  math(EXPR SUITE_RECORD_MS "(${major} << 16) | ${minor}")
  math(EXPR SUITE_RECORD_LS "(${build} << 16) | ${revision}")
  set(SUITE_RECORD_VERSION "${major}.${minor}.${build}.${revision}")
  set(source ${CMAKE_BINARY_DIR}/version/VersionRecord-${SUITE_RECORD_VERSION}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionRecord.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:PlatformBase,INTERFACE_INCLUDE_DIRECTORIES>)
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
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} SuiteTestMain GTest::gtest GTest::gmock)
  suite_gbk_target(${T_NAME})
  suite_test_code(${T_NAME})
  # Tests are headless wherever they run; those that need a screen start an X server of their own.
  # Caches follow the temporary folder a test sets, not the cache folder of the person running it.
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT SUITE_DISPLAY=headless
               ENVIRONMENT_MODIFICATION XDG_CACHE_HOME=unset:
    DISCOVERY_TIMEOUT 60)
endfunction()

# suite_add_fuzz(NAME name LABEL label SOURCES ... LIBS ...)
# One fuzz target of a parser of outside input. Its seeds are in corpus/<name>/ beside the calling
# CMakeLists.txt and the inputs it once found faulty in ../inputs/<name>/.
#  - With SUITE_FUZZ: the libFuzzer program <build>/fuzz/<name>, and <build>/fuzz/<name>.dirs
#    naming both folders relative to the top of the tree, for tools/fuzz.
#  - With SUITE_TESTS: the test <name>_replay, which runs every file of both folders through the
#    same entry in the normal sanitized build, so every finding stays fixed.
function(suite_add_fuzz)
  cmake_parse_arguments(F "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  get_filename_component(inputs ${CMAKE_CURRENT_SOURCE_DIR}/../inputs/${F_NAME} ABSOLUTE)
  if(SUITE_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    suite_gbk_target(${F_NAME})
    file(RELATIVE_PATH corpus_rel ${PROJECT_SOURCE_DIR} ${corpus})
    file(RELATIVE_PATH inputs_rel ${PROJECT_SOURCE_DIR} ${inputs})
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.dirs "${corpus_rel}\n${inputs_rel}\n")
  endif()
  if(SUITE_TESTS)
    suite_add_test(NAME ${F_NAME}_replay LABEL ${F_LABEL}
      SOURCES ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz/ReplayTest.cpp LIBS ${F_LIBS})
    target_compile_definitions(${F_NAME}_replay PRIVATE SUITE_REPLAY_INPUTS="${corpus}|${inputs}"
                               SUITE_REPLAY_TARGET=${F_NAME})
    target_include_directories(${F_NAME}_replay PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz)
  endif()
endfunction()

# suite_add_resources(target BITMAP id file ... ICON id file ...)
# Builds the image files into the module that target becomes part of, as its bitmap and icon
# resources by number (base/Resources.h): a program or a shared library carries them itself; a
# static library hands them to every program and library it is linked into. Files are relative
# to the calling folder.
function(suite_add_resources target)
  set(entries "")
  set(arrays "")
  set(files "")
  set(index 0)
  set(args ${ARGN})
  list(LENGTH args count)
  while(count GREATER 2)
    list(POP_FRONT args kind id file)
    if(kind STREQUAL "BITMAP")
      set(kindName base::kResourceBitmap)
    elseif(kind STREQUAL "ICON")
      set(kindName base::kResourceIcon)
    else()
      message(FATAL_ERROR "suite_add_resources: ${kind} is neither BITMAP nor ICON")
    endif()
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 16 row)
    string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
    string(APPEND arrays "// ${shown}\nconst unsigned char kResource${index}[] = {\n    ${bytes}};\n")
    string(APPEND entries "    {${kindName}, ${id}, kResource${index}, sizeof kResource${index}},\n")
    list(APPEND files ${file})
    math(EXPR index "${index} + 1")
    list(LENGTH args count)
  endwhile()
  if(NOT count EQUAL 0 OR index EQUAL 0)
    message(FATAL_ERROR "suite_add_resources(${target}): give KIND id file for each resource")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}Resources.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The resources of ${target}, written by suite_add_resources.
#include <base/Resources.h>

namespace {
${arrays}
const base::ResourceTable::Entry kEntries[] = {
${entries}};
const base::ResourceTable kTable(kEntries, sizeof kEntries / sizeof kEntries[0]);
}  // namespace
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    # An object file nothing refers to would be left out of the archive's users: it goes on their
    # link line instead.
    add_library(${target}Resources OBJECT ${source})
    target_link_libraries(${target}Resources PRIVATE PlatformBase)
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${target}Resources>)
    add_dependencies(${target} ${target}Resources)
  else()
    # A server library takes the base layer from its program: only its headers here.
    target_sources(${target} PRIVATE ${source})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:PlatformBase,INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
endfunction()

# suite_codex_beside(target)
# Links the Codex libraries into the folder of a program (or test program), where its loaders'
# "./Codex64.dll" and "./Codex.dll" look: the program's own folder, as an installed program has
# them beside it. Call it after codex/ is configured.
function(suite_codex_beside target)
  if(NOT TARGET Codex64)
    return()
  endif()
  add_dependencies(${target} Codex Codex64)
  foreach(lib Codex Codex64)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${lib}>
              $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${lib}>
      VERBATIM)
  endforeach()
endfunction()

