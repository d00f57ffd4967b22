# ccache, when installed, for every C and C++ compile. Paths are hashed relative to the
# source folder and the working folder is left out of the hash, so a fresh clone in
# another folder (as CI makes) hits the objects an earlier build left in the cache.
find_program(KIBBO_CCACHE ccache)
if(KIBBO_CCACHE)
  set(_kibbo_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1 ${KIBBO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_kibbo_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kibbo_launcher})
endif()
