# Run by cpack on the staged files before it packs them: gives the package Debian's layout and
# the files Debian asks of it. A plain `cmake --install` stays as it is.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_WIREGAUGE_DOCDIR}")
set(packaging "${CMAKE_CURRENT_LIST_DIR}")

# Stripped as Debian's own packages are: the compiler's .comment and .note sections carry
# nothing the program needs.
if(NOT CPACK_WIREGAUGE_STRIP)
    message(FATAL_ERROR "no strip program was found: install binutils and configure again")
endif()
execute_process(COMMAND "${CPACK_WIREGAUGE_STRIP}" --remove-section=.comment --remove-section=.note
                        "${root}/${CPACK_WIREGAUGE_BINDIR}/wireGauge"
                COMMAND_ERROR_IS_FATAL ANY)

# -n leaves the time and name out of the gzip header, so the same text packs to the same bytes.
execute_process(COMMAND gzip -9nf "${root}/${CPACK_WIREGAUGE_MANDIR}/man1/wireGauge.1"
                COMMAND_ERROR_IS_FATAL ANY)

# The changelog in Debian's format, made from CHANGELOG.md; its newest entry is this version.
execute_process(COMMAND awk -v package=${CPACK_PACKAGE_NAME}
                        -v "maintainer=${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
                        -f "${packaging}/debian/changelog.awk" "${CPACK_WIREGAUGE_CHANGELOG}"
                OUTPUT_FILE "${docdir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS "${docdir}/changelog" newest LIMIT_COUNT 1 REGEX "^[^ ]+ \\([^)]*\\)")
string(REGEX REPLACE "^[^ ]+ \\(([^)]*)\\).*" "\\1" newest "${newest}")
if(NOT newest STREQUAL CPACK_PACKAGE_VERSION)
    message(FATAL_ERROR "CHANGELOG.md's newest section is version ${newest}, not "
                        "${CPACK_PACKAGE_VERSION}: add a '## ${CPACK_PACKAGE_VERSION} (YYYY-MM-DD)' "
                        "section at its top")
endif()
execute_process(COMMAND gzip -9nf "${docdir}/changelog" COMMAND_ERROR_IS_FATAL ANY)

# Debian keeps the licence as copyright, in its machine-readable form, instead of LICENSE.
file(READ "${CPACK_RESOURCE_FILE_LICENSE}" licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line: "
                        "write packaging/debian_layout.cmake's copyright file for the new one")
endif()
set(holders "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text "${text}")
file(REMOVE "${docdir}/LICENSE")
file(WRITE "${docdir}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: wireGauge

Files: *
Copyright: ${holders}
License: Expat
 ${text}
")

# The Debian menu entry, for the package alone: update-menus reads /usr/share/menu only, and only
# the entries of installed packages.
file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/menu/wiregauge"
     "?package(${CPACK_PACKAGE_NAME}):needs=\"X11\" section=\"Applications/System/Monitoring\" \
title=\"wireGauge\" command=\"${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_WIREGAUGE_BINDIR}/wireGauge\"\n")

# The staged files were made under the umask of whoever builds the package; installed, they
# must be open to every user.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    elseif(NOT entry STREQUAL "${root}/${CPACK_WIREGAUGE_BINDIR}/wireGauge")
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
