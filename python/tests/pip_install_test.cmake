# `pip install --no-build-isolation` of python/ into a fresh virtual environment that sees the
# system's packages, from a copy of the source tree, with no package index; then the module's
# suites run with that environment's Python and must find the installed package.
#   cmake -DPYTHON=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=... -P pip_install_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(JOIN ARGV " " command)
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/source)
# What the module's build needs (the top CMakeLists.txt, cmake/, include/, src/ and python/),
# and the README and sample that its suites use; not what an earlier pip run left in python/.
foreach(entry CMakeLists.txt README.md cmake include samples src python)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${WORK_DIR}/source
        REGEX "/python/(build|[^/]*\\.egg-info|\\.pytest_cache)$" EXCLUDE
        REGEX "/__pycache__$" EXCLUDE)
endforeach()

run(${PYTHON} -m venv --system-site-packages ${WORK_DIR}/venv)
set(venv_python ${WORK_DIR}/venv/bin/python)
# The shared machine's cores, unless the caller chose.
if(NOT DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} 4)
endif()
run(${venv_python} -m pip install --no-build-isolation --no-index --no-cache-dir
    --disable-pip-version-check --quiet ${WORK_DIR}/source/python)

# From the work directory, where no vokpak/ but the installed one can be imported.
set(ENV{VOKPAK_EXPECT_INSTALLED} ${WORK_DIR}/venv)
set(ENV{VOKPAK_PROJECT_VERSION} ${VERSION})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
unset(ENV{PYTHONPATH})
execute_process(COMMAND ${venv_python} -m pytest -q -p no:cacheprovider
        ${WORK_DIR}/source/python/tests
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed module's suites failed (${status})")
endif()
