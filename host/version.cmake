# Writes OUTPUT, the version and the git commit of SOURCE_DIR, at every build;
# the file changes (and the programs relink) only when they do.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE commit ERROR_QUIET
    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    set(commit "")
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} diff --quiet HEAD --
      WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE changed ERROR_QUIET)
    if(changed)
      string(APPEND commit ", with changes")
    endif()
  endif()
endif()
set(text "// Written by host/version.cmake.
#include \"host/version.h\"

namespace host {
const char PLAX_PROJECT_VERSION[] = \"${VERSION}\";
const char PLAX_GIT_COMMIT[] = \"${commit}\";
}  // namespace host
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} before)
endif()
if(NOT before STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
