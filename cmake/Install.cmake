# Installation and the Debian package.
#
#   cmake --install build [--prefix DIR]    (DIR defaults to /usr/local)
#     bin/zarn
#     share/zarn/zarn.HLP      the help file, found from bin/ as ../share/zarn
#     share/zarn/zarn.INI      the commented example configuration
#     share/man/man1/zarn.1    the manual page
#
#   cd build && cpack          zarn_<release>_<arch>.deb, installing the same
#                              files under /usr, with its run-time dependencies
#                              found by dpkg-shlibdeps
include(GNUInstallDirs)

install(TARGETS zarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/zarn.HLP ${PROJECT_SOURCE_DIR}/data/zarn.INI
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zarn)
install(FILES ${PROJECT_SOURCE_DIR}/doc/zarn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(ZARN_PACKAGE_MAINTAINER "Zarn maintainers <maintainers@zarn.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer and patcher for executable and data files")
set(CPACK_PACKAGE_DESCRIPTION
    "Zarn shows a file as text, as a hex dump or as x86 disassembly (8086 to 80386,
16/32-bit) in a terminal; bytes are edited in place, instructions are assembled
over code, strings are searched and replaced, blocks go to and from other files,
and DOS executable headers are read and edited.")
set(CPACK_PACKAGE_CONTACT "${ZARN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Alt-P to the device PRN hands the screen to lpr.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | lpr")
# Manual pages go into a Debian package compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManPages.cmake)
include(CPack)
