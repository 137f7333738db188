# Whether a library is free of SQLite, where an include probe cannot tell:
# SQLite's header sits in the system's include folder, which every target
# sees. The library's own sources (not its subfolders, which are libraries
# of their own) must not include it, and its objects must call nothing of
# SQLite's.
#   cmake -DLIBRARY=<archive file> -DSOURCES=<folder> -DNM=<nm> -P no_sqlite_probe.cmake
file(GLOB sources LIST_DIRECTORIES false "${SOURCES}/*.h" "${SOURCES}/*.cpp")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]sqlite3\\.h[>\"]")
  if(includes)
    message(FATAL_ERROR "${source} includes sqlite3.h")
  endif()
endforeach()
execute_process(COMMAND "${NM}" --undefined-only "${LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "sqlite3_[A-Za-z0-9_]+" calls "${symbols}")
if(calls)
  list(REMOVE_DUPLICATES calls)
  message(FATAL_ERROR "${LIBRARY} calls SQLite: ${calls}")
endif()
message(STATUS "no SQLite in ${LIBRARY}")
