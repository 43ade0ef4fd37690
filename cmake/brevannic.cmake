# The kit as a library for other doors: libbrevannic.a (the kit and the platform in one object,
# only the public names global; tools/kit-archive.sh), the kit's public headers under
# include/brevannic/kit, a pkg-config file and a CMake package, all installed by `make install`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The kit is released with the door, under the same version.
set(BREVANNIC_VERSION ${ZM_VERSION})
file(GLOB BREVANNIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kit/include/kit/*.h)
set(BREVANNIC_ARCHIVE ${CMAKE_BINARY_DIR}/libbrevannic.a)

# Every public header on its own, compiled as C11 and as C++ (the kit's standard) with the
# project's warnings and strict prototypes: a C door includes any of them as a C++ door does.
foreach(header ${BREVANNIC_HEADERS})
  get_filename_component(name ${header} NAME_WE)
  foreach(lang c cpp)
    set(probe ${CMAKE_BINARY_DIR}/header-probes/${name}.${lang})
    file(CONFIGURE OUTPUT ${probe} CONTENT "#include <kit/${name}.h>\ntypedef int header_probe;\n")
    list(APPEND BREVANNIC_HEADER_PROBES ${probe})
  endforeach()
endforeach()
add_library(brevannic_header_probes OBJECT ${BREVANNIC_HEADER_PROBES})
target_include_directories(brevannic_header_probes PRIVATE ${CMAKE_SOURCE_DIR}/kit/include)
set_target_properties(brevannic_header_probes PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(brevannic_header_probes PRIVATE $<$<COMPILE_LANGUAGE:C>:-Wpedantic -Wstrict-prototypes>)
target_link_libraries(brevannic_header_probes PRIVATE zm_warnings)

# Static locals of inline code and templates become weak rather than GNU-unique symbols, which
# objcopy could not make local. A program linked statically behaves the same either way.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(kit PRIVATE -fno-gnu-unique)
  target_compile_options(platform PRIVATE -fno-gnu-unique)
endif()

# GNU ld joins the objects: it resolves section groups in a relocatable link, which lld does not.
find_program(BREVANNIC_LD NAMES ld.bfd ld REQUIRED)

add_custom_command(OUTPUT ${BREVANNIC_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E env LD=${BREVANNIC_LD} OBJCOPY=${CMAKE_OBJCOPY} AR=${CMAKE_AR} NM=${CMAKE_NM}
          ${CMAKE_SOURCE_DIR}/tools/kit-archive.sh ${BREVANNIC_ARCHIVE} ${CMAKE_SOURCE_DIR}/kit/include
          $<TARGET_OBJECTS:kit> $<TARGET_OBJECTS:platform>
  DEPENDS kit platform ${BREVANNIC_HEADERS}
          ${CMAKE_SOURCE_DIR}/tools/kit-archive.sh ${CMAKE_SOURCE_DIR}/tools/kit-public-names.sh
  COMMENT "Joining the kit and the platform into libbrevannic.a"
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(brevannic ALL DEPENDS ${BREVANNIC_ARCHIVE})

# The shared library libbrevannic.so.3 (soname with the major version): the kit's and the
# platform's sources built again as position-independent code, and a version script that leaves
# only the public headers' names global, under the version node BREVANNIC_3.
string(REGEX REPLACE "\\..*" "" BREVANNIC_SOVERSION ${BREVANNIC_VERSION})
set(BREVANNIC_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/brevannic.map)
add_custom_command(OUTPUT ${BREVANNIC_VERSION_SCRIPT}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/kit-version-script.sh ${BREVANNIC_VERSION_SCRIPT}
          ${CMAKE_SOURCE_DIR}/kit/include ${BREVANNIC_SOVERSION}
  DEPENDS ${BREVANNIC_HEADERS} ${CMAKE_SOURCE_DIR}/tools/kit-version-script.sh
          ${CMAKE_SOURCE_DIR}/tools/kit-public-names.sh
  COMMENT "Listing the kit's public names for the shared library"
  VERBATIM)
add_custom_target(brevannic_version_script DEPENDS ${BREVANNIC_VERSION_SCRIPT})
add_library(brevannic_shared SHARED ${KIT_SOURCES} ${PLATFORM_SOURCES})
add_dependencies(brevannic_shared brevannic_version_script)
set_target_properties(brevannic_shared PROPERTIES
  OUTPUT_NAME brevannic
  VERSION ${BREVANNIC_VERSION}
  SOVERSION ${BREVANNIC_SOVERSION}
  LINK_DEPENDS ${BREVANNIC_VERSION_SCRIPT}
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(brevannic_shared PRIVATE ${CMAKE_SOURCE_DIR}/kit/include ${CMAKE_SOURCE_DIR}/kit/src
                           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/src)
target_link_libraries(brevannic_shared PRIVATE PkgConfig::TELNET pthread util zm_warnings simd)
target_link_options(brevannic_shared PRIVATE -Wl,--version-script=${BREVANNIC_VERSION_SCRIPT})
# Every name the library uses is resolved by the libraries it names (the sanitizers' runtimes
# are not linked into a shared library, so their builds leave this check out).
if(NOT ZM_SANITIZE)
  target_link_options(brevannic_shared PRIVATE -Wl,--no-undefined)
endif()
# GNU-unique symbols stay global whatever the version script says.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(brevannic_shared PRIVATE -fno-gnu-unique)
endif()

set(BREVANNIC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Brevannic)
set(BREVANNIC_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/brevannic)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/BrevannicConfig.cmake.in
  ${CMAKE_BINARY_DIR}/BrevannicConfig.cmake
  INSTALL_DESTINATION ${BREVANNIC_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR BREVANNIC_INCLUDE_DIR)
# The configured file names the shared library by its full version and its soname.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/BrevannicConfigVersion.cmake
  VERSION ${BREVANNIC_VERSION} COMPATIBILITY SameMajorVersion)

install(FILES ${BREVANNIC_HEADERS} DESTINATION ${BREVANNIC_INCLUDE_DIR}/kit)
install(FILES ${BREVANNIC_ARCHIVE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS brevannic_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/BrevannicConfig.cmake ${CMAKE_BINARY_DIR}/BrevannicConfigVersion.cmake
  DESTINATION ${BREVANNIC_CMAKE_DIR})
# The pkg-config file names the prefix the tree is installed to, which `cmake --install --prefix`
# may choose only now: it is written at install time.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${BREVANNIC_INCLUDE_DIR}\")
  set(version \"${BREVANNIC_VERSION}\")
  foreach(module brevannic brevannic-static)
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/\${module}.pc.in\" \"${CMAKE_BINARY_DIR}/\${module}.pc\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
         TYPE FILE FILES \"${CMAKE_BINARY_DIR}/\${module}.pc\")
  endforeach()
")

# The kit's manual pages, section 3: brevannic(3) and a page per group of operations. Every name
# a page's NAME line lists besides its own gets a link to it, so `man 3 od_printf` opens od_disp(3).
file(GLOB BREVANNIC_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.3)
install(FILES ${BREVANNIC_MAN_PAGES} DESTINATION share/man/man3)
foreach(page ${BREVANNIC_MAN_PAGES})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  get_filename_component(page_file ${page} NAME)
  get_filename_component(page_name ${page} NAME_WE)
  file(READ ${page} page_text)
  if(NOT page_text MATCHES "\n\\.SH NAME\n([^\n]*) \\\\- ")
    message(FATAL_ERROR "${page}: no NAME line of the form \"name, name \\- what\"")
  endif()
  string(REPLACE ", " ";" page_names "${CMAKE_MATCH_1}")
  foreach(name ${page_names})
    if(NOT name STREQUAL page_name)
      install(CODE "file(CREATE_LINK ${page_file} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man3/${name}.3\" SYMBOLIC)")
    endif()
  endforeach()
endforeach()
