# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh).
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_CONTACT "Kestrova <support@kestrova.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scheduler for organisations run on volunteers")
set(CPACK_PACKAGE_DESCRIPTION [[
A coordinator keeps one roster file per organisation: the people and
households, the roles they fill, the events that need them, who is away when,
and the rules about who may serve together. Kestrova fills the schedule
automatically, lets the coordinator adjust it by hand and shares roster files
between several copies of the program.

The package holds the window program kestrova, the command-line tool
kestrova-cli and the update program tolvar.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.kestrova.org/)
# The libraries come from dpkg-shlibdeps (Qt's X11 platform plugin comes with libqt6gui6);
# xdg-utils hands mail to the user's mail program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
