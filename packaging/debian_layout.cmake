# Run by cpack on the staged files before it packs them: Debian keeps manual pages compressed
# and the licence under the name copyright; a plain `cmake --install` stays as it is.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# -n leaves the time and name out of the gzip header, so the same page packs to the same bytes.
execute_process(COMMAND gzip -9nf "${root}/${CPACK_WIREGAUGE_MANDIR}/man1/wireGauge.1"
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${CPACK_RESOURCE_FILE_LICENSE}" "${root}/${CPACK_WIREGAUGE_DOCDIR}/copyright")
