# KIBBO_SANITIZE applies to every target of the tree, so libraries and tests agree.
# Recovery is off: any report ends the process with a failure, which fails the test.
if(KIBBO_SANITIZE)
  string(REPLACE "," ";" _kibbo_sanitizers "${KIBBO_SANITIZE}")
  foreach(_s IN LISTS _kibbo_sanitizers)
    if(NOT _s MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "KIBBO_SANITIZE: unknown sanitizer '${_s}'")
    endif()
  endforeach()
  add_compile_options(-fsanitize=${KIBBO_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KIBBO_SANITIZE})
endif()
