# The door's seam to the platform: the door reaches the platform only through the headers below,
# for what the kit does not give it. Run as a build step (cmake -P) over the door's sources; any
# other `#include "platform/..."` under door/ fails the build with the file and line.
#
#   clock.h        the time of day and the tick count (error-log stamps, zm3.cfg's wait)
#   dos.h          files by their DOS names: zm3.cfg, ZMERROR.DAT, the file lists
#   text_reader.h  the file lists read a block at a time
#   wait.h         the door's own pauses, and the page prompt's send of the page with a brief look
#                  for the caller's answer before the kit's key wait
#   conio.h        clear to the end of the line on the local screen (drawing.h)
#   console.h      the local-only "MS-DOS Error" line of the error log
#
# Inputs: DOOR_DIR (the door's folder), STAMP (written when the check passes).
cmake_minimum_required(VERSION 3.20)
set(allowed clock.h dos.h text_reader.h wait.h conio.h console.h)

file(GLOB_RECURSE sources ${DOOR_DIR}/*.cpp ${DOOR_DIR}/*.h)
set(faults "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/([^\">]*)[\">].*" "\\1" header "${line}")
    if(NOT header IN_LIST allowed)
      file(RELATIVE_PATH name ${DOOR_DIR}/.. ${source})
      string(APPEND faults "  ${name}: platform/${header}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The door includes platform headers outside its seam (cmake/door-seam.cmake "
                      "lists the allowed ones; reach the rest through the kit):\n${faults}")
endif()
file(WRITE ${STAMP} "")
