# What `cmake --install` puts under the prefix: the program, its manual page and its bash
# completion, and nothing else (the subsystem libraries, tests and benchmarks stay in the build).
include(GNUInstallDirs)

install(TARGETS cardprep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# cardprep.exe carries the libraries it links statically: their licences go beside it, each
# source package's copyright file in licenses/<package>/ (the ones built from Debian's sources,
# zlib and the mingw-w64 runtime from Debian's mingw packages).
if(WIN32 AND CARDPREP_WINDOWS_LIBS_PREFIX)
  install(DIRECTORY ${CARDPREP_WINDOWS_LIBS_PREFIX}/share/licenses/
          DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses)
  install(FILES /usr/share/doc/libz-mingw-w64-dev/copyright
          DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses/zlib)
  install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright
          DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses/mingw-w64)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/doc/cardprep.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/cardprep.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME cardprep)

# The Debian package (`cpack -G DEB` in the build directory) holds exactly what is installed
# above, under /usr; its Depends come from the program's shared libraries (dpkg-shlibdeps).
if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME cardprep)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "the cardprep developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare SD and CompactFlash cards for an embedded boot ROM")
  set(CPACK_PACKAGE_DESCRIPTION
      "cardprep lays out an SD or CompactFlash card, or a card image file, so that the boot ROM of an\n"
      "embedded system-on-chip can boot from it: a master boot record with a FAT partition, a firmware\n"
      "partition with the boot firmware and its config blocks, and an extra partition that takes an\n"
      "image such as an ext3 root file system. It can also update the firmware of a card in place,\n"
      "write a file at a raw position, or report on a card.")
  string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "cardprep maintainers <maintainers@users.noreply.c-seed-96ae06d0.example>"
      CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
