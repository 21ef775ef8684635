# Installing and packaging: the programs into bin, their manual pages, the scenes and their schema, the bash
# completion, the licence and changelog, and two Debian packages (cpack -G DEB in the build folder):
#   segtrace         amd64: the native segtrace-render and segtrace-view, the launcher, the scenes, the plot script
#   segtrace-window  i386: the four window programs and the 32-bit builds of the tools per CPU level
# Both are Multi-Arch: foreign, so that either satisfies the other's dependency from its own architecture.

set(SEGTRACE_PACKAGE_MAINTAINER "The segtrace developers <maintainers@segtrace.org>"
    CACHE STRING "The Debian package's maintainer, as NAME <ADDRESS>")
set(SEGTRACE_DEB_VERSION ${PROJECT_VERSION}-1)    # the upstream version, then the package's revision
set(SEGTRACE_RELEASE_DATE 2026-12-22)             # of this version: in the manual pages and the changelog
set(SEGTRACE_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 00:00:00 +0000")
set(SEGTRACE_RELEASE_EPOCH 1797897600)            # the same day, for help2man (SOURCE_DATE_EPOCH)

set(SEGTRACE_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(package ${SEGTRACE_PACKAGE_DIR})
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

# The launcher, beside the window builds it starts (in the build folder as in bin).
configure_file(${PROJECT_SOURCE_DIR}/launcher/segtrace.sh.in ${CMAKE_BINARY_DIR}/segtrace @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages: the launcher's and window builds' and the scene format's written by hand, the renderer's and the
# viewer's made by help2man from their --help and --version; compressed as Debian wants them, the builds of other
# levels as links to them.
configure_file(${packaging}/man/segtrace.1.in ${package}/man/segtrace.1 @ONLY)
# The scene format's page, kept beside docs/scene-format.md (package.scene_manual holds both to the schema).
configure_file(${packaging}/man/segtrace-scene.5.in ${package}/man/segtrace-scene.5 @ONLY)
add_custom_command(OUTPUT ${package}/man/segtrace-render.1
                   COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SEGTRACE_RELEASE_EPOCH}
                           help2man --no-info --include ${packaging}/man/segtrace-render.h2m
                                    --output ${package}/man/segtrace-render.1 $<TARGET_FILE:segtrace-render>
                   DEPENDS segtrace-render ${packaging}/man/segtrace-render.h2m VERBATIM)
add_custom_command(OUTPUT ${package}/man/segtrace-view.1
                   COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SEGTRACE_RELEASE_EPOCH}
                           help2man --no-info --include ${packaging}/man/segtrace-view.h2m
                                    --output ${package}/man/segtrace-view.1 $<TARGET_FILE:segtrace-view>
                   DEPENDS segtrace-view ${packaging}/man/segtrace-view.h2m VERBATIM)
configure_file(${packaging}/changelog.in ${package}/changelog.Debian @ONLY)
set(compressed)
foreach(file man/segtrace.1 man/segtrace-render.1 man/segtrace-view.1 man/segtrace-scene.5 changelog.Debian)
    add_custom_command(OUTPUT ${package}/${file}.gz COMMAND gzip -9nkf ${package}/${file}
                       DEPENDS ${package}/${file} VERBATIM)
    list(APPEND compressed ${package}/${file}.gz)
endforeach()
add_custom_target(segtrace_package_files ALL DEPENDS ${compressed})

file(MAKE_DIRECTORY ${package}/completions)
set(man_links)
set(completion_links)
foreach(level IN LISTS SEGTRACE_LEVELS)
    file(CREATE_LINK segtrace.1.gz ${package}/man/segtrace-${level}.1.gz SYMBOLIC)
    file(CREATE_LINK segtrace-render.1.gz ${package}/man/segtrace-render-${level}.1.gz SYMBOLIC)
    file(CREATE_LINK segtrace-view.1.gz ${package}/man/segtrace-view-${level}.1.gz SYMBOLIC)
    file(CREATE_LINK segtrace-render ${package}/completions/segtrace-render-${level} SYMBOLIC)
    file(CREATE_LINK segtrace-view ${package}/completions/segtrace-view-${level} SYMBOLIC)
    list(APPEND man_links ${package}/man/segtrace-${level}.1.gz ${package}/man/segtrace-render-${level}.1.gz
         ${package}/man/segtrace-view-${level}.1.gz)
    list(APPEND completion_links ${package}/completions/segtrace-render-${level}
         ${package}/completions/segtrace-view-${level})
endforeach()
configure_file(${packaging}/segtrace-render.bash-completion ${package}/completions/segtrace-render COPYONLY)
configure_file(${packaging}/segtrace-view.bash-completion ${package}/completions/segtrace-view COPYONLY)

# The window package's files: the window programs and the tools' per-level builds, their manual pages (links to
# the plain names' pages) and completions.
set(SEGTRACE_INSTALLED_PROGRAMS)
foreach(level IN LISTS SEGTRACE_LEVELS)
    list(APPEND SEGTRACE_INSTALLED_PROGRAMS segtrace-${level} segtrace-render-${level} segtrace-view-${level})
endforeach()
install(TARGETS ${SEGTRACE_INSTALLED_PROGRAMS} RUNTIME DESTINATION bin COMPONENT window)
install(FILES ${man_links} DESTINATION share/man/man1 COMPONENT window)
install(FILES ${completion_links} DESTINATION share/bash-completion/completions COMPONENT window)

# The tools' package: the native builds are the plain segtrace-render and segtrace-view.
# With Open MPI installed, segtrace-render-mpi too: its manual page and completion are segtrace-render's.
set(native_programs segtrace-render segtrace-view)
if(SEGTRACE_NATIVE_RENDER_MPI)
    list(APPEND native_programs segtrace-render-mpi)
    file(CREATE_LINK segtrace-render.1.gz ${package}/man/segtrace-render-mpi.1.gz SYMBOLIC)
    file(CREATE_LINK segtrace-render ${package}/completions/segtrace-render-mpi SYMBOLIC)
    install(FILES ${package}/man/segtrace-render-mpi.1.gz DESTINATION share/man/man1 COMPONENT tools)
    install(FILES ${package}/completions/segtrace-render-mpi DESTINATION share/bash-completion/completions
            COMPONENT tools)
endif()
install(PROGRAMS ${SEGTRACE_NATIVE_RENDERER} ${SEGTRACE_NATIVE_VIEWER} ${SEGTRACE_NATIVE_RENDER_MPI}
        DESTINATION bin COMPONENT tools)
# Built in the other tree, they are files here, not targets: stripped by hand where targets are (CPack, --strip).
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${native_programs})
        execute_process(COMMAND ${CMAKE_STRIP} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()" COMPONENT tools)
install(PROGRAMS ${CMAKE_BINARY_DIR}/segtrace DESTINATION bin COMPONENT tools)
install(FILES ${package}/man/segtrace.1.gz ${package}/man/segtrace-render.1.gz ${package}/man/segtrace-view.1.gz
        DESTINATION share/man/man1 COMPONENT tools)
install(FILES ${package}/man/segtrace-scene.5.gz DESTINATION share/man/man5 COMPONENT tools)
install(FILES ${package}/completions/segtrace-render ${package}/completions/segtrace-view
        DESTINATION share/bash-completion/completions COMPONENT tools)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenes/ DESTINATION share/segtrace/scenes COMPONENT tools
        FILES_MATCHING PATTERN "*.json")
