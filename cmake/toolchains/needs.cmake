# vokpak_toolchain_needs(PACKAGES PROGRAM...): stops the configure, in one line, naming the
# Debian packages to install (PACKAGES, a CMake list) when a PROGRAM of the toolchain (a name
# looked up as the compilers are, or an absolute path) is not there. Nothing of a failed look is
# kept in the cache, so that the same build directory configures once the packages are
# installed.
function(vokpak_toolchain_needs packages)
    foreach(program IN LISTS ARGN)
        if(IS_ABSOLUTE "${program}")
            set(found "${program}")
            if(NOT EXISTS "${found}")
                set(found "")
            endif()
        else()
            find_program(found NAMES ${program} NO_CACHE)
        endif()
        if(NOT found)
            list(JOIN packages " " names)
            message(FATAL_ERROR "vokpak: ${program} was not found; install the Debian "
                                "package(s) ${names}")
        endif()
    endforeach()
endfunction()
