# The door's version has one home, the project's version in CMakeLists.txt. The code takes it from
# a generated header (zm_version.h: the macro ZM_VERSION, a string literal); the manual pages'
# title lines, the Debian changelog's latest entry and the README's samples, which cannot include
# it, are checked against it whenever the tree is set up, so a release cannot carry two versions.
set(ZM_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${ZM_GENERATED_DIR}/zm_version.h CONTENT
"// Generated from the project's version in CMakeLists.txt: the door's version as a string literal.
#pragma once

#define ZM_VERSION \"@ZM_VERSION@\"
")

set(version_faults "")
file(GLOB version_pages ${CMAKE_SOURCE_DIR}/man/*.1 ${CMAKE_SOURCE_DIR}/man/*.3)
foreach(page ${version_pages})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(STRINGS ${page} title REGEX "^\\.TH " LIMIT_COUNT 1)
  get_filename_component(page_name ${page} NAME)
  if(page_name MATCHES "\\.1$")
    set(wanted "\"Zelko - Marva ${ZM_VERSION}\"")
  else()
    set(wanted "\"Brevannic ${ZM_VERSION}\"")
  endif()
  string(FIND "${title}" "${wanted}" at)
  if(at EQUAL -1)
    string(APPEND version_faults "  man/${page_name}: its .TH line does not name ${wanted}\n")
  endif()
endforeach()
set(changelog ${CMAKE_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^zelko-marva \\(${ZM_VERSION}\\) ")
  string(APPEND version_faults "  debian/changelog: its latest entry is not (${ZM_VERSION})\n")
endif()
# The README's samples of what zm prints and of the package files make deb writes name it as well.
set(readme ${CMAKE_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
file(READ ${readme} readme_text)
string(REGEX MATCHALL "(Zelko - Marva |zelko-marva_|zm-attach_)[0-9]+(\\.[0-9]+)*" readme_versions "${readme_text}")
foreach(named ${readme_versions})
  string(REGEX REPLACE "^[^0-9]+" "" named_version "${named}")
  if(NOT named_version STREQUAL ZM_VERSION)
    string(APPEND version_faults "  README.md: \"${named}\" is not ${ZM_VERSION}\n")
  endif()
endforeach()
if(version_faults)
  message(FATAL_ERROR "The version in CMakeLists.txt is ${ZM_VERSION}, but:\n${version_faults}")
endif()
