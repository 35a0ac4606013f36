# make deb: the Debian package pelorin_<version>_<arch>.deb, made by CPack
# from the install rules with the prefix /usr. Its dependencies are computed
# from the shared libraries the program links (dpkg-shlibdeps), the program
# is stripped, and the copyright and changelog files are those the install
# rules put in share/doc/pelorin.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelorin developers")
set(CPACK_PACKAGE_CONTACT "The Pelorin developers <pelorin@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor for GEDCOM genealogy files")
# The long description below the summary line (CPack puts the summary first
# and indents each line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pelorin shows a GEDCOM file one structure (a person, a family, a source, a
note) at a time, line by line as the file really is, in a terminal of at
least 80 by 25 characters. Lines are edited in place, added from a table of
the GEDCOM tags or deleted with the lines below them; cross-references are
followed, text is searched and replaced, families are printed and the file
is checked for broken links and bad lines. Every change is written to work
files on disk at once, so work survives a crash, and can be undone without
limit. Lines nobody edited are saved back byte for byte.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Owned by root in the package whoever builds it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
