# Writes the source file that holds the program's version, run by the build
# each time so that the git description follows every commit; the file is
# rewritten only when its text changes, so an unchanged version rebuilds
# nothing.
#
#   cmake -DVERSION=1.2.3 -DSOURCE_DIR=... -DOUTPUT=... [-DGIT=git] -P version_file.cmake
#
# The description is added only when SOURCE_DIR is itself a git checkout (a
# source tree unpacked inside some other repository must not take its
# description) and git can read it.
set(text "${VERSION}")
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --always --dirty
    OUTPUT_VARIABLE description
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND description MATCHES "^[A-Za-z0-9._+~-]+$")
    string(APPEND text " (git ${description})")
  endif()
endif()

set(content "// Made by the build (cmake/version_file.cmake): do not edit.
#include \"app/version.h\"

const char programVersion[] = \"${text}\";
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
