# One static library per area of the source tree. Every area has a rank; an area may link and
# include only areas of a lower rank, so the layering stays one-way and visible.
#
#   pemvo_area(NAME learn_core RANK 80 DIRS modules/learn/vendor modules/learn/im modules/learn/util
#              QT Core Network LIBS ... DEPS utils signalling platform)
#
# Sources are picked up from the area's folders (re-globbed at build time), so adding a file needs
# no edit here. An area whose folders hold no source yet is an interface library that only passes
# its dependencies on; it becomes a static library the first time a file appears.
# DEPS names the areas the area really uses; each must be declared earlier with a lower rank.

function(pemvo_area)
  cmake_parse_arguments(A "" "NAME;RANK" "DIRS;QT;LIBS;DEPS" ${ARGN})
  if(NOT A_NAME OR NOT A_RANK OR NOT A_DIRS)
    message(FATAL_ERROR "pemvo_area needs NAME, RANK and DIRS")
  endif()
  set(target pemvo_${A_NAME})
  set(sources)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
  endforeach()
  set_property(GLOBAL PROPERTY PEMVO_RANK_${A_NAME} ${A_RANK})
  set_property(GLOBAL PROPERTY PEMVO_DIRS_${A_NAME} ${A_DIRS})
  set_property(GLOBAL PROPERTY PEMVO_DEPS_${A_NAME} ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY PEMVO_AREAS ${A_NAME})

  set(dep_targets)
  foreach(dep IN LISTS A_DEPS)
    get_property(dep_rank GLOBAL PROPERTY PEMVO_RANK_${dep})
    if(NOT DEFINED dep_rank OR dep_rank STREQUAL "")
      message(FATAL_ERROR "area ${A_NAME} depends on ${dep}, which is not declared before it")
    endif()
    if(NOT dep_rank LESS A_RANK)
      message(FATAL_ERROR "area ${A_NAME} (rank ${A_RANK}) may not depend on ${dep} (rank ${dep_rank})")
    endif()
    list(APPEND dep_targets pemvo_${dep})
  endforeach()
  set(qt_targets)
  foreach(q IN LISTS A_QT)
    list(APPEND qt_targets Qt6::${q})
  endforeach()

  if(NOT sources)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${dep_targets})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${PEMVO_WARNINGS})
  target_link_libraries(${target} PUBLIC ${dep_targets} ${qt_targets} ${A_LIBS})
endfunction()

# The areas below `rank` (all of them when rank is empty), in the order they were declared.
function(pemvo_areas_below out rank)
  get_property(areas GLOBAL PROPERTY PEMVO_AREAS)
  set(result)
  foreach(area IN LISTS areas)
    get_property(r GLOBAL PROPERTY PEMVO_RANK_${area})
    if(rank STREQUAL "" OR r LESS rank)
      list(APPEND result ${area})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The area and every area it uses, directly or through others.
function(pemvo_area_closure out area)
  set(result ${area})
  set(pending ${area})
  while(pending)
    list(POP_FRONT pending current)
    get_property(deps GLOBAL PROPERTY PEMVO_DEPS_${current})
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes the area table (name, rank, folders; one area a line) that the include check reads.
function(pemvo_write_area_table file)
  get_property(areas GLOBAL PROPERTY PEMVO_AREAS)
  set(text "")
  foreach(area IN LISTS areas)
    get_property(rank GLOBAL PROPERTY PEMVO_RANK_${area})
    get_property(dirs GLOBAL PROPERTY PEMVO_DIRS_${area})
    list(JOIN dirs " " dirs_text)
    string(APPEND text "${area} ${rank} ${dirs_text}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()

# Fails the configuration when a source under `root` lies in no area's folder and in none of the
# extra folders given, so a file put in the wrong place is noticed instead of silently unbuilt.
function(pemvo_check_area_coverage root)
  set(extra ${ARGN})
  get_property(areas GLOBAL PROPERTY PEMVO_AREAS)
  set(folders ${extra})
  foreach(area IN LISTS areas)
    get_property(dirs GLOBAL PROPERTY PEMVO_DIRS_${area})
    list(APPEND folders ${dirs})
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.cpp ${root}/*.h)
  set(stray)
  foreach(file IN LISTS files)
    set(found FALSE)
    foreach(folder IN LISTS folders)
      string(FIND "${file}" "${folder}/" at)
      if(at EQUAL 0)
        set(found TRUE)
        break()
      endif()
    endforeach()
    if(NOT found)
      list(APPEND stray ${file})
    endif()
  endforeach()
  if(stray)
    list(JOIN stray "\n  " stray_text)
    message(FATAL_ERROR "These files under ${root} lie in no area's folder (see src/CMakeLists.txt):\n  ${stray_text}")
  endif()
endfunction()

# The areas the application's executable holds (the sign-in window and everything it uses) and
# the others, which make up the module it loads when one of their windows is first asked for.
function(pemvo_startup_split startup_out workspace_out)
  pemvo_area_closure(startup login)
  pemvo_areas_below(workspace "")
  list(REMOVE_ITEM workspace ${startup})
  set(${startup_out} ${startup} PARENT_SCOPE)
  set(${workspace_out} ${workspace} PARENT_SCOPE)
endfunction()

# The libraries outside the areas that the given areas link.
function(pemvo_external_libs out)
  get_property(areas GLOBAL PROPERTY PEMVO_AREAS)
  list(TRANSFORM areas PREPEND pemvo_ OUTPUT_VARIABLE area_targets)
  set(result)
  foreach(area IN LISTS ARGN)
    get_target_property(libs pemvo_${area} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      if(NOT lib IN_LIST area_targets AND NOT lib IN_LIST result)
        list(APPEND result ${lib})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Builds the given areas' compiled objects into `target`, with the libraries they link.
function(pemvo_add_area_objects target)
  foreach(area IN LISTS ARGN)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:pemvo_${area}>)
  endforeach()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  pemvo_external_libs(libs ${ARGN})
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# An executable that holds the areas the sign-in window needs and loads the rest from the
# workspace module: the application, and the test that loads the module as the application does.
function(pemvo_startup_executable target)
  pemvo_startup_split(startup workspace)
  pemvo_add_area_objects(${target} ${startup})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/app/WorkspaceLoader.cpp
                                   ${PROJECT_SOURCE_DIR}/src/app/WorkspaceLoader.h)
  # Only the libraries the executable itself calls are loaded at start; the module uses the
  # executable's copy of the lower areas, so the executable exports them.
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(${target} pemvo_workspace)
  target_compile_definitions(${target} PRIVATE PEMVO_WORKSPACE_MODULE="$<TARGET_FILE:pemvo_workspace>")
endfunction()
