# The module as it ships: `python3 -m build --no-isolation` in python/ of a copy of the source
# tree makes the sdist and the wheel; the copy is removed, and `pip install --no-build-isolation`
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
# build left in python/.
foreach(entry CMakeLists.txt LICENSE README.md cmake examples include samples src python)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${WORK_DIR}/source
        REGEX "/python/(build|dist|_project|[^/]*\\.egg-info|\\.pytest_cache)$" EXCLUDE
        REGEX "/__pycache__$" EXCLUDE)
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

# The suites the sdist carries, from the work directory, where no vokpak/ but the installed one
# can be imported.
file(ARCHIVE_EXTRACT INPUT ${sdist} DESTINATION ${WORK_DIR}/unpacked)
set(ENV{VOKPAK_EXPECT_INSTALLED} ${WORK_DIR}/venv)
set(ENV{VOKPAK_PROJECT_VERSION} ${VERSION})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
unset(ENV{PYTHONPATH})
execute_process(COMMAND ${venv_python} -m pytest -q -p no:cacheprovider
        ${WORK_DIR}/unpacked/vokpak-${VERSION}/tests
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed module's suites failed (${status})")
endif()
