# A Debian package of everything cmake --install puts in place:
#   cpack -G DEB        (in the build directory)
# gives velmar-pelvor_VERSION_ARCH.deb. Its Depends are computed from the
# programs' libraries by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmar-pelvor)
set(CPACK_PACKAGE_VENDOR "The velmar and pelvor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pointer server of a second pointing device, and its installer")
set(CPACK_PACKAGE_DESCRIPTION "velmar gives a second pointing device, held beside the ordinary mouse,
one action: scrolling the window under the ordinary pointer, a magnifier
that the device carries over the screen, or moving windows, on its
embedded desktop, on X11 or on wlroots Wayland compositors such as sway.
pelvor installs the package's files with numbered backups and restores
them; halvix works with the host prefix from the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The velmar and pelvor developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Everything is installed without a component of its own. Named, that
# component is what cpack installs, and its list of files goes to
# install_manifest_Unspecified.txt: build/install_manifest.txt stays the
# list of the user's own cmake --install, which uninstalls it.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
