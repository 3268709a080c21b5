# Run by cpack on the staged files before it packs them: Debian keeps manual pages compressed
# and the licence under the name copyright; a plain `cmake --install` stays as it is.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# -n leaves the time and name out of the gzip header, so the same page packs to the same bytes.
execute_process(COMMAND gzip -9nf "${root}/${CPACK_WIREGAUGE_MANDIR}/man1/wireGauge.1"
                COMMAND_ERROR_IS_FATAL ANY)
set(copyright "${root}/${CPACK_WIREGAUGE_DOCDIR}/copyright")
file(COPY_FILE "${CPACK_RESOURCE_FILE_LICENSE}" "${copyright}")
file(CHMOD "${copyright}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The staged folders were made under the umask of whoever builds the package; installed, they
# must be open to every user (the files already carry the modes the install gave them).
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}")
        file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