install(FILES ${PROJECT_SOURCE_DIR}/io/scene_file/scene.schema.json DESTINATION share/segtrace COMPONENT tools)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/convergence_plot.py DESTINATION share/segtrace COMPONENT tools)

# Each package's copyright, changelog and lintian overrides, under its own name.
foreach(component_package IN ITEMS tools:segtrace window:segtrace-window)
    string(REPLACE ":" ";" pair ${component_package})
    list(GET pair 0 component)
    list(GET pair 1 name)
    install(FILES ${packaging}/copyright ${package}/changelog.Debian.gz DESTINATION share/doc/${name}
            COMPONENT ${component})
    install(FILES ${packaging}/lintian-overrides DESTINATION share/lintian/overrides RENAME ${name}
            COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME segtrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "The segtrace developers")
set(CPACK_PACKAGE_CONTACT ${SEGTRACE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SEGTRACE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools window)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME segtrace)
set(CPACK_DEBIAN_TOOLS_PACKAGE_ARCHITECTURE amd64)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Monte Carlo light transport on line segments in a flat world
segtrace-view opens a scene of line segments (lights, diffuse surfaces,
mirrors, glass) in a window and refines the picture while you watch;
segments are moved with the mouse, the view panned and zoomed.
.
segtrace-render makes converged pictures of scenes as PNG, PFM and OpenEXR
files, on every core, with several estimators of the light;
segtrace-render-mpi makes the same pictures, bytes for bytes, on the ranks
of an Open MPI job across machines.
.
Both are native 64-bit programs. The window program that started it all, in
four builds for 32-bit x86 floating-point levels, is in segtrace-window.")
# The plot script's Python; matplotlib only to draw, so recommended.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "python3, fonts-dejavu-core")
# segtrace-render-mpi's mpirun, and the daemon that even a job of one rank starts; its library, libopenmpi3, is
# found by dpkg-shlibdeps.
if(SEGTRACE_NATIVE_RENDER_MPI)
    string(APPEND CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ", openmpi-bin")
endif()
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "python3-matplotlib")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "segtrace-window (= ${SEGTRACE_DEB_VERSION})")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME segtrace-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_ARCHITECTURE i386)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "segtrace's window programs, one per x86 floating-point level
segtrace opens a window onto three line segments in a flat world and colours
every pixel with a Monte Carlo estimate of the light arriving there; drag the
light bar and the picture follows. The segtrace command (in the segtrace
package) starts the build for the processor: four builds, one per 32-bit x86
floating-point level, which present the same frames bit for bit.
.
The package also holds the 32-bit builds of segtrace-render and segtrace-view
per level, which replay the window's frames exactly.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "segtrace (= ${SEGTRACE_DEB_VERSION})")

# The libraries the executables link, as dpkg-shlibdeps finds them (from the packages scripts/setup.sh installs for
# each architecture), so the versions follow what the build used.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)   # the packages without the build's debugging information
# CPack writes no Multi-Arch field: added to each package's control file once it is built.
set(CPACK_SEGTRACE_RELEASE_EPOCH ${SEGTRACE_RELEASE_EPOCH})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/MultiArchForeign.cmake)
include(CPack)
