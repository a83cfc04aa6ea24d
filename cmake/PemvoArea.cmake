# One static library per area of the source tree. Every area has a rank; an area may link only
# areas of a lower rank, so the layering stays one-way and visible.
#
#   pemvo_area(NAME utils RANK 10 DIR general/utils QT Core Gui Network LIBS spdlog::spdlog DEPS ...)
#
# Sources are picked up from the area's folder, so adding a file needs no edit here.

function(pemvo_area)
  cmake_parse_arguments(A "" "NAME;RANK;DIR" "QT;LIBS;DEPS" ${ARGN})
  set(target pemvo_${A_NAME})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.h)
  set_property(GLOBAL PROPERTY PEMVO_RANK_${A_NAME} ${A_RANK})
  set_property(GLOBAL PROPERTY PEMVO_DIR_${A_NAME} ${A_DIR})
  set_property(GLOBAL APPEND PROPERTY PEMVO_AREAS ${A_NAME})
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${PEMVO_WARNINGS})
  foreach(dep IN LISTS A_DEPS)
    get_property(dep_rank GLOBAL PROPERTY PEMVO_RANK_${dep})
    if(NOT DEFINED dep_rank OR dep_rank STREQUAL "")
      message(FATAL_ERROR "area ${A_NAME} depends on ${dep}, which is not declared before it")
    endif()
    if(NOT dep_rank LESS A_RANK)
      message(FATAL_ERROR "area ${A_NAME} (rank ${A_RANK}) may not depend on ${dep} (rank ${dep_rank})")
    endif()
    if(TARGET pemvo_${dep})
      target_link_libraries(${target} PUBLIC pemvo_${dep})
    endif()
  endforeach()
  foreach(q IN LISTS A_QT)
    target_link_libraries(${target} PUBLIC Qt6::${q})
  endforeach()
  target_link_libraries(${target} PUBLIC ${A_LIBS})
endfunction()
