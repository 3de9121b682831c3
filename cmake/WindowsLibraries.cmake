# The Windows build's liblzma, libzstd, libbz2 and expat: Debian ships no mingw build of them,
# so scripts/windows-libs.sh builds them statically from Debian's source packages into a prefix
# in a cache beside the build tree (named by the versions and the compiler; a build tree made
# anew with the cache present builds nothing). The libraries are then found as the Linux build
# finds Debian's -dev packages, by the same find_package calls, under that prefix.
get_filename_component(cardprep_build_parent ${CMAKE_BINARY_DIR} DIRECTORY)
if(DEFINED ENV{CARDPREP_WINDOWS_LIBS_CACHE})
  set(cardprep_libs_cache_default $ENV{CARDPREP_WINDOWS_LIBS_CACHE})
else()
  set(cardprep_libs_cache_default ${cardprep_build_parent}/build-windows-libs)
endif()
set(CARDPREP_WINDOWS_LIBS_CACHE ${cardprep_libs_cache_default} CACHE PATH
  "Cache of the Windows build's libraries built from Debian's source packages")

if(NOT CARDPREP_WINDOWS_LIBS_PREFIX OR NOT EXISTS ${CARDPREP_WINDOWS_LIBS_PREFIX}/versions.txt)
  if(DEFINED ENV{CARDPREP_JOBS})
    set(cardprep_libs_jobs $ENV{CARDPREP_JOBS})
  else()
    cmake_host_system_information(RESULT cardprep_libs_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  execute_process(
    COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/windows-libs.sh ${CARDPREP_WINDOWS_LIBS_CACHE}
            ${CMAKE_C_COMPILER} ${cardprep_libs_jobs}
    RESULT_VARIABLE cardprep_libs_status
    OUTPUT_VARIABLE cardprep_libs_output OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE cardprep_libs_error ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT cardprep_libs_status EQUAL 0)
    # Indented, so that CMake prints the script's line as it is, unwrapped.
    message(FATAL_ERROR " ${cardprep_libs_error}")
  endif()
  string(REGEX REPLACE ".*\n" "" cardprep_libs_prefix "${cardprep_libs_output}")
  set(CARDPREP_WINDOWS_LIBS_PREFIX ${cardprep_libs_prefix} CACHE INTERNAL
    "Prefix of the Windows build's libraries")
endif()

file(STRINGS ${CARDPREP_WINDOWS_LIBS_PREFIX}/versions.txt cardprep_libs_versions)
list(JOIN cardprep_libs_versions ", " cardprep_libs_versions)
message(NOTICE "Windows libraries (${CARDPREP_WINDOWS_LIBS_PREFIX}): ${cardprep_libs_versions}")
list(APPEND CMAKE_FIND_ROOT_PATH ${CARDPREP_WINDOWS_LIBS_PREFIX})
