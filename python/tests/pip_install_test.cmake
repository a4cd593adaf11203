# The module as it ships: `python3 -m build --no-isolation` in python/ of a copy of the source
# tree, a git checkout of its own, makes the sdist and the wheel. The sdist holds what git tracks
# there and what setuptools writes, never the files that a build or a run left beside them (such
# as the packed sample that the README's quick start writes), which the test puts there. The copy
# is removed, and `pip install --no-build-isolation`
# of the sdist, with no package index, into a fresh virtual environment that sees the system's
# packages, from the work directory, must give a module whose suites (those the sdist carries)
# pass with that environment's Python.
#   cmake -DPYTHON=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=... -P pip_install_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE status WORKING_DIRECTORY ${WORK_DIR})
    if(NOT status EQUAL 0)
        list(JOIN ARGV " " command)
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/source)
# What the module's build needs (the top CMakeLists.txt, cmake/, include/, src/ and python/),
# and the README, licence, examples and sample that the sdist carries; not what an earlier
# build left in python/. The copy is a checkout of what it holds (git's index), by the source's
# ignore rules.
foreach(entry .gitignore CMakeLists.txt LICENSE README.md cmake examples include samples src
        python)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${WORK_DIR}/source
        REGEX "/python/(build|dist|_project|[^/]*\\.egg-info|\\.pytest_cache)$" EXCLUDE
        REGEX "/__pycache__$" EXCLUDE)
endforeach()
find_program(GIT git)
if(NOT GIT)
    message(FATAL_ERROR "no git: the sdist holds what git tracks (Debian's git)")
endif()
execute_process(COMMAND ${GIT} -c init.defaultBranch=main init -q
    COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${WORK_DIR}/source)
execute_process(COMMAND ${GIT} add -A COMMAND_ERROR_IS_FATAL ANY
    WORKING_DIRECTORY ${WORK_DIR}/source)
execute_process(COMMAND ${GIT} ls-files OUTPUT_VARIABLE tracked COMMAND_ERROR_IS_FATAL ANY
    WORKING_DIRECTORY ${WORK_DIR}/source)
string(REPLACE "\n" ";" tracked "${tracked}")
# Files git does not track: one its rules ignore (the quick start's output) and others it was
# never told of, in the project's files and in the package's.
set(untracked samples/level1.zvk src/lib/notes.txt python/tests/scratch.py
    python/vokpak/scratch.py)
foreach(file IN LISTS untracked)
    file(WRITE ${WORK_DIR}/source/${file} "left by a run\n")
endforeach()

# The shared machine's cores, unless the caller chose.
if(NOT DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} 4)
endif()
execute_process(COMMAND ${PYTHON} -m build --no-isolation --outdir ${WORK_DIR}/dist
        ${WORK_DIR}/source/python
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "python3 -m build --no-isolation failed (${status})")
endif()
set(sdist ${WORK_DIR}/dist/vokpak-${VERSION}.tar.gz)
file(GLOB wheels ${WORK_DIR}/dist/vokpak-${VERSION}-*.whl)
if(NOT EXISTS ${sdist} OR NOT wheels)
    message(FATAL_ERROR "the build made no vokpak-${VERSION}.tar.gz or wheel in ${WORK_DIR}/dist")
endif()
file(REMOVE_RECURSE ${WORK_DIR}/source)

run(${PYTHON} -m venv --system-site-packages ${WORK_DIR}/venv)
set(venv_python ${WORK_DIR}/venv/bin/python)
run(${venv_python} -m pip install --no-build-isolation --no-index --no-cache-dir
    --disable-pip-version-check --quiet ${sdist})

file(ARCHIVE_EXTRACT INPUT ${sdist} DESTINATION ${WORK_DIR}/unpacked)
# Every file of the sdist is tracked (the project's in _project/, beside the list of them, the
# package's from python/) or metadata that setuptools writes.
set(unpacked ${WORK_DIR}/unpacked/vokpak-${VERSION})
file(GLOB_RECURSE members RELATIVE ${unpacked} ${unpacked}/*)
set(strays "")
foreach(member IN LISTS members)
    if(member MATCHES "^_project/(.*)$")
        set(source "${CMAKE_MATCH_1}")
    else()
        set(source "python/${member}")
    endif()
    if(NOT source IN_LIST tracked AND NOT member MATCHES
       "^(_project/files\\.txt|PKG-INFO|setup\\.cfg|vokpak\\.egg-info/[^/]+)$")
        list(APPEND strays ${member})
    endif()
endforeach()
if(strays)
    list(JOIN strays "\n  " strays)
    message(FATAL_ERROR "the sdist holds files that git does not track:\n  ${strays}")
endif()
set(ENV{VOKPAK_EXPECT_INSTALLED} ${WORK_DIR}/venv)
set(ENV{VOKPAK_PROJECT_VERSION} ${VERSION})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
unset(ENV{PYTHONPATH})
# From inside the unpacked sdist, whose own vokpak/ Python would import first, the suites stop
# at once and say where to run them.
execute_process(COMMAND ${venv_python} -m pytest -q -p no:cacheprovider tests
    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 4 OR NOT out MATCHES "run the suites from another directory")
    message(FATAL_ERROR "the suites run inside the unpacked sdist (status ${status}):\n${out}")
endif()
# The suites the sdist carries, from the work directory, where no vokpak/ but the installed one
# can be imported.
execute_process(COMMAND ${venv_python} -m pytest -q -p no:cacheprovider
        ${unpacked}/tests
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed module's suites failed (${status})")
endif()
