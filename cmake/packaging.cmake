# Installing qlmr and its manual page, the Debian package, and the tests that check
# both (the manual renders cleanly and names every option of the help screen).

include(GNUInstallDirs)

set(QLMR_MANUAL ${PROJECT_SOURCE_DIR}/doc/qlmr.1)

install(TARGETS qlmr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The document reader lies beside qlmr, where qlmr looks for it.
if(TARGET qlmr-read)
  install(TARGETS qlmr-read RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Debian ships manual pages compressed; gzip -n keeps the archive free of the build
# time and the file name, so that two builds give the same bytes.
find_program(QLMR_GZIP gzip)
if(QLMR_GZIP)
  set(QLMR_MANUAL_GZ ${PROJECT_BINARY_DIR}/qlmr.1.gz)
  add_custom_command(
    OUTPUT ${QLMR_MANUAL_GZ}
    COMMAND ${QLMR_GZIP} -9 -n -c ${QLMR_MANUAL} > ${QLMR_MANUAL_GZ}
    DEPENDS ${QLMR_MANUAL}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(qlmr_manual ALL DEPENDS ${QLMR_MANUAL_GZ})
  install(FILES ${QLMR_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${QLMR_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# ---- The Debian package (cpack -G DEB) -------------------------------------------

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qlmr")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quillmare authors")
set(CPACK_PACKAGE_CONTACT "Quillmare authors <maintainers@users.noreply.c-seed-efd96327.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build a sorted word list from a set of files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qlmr reads every file that matches a mask, cuts the bytes into words at\n"
  "blanks and control bytes, filters them by length, digits, punctuation and\n"
  "repeated characters, and writes them sorted in byte order, each distinct\n"
  "word once, to a word list with a comment header and a statistics footer,\n"
  "for password audits and spell-check lists.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "qlmr")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# dpkg-shlibdeps names the exact libraries the binaries link (qlmr-read's document
# libraries too); without it they are named by hand.
find_program(QLMR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QLMR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  if(TARGET qlmr-read)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
           ", libarchive13, libpoppler-cpp0v5, libxml2, libseccomp2")
  endif()
endif()

include(CPack)

# ---- Tests ----------------------------------------------------------------------

if(BUILD_TESTING)
  set(QLMR_PACKAGING_TESTS ${PROJECT_SOURCE_DIR}/tests/packaging)

  # mandoc is the strictest checker; groff is what man(1) renders with on Debian.
  # Each one found must accept the page without a word.
  find_program(QLMR_MANDOC mandoc)
  find_program(QLMR_GROFF groff)
  if(QLMR_MANDOC OR QLMR_GROFF)
    set(mandoc_argument none)
    set(groff_argument none)
    if(QLMR_MANDOC)
      set(mandoc_argument ${QLMR_MANDOC})
    endif()
    if(QLMR_GROFF)
      set(groff_argument ${QLMR_GROFF})
    endif()
    add_test(NAME packaging.manual_lint
             COMMAND sh ${QLMR_PACKAGING_TESTS}/manual_lint.sh ${QLMR_MANUAL}
                     ${mandoc_argument} ${groff_argument})
  else()
    message(STATUS "Neither mandoc nor groff found: the manual page is not checked")
  endif()

  add_test(NAME packaging.help_matches_manual
           COMMAND sh ${QLMR_PACKAGING_TESTS}/help_manual_check.sh $<TARGET_FILE:qlmr>
                   ${QLMR_MANUAL})

  add_test(NAME packaging.install
           COMMAND sh ${QLMR_PACKAGING_TESTS}/install_check.sh ${CMAKE_COMMAND}
                   ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}
                   ${QLMR_MANUAL})

  find_program(QLMR_DPKG_DEB dpkg-deb)
  if(QLMR_DPKG_DEB)
    add_test(NAME packaging.deb
             COMMAND ${CMAKE_COMMAND} -E env CPACK=${CMAKE_CPACK_COMMAND}
                     sh ${QLMR_PACKAGING_TESTS}/deb_check.sh ${PROJECT_BINARY_DIR})
    # cpack stages a whole install and runs dpkg-shlibdeps; give it room.
    set_tests_properties(packaging.deb PROPERTIES TIMEOUT 300)
  else()
    message(STATUS "dpkg-deb not found: the Debian package is not checked")
  endif()

  set_property(TEST packaging.help_matches_manual packaging.install APPEND
               PROPERTY LABELS packaging)
  # Both install from the one build tree (install_manifest.txt, the staged files), so
  # under ctest -j they take turns.
  set_property(TEST packaging.install APPEND PROPERTY RESOURCE_LOCK qlmr_build_install)
  if(TEST packaging.manual_lint)
    set_property(TEST packaging.manual_lint APPEND PROPERTY LABELS packaging)
  endif()
  if(TEST packaging.deb)
    set_property(TEST packaging.deb APPEND PROPERTY LABELS packaging)
    set_property(TEST packaging.deb APPEND PROPERTY RESOURCE_LOCK qlmr_build_install)
  endif()
endif()
