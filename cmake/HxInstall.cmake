# cmake --install [--prefix P] (or DESTDIR=... cmake --install): the three
# programs in bin/ (each program's own CMakeLists), the message files and
# the examples in share/velmar-pelvor/, the READMEs in
# share/doc/velmar-pelvor/. The programs find the data directory from where
# they are themselves (HX_DATA_FROM_PROGRAM), so the tree works wherever it
# is installed or moved to.
include(GNUInstallDirs)
set(HX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/velmar-pelvor)
file(RELATIVE_PATH HX_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${HX_DATA_DESTINATION})

install(FILES installer/pelvor.msg DESTINATION ${HX_DATA_DESTINATION})
install(DIRECTORY examples/ DESTINATION ${HX_DATA_DESTINATION}/examples USE_SOURCE_PERMISSIONS)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmar-pelvor)
install(FILES host/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmar-pelvor RENAME host-README.md)
