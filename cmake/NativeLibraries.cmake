# SDL 1.2 and OpenEXR for the native 64-bit tools, as the targets pkg-config would make (PkgConfig::SDL and
# PkgConfig::OPENEXR).
#
# Debian's development packages of both are Multi-Arch: no, so only the i386 ones can be installed beside the
# 32-bit levels' build.  Their headers are the same for both architectures; the 64-bit tools compile against
# them with the i386 packages' flags and link the amd64 runtime libraries by their sonames.

set(i386_pkgconfig "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# segtrace_native_library(TARGET MODULE SONAMES...): TARGET with MODULE's compile flags from the i386 .pc file and
# the amd64 libraries SONAMES.
function(segtrace_native_library TARGET MODULE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${i386_pkgconfig}
                            ${PKG_CONFIG_EXECUTABLE} --cflags ${MODULE}
                    OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the i386 development package of ${MODULE} is missing (bash scripts/setup.sh)")
    endif()
    separate_arguments(cflags UNIX_COMMAND "${cflags}")
    set(includes)
    set(options)
    foreach(flag IN LISTS cflags)
        if(flag MATCHES "^-I(.*)")
            list(APPEND includes ${CMAKE_MATCH_1})
        else()
            list(APPEND options ${flag})
        endif()
    endforeach()
    set(libraries)
    foreach(soname IN LISTS ARGN)
        find_library(lib_${soname} NAMES ${soname} PATHS /usr/lib/x86_64-linux-gnu NO_DEFAULT_PATH)
        if(NOT lib_${soname})
            message(FATAL_ERROR "the amd64 library ${soname} is missing (bash scripts/setup.sh)")
        endif()
        list(APPEND libraries ${lib_${soname}})
    endforeach()
    add_library(${TARGET} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${TARGET} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}"
                          INTERFACE_COMPILE_OPTIONS "${options}" INTERFACE_LINK_LIBRARIES "${libraries}")
endfunction()

segtrace_native_library(PkgConfig::SDL sdl libSDL-1.2.so.0)
segtrace_native_library(PkgConfig::OPENEXR OpenEXR libOpenEXR-3_1.so.30 libOpenEXRUtil-3_1.so.30
                        libOpenEXRCore-3_1.so.30 libIex-3_1.so.30 libIlmThread-3_1.so.30 libImath-3_1.so.29)
