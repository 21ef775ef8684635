# Installing and packaging: the window programs and the renderers into bin, the scenes into share/segtrace/scenes,
# and a Debian package for i386 (cpack -G DEB in the build folder).

set(SEGTRACE_INSTALLED_PROGRAMS segtrace-render)
foreach(level IN LISTS SEGTRACE_LEVELS)
    list(APPEND SEGTRACE_INSTALLED_PROGRAMS segtrace-${level} segtrace-render-${level})
endforeach()
install(TARGETS ${SEGTRACE_INSTALLED_PROGRAMS} RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenes/ DESTINATION share/segtrace/scenes FILES_MATCHING PATTERN "*.json")
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/convergence_plot.py DESTINATION share/segtrace)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME segtrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "segtrace")
set(CPACK_PACKAGE_CONTACT "segtrace developers <segtrace@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Monte Carlo light transport on line segments in a flat world")
set(CPACK_PACKAGE_DESCRIPTION
    "An SDL window that traces light among three segments as the light bar is dragged (four builds, one per x86 \
floating-point level), and segtrace-render, which renders the window's frames, converged pictures and scenes of \
one's own into PNG and PFM files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The i386 libraries the executables link, as dpkg-shlibdeps finds them (from the i386 packages installed by
# scripts/setup.sh), so the versions follow what the build used.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib")
set(CPACK_STRIP_FILES ON)   # the package without the build's debugging information
include(CPack)
