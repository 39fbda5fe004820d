# The Debian package (scripts/package.sh): everything `cmake --install` puts in place, with
# the dependencies read off the binaries and the maintainer scripts that load the keyboard
# access rule. Configure with CMAKE_INSTALL_PREFIX=/usr so that the menu entries name the
# installed program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesselix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tesselix developers")
set(CPACK_PACKAGE_CONTACT "The Tesselix developers <developers@tesselix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for a gaming keyboard")
set(CPACK_PACKAGE_DESCRIPTION "Re-assigns the keyboard's keys, records and edits macros that the\n\
keyboard plays by itself, sets the lighting and per-key colours with a live\n\
preview, and switches, resets, backs up and restores the onboard profiles:\n\
everything is written into the keyboard's own memory. It lives in the\n\
notification area. The command-line tool tesselixctl does the same from\n\
scripts.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tesselix.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The device library lives in the program's own folder and is nobody else's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/lib/tesselix)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, qt6-translations-l10n")
set(TESSELIX_DEB_CONTROL ${CMAKE_BINARY_DIR}/deb-control)
file(MAKE_DIRECTORY ${TESSELIX_DEB_CONTROL})
file(COPY ${CMAKE_SOURCE_DIR}/resources/linux/postinst ${CMAKE_SOURCE_DIR}/resources/linux/postrm
    DESTINATION ${TESSELIX_DEB_CONTROL}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
        WORLD_EXECUTE)
# The log-in entry is the one file under /etc: the user's edits to it survive upgrades.
file(WRITE ${TESSELIX_DEB_CONTROL}/conffiles "/etc/xdg/autostart/tesselix.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${TESSELIX_DEB_CONTROL}/postinst ${TESSELIX_DEB_CONTROL}/postrm ${TESSELIX_DEB_CONTROL}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
