# Install rules and the Debian package: the programs and the sample board writer to bin/,
# the manual pages (compressed, as Debian keeps them) to share/man, the examples to
# share/doc/qvl/examples. `cmake --install build --prefix P` and `bash scripts/package`.
include(GNUInstallDirs)

# Installing never builds: the build is done first (scripts/package builds what it packs).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(QVL_INSTALLED_PROGRAMS qvldoor qvledit qvlscan qvlwatch qvlboard)
install(TARGETS ${QVL_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(QVL_MAN_PAGES qvldoor.1 qvledit.1 qvlscan.1 qvlwatch.1 qvlboard.1 qvl.5)
set(man_outputs "")
foreach(page ${QVL_MAN_PAGES})
  set(src ${CMAKE_SOURCE_DIR}/man/${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${src} > ${out}
    DEPENDS ${src} VERBATIM)
  list(APPEND man_outputs ${out})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(qvl_man ALL DEPENDS ${man_outputs})
# Everything an install takes, and nothing else (scripts/run and scripts/package build this).
add_custom_target(qvl_installable DEPENDS ${QVL_INSTALLED_PROGRAMS} qvl_man)

install(PROGRAMS examples/qvl-node.sh examples/qvl-enigma-bridge examples/qvl-expire-enigma
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/qvl-node@.socket examples/qvl-node@.service examples/inetd.conf
              examples/synchronet-door.txt examples/enigma-bbs-menu.hjson examples/crontab
              examples/README
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qvl maintainers <qvl@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "subscription door, editor and expiry tool for RemoteAccess-style boards")
set(CPACK_PACKAGE_DESCRIPTION
    "qvldoor signs a caller up for a subscription, qvledit edits the subscription file,\n\
qvlscan lowers the access of callers whose subscription has run out. qvlboard writes a\n\
sample board to try them on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qvl_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the libraries the programs link
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
include(CPack)
