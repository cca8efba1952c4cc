# What a Linux desktop tool brings beside its programs, for cmake --install
# and the package alike: the man pages (share/man/man1), a systemd user unit
# (share/systemd/user, where systemd looks for /usr, /usr/local and
# ~/.local), an XDG autostart entry (share/velmar-pelvor: in etc/xdg/autostart
# it would start velmar for every user), bash completion
# (share/bash-completion/completions), the licence and the copyright file.
set(HX_MAN_PAGES velmar pelvor halvix)
foreach(page IN LISTS HX_MAN_PAGES)
  configure_file(docs/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES dist/completions/halvix dist/completions/velmar dist/completions/pelvor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The unit and the entry name the program by its full path, which is known
# only when installing (cmake --install --prefix, or the package's /usr):
# they are made then, each install in a directory of its own.
install(CODE "
  set(HX_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  string(RANDOM LENGTH 16 hx_tag)
  set(hx_made \"${PROJECT_BINARY_DIR}/dist/\${hx_tag}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/velmar.service.in\" \"\${hx_made}/velmar.service\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/velmar.desktop.in\" \"\${hx_made}/velmar.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/systemd/user\"
    TYPE FILE FILES \"\${hx_made}/velmar.service\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${HX_DATA_DESTINATION}\"
    TYPE FILE FILES \"\${hx_made}/velmar.desktop\")
  file(REMOVE_RECURSE \"\${hx_made}\")
")

# The copyright file: the licence, then the notice of every protocol file
# kept in third_party/ (their own permission notices, as they stand there).
file(READ LICENSE hx_license)
set(hx_copyright "velmar-pelvor\n\nAll files but those named below:\n\n${hx_license}")
file(GLOB_RECURSE hx_vendored CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} third_party/*.xml)
foreach(file IN LISTS hx_vendored)
  file(READ ${file} hx_text)
  if(hx_text MATCHES "<copyright>(.*)</copyright>")
    string(REGEX REPLACE "\n[ \t]+" "\n " hx_notice "${CMAKE_MATCH_1}")
    string(STRIP "${hx_notice}" hx_notice)
    string(APPEND hx_copyright "\n${file}:\n\n ${hx_notice}\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/dist/copyright CONTENT "${hx_copyright}")
install(FILES LICENSE ${PROJECT_BINARY_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmar-pelvor)
