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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Whoever builds a package to hand on names themselves here; the default's example.org address
# reaches nobody.
set(WIREGAUGE_MAINTAINER "wireGauge authors <wiregauge@example.org>" CACHE STRING
    "The Maintainer of the Debian package, as Name <address>")
if(NOT WIREGAUGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
    message(FATAL_ERROR "WIREGAUGE_MAINTAINER is '${WIREGAUGE_MAINTAINER}': give it as "
                        "-DWIREGAUGE_MAINTAINER=\"Your Name <you@example.org>\"")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WIREGAUGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) reads the libraries the binary links, libxcb1 and libfreetype6
# among them, and writes Depends with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fontconfig, fonts-dejavu-core")
# The Debian menu entry (Fluxbox's generated menu lists it) comes with the package alone:
# update-menus reads /usr/share/menu only, and only for a package that dpkg has installed.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/postinst"
    "${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Read by the script below, which gives the package Debian's own layout.
set(CPACK_WIREGAUGE_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_WIREGAUGE_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_WIREGAUGE_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_WIREGAUGE_CHANGELOG "${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md")
set(CPACK_WIREGAUGE_STRIP "${CMAKE_STRIP}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/source_date.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake")
include(CPack)
