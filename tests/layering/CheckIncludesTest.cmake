# The include check on small fixture trees: each case writes a tree, runs the check and compares
# the outcome (and, for a failure, the report) with what is expected.
#
#   cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<scratch folder> -P CheckIncludesTest.cmake

if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<scratch folder> -P CheckIncludesTest.cmake")
endif()

# Areas of the fixtures: two with folders side by side, one spread over two folders, and two
# nested under a common folder.
set(area_table [[
low 10 low
core 15 core/a core/b
high 20 high
sig 12 plat/sig
media 13 plat/media
]])

set(failures)

# check_case(<name> PASS|FAIL <report regex or "">  <path> <content> [<path> <content>...])
function(check_case name expected report)
  set(tree ${WORK}/${name})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/areas.txt "${area_table}")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path content)
    file(WRITE ${tree}/${path} "${content}\n")
  endwhile()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DAREAS=${tree}/areas.txt -DROOT=${tree} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(outcome PASS)
  else()
    set(outcome FAIL)
  endif()
  if(NOT outcome STREQUAL expected)
    set(failures ${failures} "${name}: expected ${expected}, got ${outcome}:\n${output}" PARENT_SCOPE)
    return()
  endif()
  if(report AND NOT output MATCHES "${report}")
    set(failures ${failures} "${name}: the report does not match \"${report}\":\n${output}" PARENT_SCOPE)
    return()
  endif()
  message(STATUS "${name}: ${outcome} as expected")
endfunction()

check_case(upward_include FAIL
  [[src/low/Low\.cpp:3: includes "high/High\.h" of area high \(rank 20\) from area low \(rank 10\)]]
  src/low/Low.cpp [[#include "low/Low.h"

#include "high/High.h"]]
  src/low/Low.h [[#pragma once]]
  src/high/High.h [[#pragma once]])

check_case(downward_and_own_includes PASS ""
  src/high/High.cpp [[#include "high/High.h"
#include "low/Low.h"
#include "core/a/A.h"]]
  src/high/High.h [[#pragma once]]
  src/low/Low.h [[#pragma once]]
  src/core/a/A.h [[#pragma once]])

check_case(one_area_over_two_folders PASS ""
  src/core/a/A.cpp [[#include "core/b/B.h"]]
  src/core/b/B.h [[#include "low/Low.h"]]
  src/low/Low.h [[#pragma once]])

check_case(from_a_second_folder_upward FAIL [[src/core/b/B\.h:1: includes "high/High\.h"]]
  src/core/b/B.h [[#include "high/High.h"]]
  src/high/High.h [[#pragma once]])

check_case(relative_include_upward FAIL [[src/low/Low\.cpp:1: includes "\.\./high/High\.h" of area high]]
  src/low/Low.cpp [[#include "../high/High.h"]]
  src/high/High.h [[#pragma once]])

check_case(relative_include_within_the_area PASS ""
  src/high/High.cpp [[#include "High.h"
#include "../low/Low.h"]]
  src/high/High.h [[#pragma once]]
  src/low/Low.h [[#pragma once]])

check_case(angle_brackets_and_spacing FAIL [[src/low/Low\.cpp:2: includes "high/High\.h"]]
  src/low/Low.cpp [[#include <QString>
  #  include <high/High.h>]]
  src/high/High.h [[#pragma once]])

check_case(nested_folders_by_the_longest_match FAIL
  [[src/plat/sig/Sig\.cpp:2: includes "plat/media/Engine\.h" of area media \(rank 13\) from area sig \(rank 12\)]]
  src/plat/sig/Sig.cpp [[#include "low/Low.h"
#include "plat/media/Engine.h"]]
  src/plat/media/Engine.cpp [[#include "plat/sig/Sig.h"]]
  src/low/Low.h [[#pragma once]])

check_case(a_test_includes_above_its_area FAIL [[tests/low/LowTest\.cpp:2: includes "high/High\.h"]]
  tests/low/LowTest.cpp [[#include "support/TestSupport.h"
#include "high/High.h"]]
  src/high/High.h [[#pragma once]])

check_case(every_upward_include_is_reported FAIL "2 include\\(s\\) point at an area"
  src/low/One.cpp [[#include "high/High.h"]]
  src/core/a/Two.cpp [[#include <gtest/gtest.h>
#include "high/Other.h"]])

check_case(files_and_includes_outside_every_area PASS ""
  src/app/main.cpp [[#include "high/High.h"]]
  tests/support/Fake.cpp [[#include "high/High.h"]]
  src/low/Low.cpp [[#include "support/TestSupport.h"
#include <vector>
// #include "high/High.h" is not an include]])

if(failures)
  list(JOIN failures "\n\n" text)
  message(FATAL_ERROR "${text}")
endif()
