# Our own targets link kibbo_warnings; third-party headers come in as SYSTEM so their
# warnings do not fail the build.
add_library(kibbo_warnings INTERFACE)
target_compile_options(kibbo_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
# GCC 12 at -O3 reports -Wrestrict falsely for std::string concatenation inlined from
# libstdc++ (GCC bug 105329); it is fixed in GCC 13. Silenced there only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kibbo_warnings INTERFACE -Wno-restrict)
endif()
