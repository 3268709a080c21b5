# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.
# Only the program and its documents are installed: no tests, tools or libraries.

# Debian names a package's documentation folder after the package, all lower case; a folder
# given with -DCMAKE_INSTALL_DOCDIR still wins.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
    set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/wiregauge")
endif()

install(TARGETS wireGauge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/wireGauge.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows these pictures by their path next to it.
install(FILES docs/dock-in-slit.png docs/sizes-and-themes.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The Debian menu entry (Fluxbox's generated menu lists it) names the installed binary, so it is
# made at install time, once `cmake --install --prefix` has settled where the binary goes. Each
# binary path has a file of its own, so installs to two prefixes at once do not share one.
string(CONFIGURE [[
    set(binary "@CMAKE_INSTALL_BINDIR@/wireGauge")
    cmake_path(ABSOLUTE_PATH binary BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    string(SHA1 key "${binary}")
    set(entry "@CMAKE_CURRENT_BINARY_DIR@/menu-entries/${key}/wiregauge")
    file(WRITE "${entry}" "?package(wiregauge):needs=\"X11\" \
section=\"Applications/System/Monitoring\" title=\"wireGauge\" command=\"${binary}\"\n")
    set(menu_dir "@CMAKE_INSTALL_DATADIR@/menu")
    cmake_path(ABSOLUTE_PATH menu_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    file(INSTALL "${entry}" DESTINATION "${menu_dir}"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]] install_menu_entry @ONLY)
install(CODE "${install_menu_entry}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wiregauge)
set(CPACK_PACKAGE_VENDOR "the wireGauge authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network monitor dockapp for the Fluxbox slit")
# One paragraph, lines kept short for the package tools that show it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "wireGauge shows the live download and upload speed of one network interface"
    "in a square window of 64, 96 or 128 pixels that sits in the Fluxbox slit or"
    "the Openbox dock. It reads the kernel's byte counters, draws its face with a"
    "monospace TrueType font, and runs shell commands of the user's choice on"
    "mouse clicks.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the wireGauge authors")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) reads the libraries the binary links, libxcb1 and libfreetype6
# among them, and writes Depends with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fontconfig, fonts-dejavu-core")
# Read by the script below, which gives the package Debian's own layout.
set(CPACK_WIREGAUGE_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_WIREGAUGE_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake")
include(CPack)
