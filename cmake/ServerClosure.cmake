# suite_link_server_closure(TARGET server ROOTS lib...): links an in-process server library
# (com_add_server) with everything the root libraries need except the platform layers of the
# loading program (base, drawing, windows, COM; see com_host_program), whose headers it still
# sees. The libraries below the roots are linked as files without the platform layers they name:
# static ones in one group, then shared ones by their file, outside packages and pkg-config
# modules by their targets and flags.
set(SUITE_SERVER_HOST_LIBS PlatformBase PlatformCom PlatformUi PlatformGdi)

# The link closure of the roots, host layers left out, in the order first met.
function(suite_server_closure out)
  set(result "")
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item IN_LIST seen OR item IN_LIST SUITE_SERVER_HOST_LIBS)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(APPEND queue ${deps})
        endif()
      endif()
    endif()
    list(APPEND result "${item}")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(suite_link_server_closure)
  cmake_parse_arguments(ARG "" "TARGET" "ROOTS" ${ARGN})
  suite_server_closure(LINKED ${ARG_ROOTS})
  set(ARCHIVES "")
  set(AFTER "")
  foreach(lib IN LISTS SUITE_SERVER_HOST_LIBS)
    target_include_directories(${ARG_TARGET} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  foreach(item IN LISTS LINKED)
    # The imported targets of other folders are not seen here: their packages are found again.
    if(NOT TARGET ${item} AND item MATCHES "^([A-Za-z0-9_]+)::" AND NOT CMAKE_MATCH_1 STREQUAL "PkgConfig")
      find_package(${CMAKE_MATCH_1} REQUIRED)
    endif()
    if(item MATCHES "^::@")
      continue()  # the markers CMake puts around links made in other folders
    elseif(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(type ${item} TYPE)
      if(imported)
        list(APPEND AFTER ${item})
      elseif(type STREQUAL "SHARED_LIBRARY")
        # A shared library keeps its own copies of what it links and exports only its classes.
        target_include_directories(${ARG_TARGET} PRIVATE
                                   $<TARGET_PROPERTY:${item},INTERFACE_INCLUDE_DIRECTORIES>)
        list(APPEND AFTER $<TARGET_FILE:${item}>)
        add_dependencies(${ARG_TARGET} ${item})
      elseif(NOT type STREQUAL "MODULE_LIBRARY")
        target_include_directories(${ARG_TARGET} PRIVATE
                                   $<TARGET_PROPERTY:${item},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${ARG_TARGET} PRIVATE
                                   $<TARGET_PROPERTY:${item},INTERFACE_COMPILE_DEFINITIONS>)
        if(type STREQUAL "STATIC_LIBRARY")
          list(APPEND ARCHIVES $<TARGET_FILE:${item}>)
          add_dependencies(${ARG_TARGET} ${item})
        endif()
      endif()
    elseif(item MATCHES "^PkgConfig::(.+)$")
      list(APPEND AFTER ${${CMAKE_MATCH_1}_LDFLAGS})
    else()
      list(APPEND AFTER ${item})
    endif()
  endforeach()
  # Everything else comes after the archives that call it: the linker records only the shared
  # libraries that answer references met before them.
  target_link_libraries(${ARG_TARGET} PRIVATE "-Wl,--start-group" ${ARCHIVES} "-Wl,--end-group"
                        ${AFTER})
endfunction()
