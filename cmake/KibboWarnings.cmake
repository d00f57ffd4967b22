# Our own targets link kibbo_warnings; third-party headers come in as SYSTEM so their
# warnings do not fail the build.
add_library(kibbo_warnings INTERFACE)
target_compile_options(kibbo_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
