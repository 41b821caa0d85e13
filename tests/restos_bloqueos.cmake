# The lock directory the signing servers of the tests make for the runner
# (/run/quillexqz-0 for root, /tmp/quillexqz-UID for another user) when no
# other one is theirs. Each test removes the directory only when it was not
# there when the test began; tests that run side by side may each have
# found it made by another, so the last of them leaves it. This pair runs
# before the first test and after the last: ANOTA notes whether the
# directory was there, LIMPIA removes it once empty when it was not.
# cmake -DMODO=ANOTA|LIMPIA -DNOTA=FILE -P restos_bloqueos.cmake
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(directorio /run/quillexqz-0)
else()
  set(directorio /tmp/quillexqz-${uid})
endif()
if(MODO STREQUAL "ANOTA")
  if(EXISTS ${directorio})
    file(WRITE ${NOTA} "estaba")
  else()
    file(WRITE ${NOTA} "no")
  endif()
elseif(MODO STREQUAL "LIMPIA")
  if(EXISTS ${NOTA})
    file(READ ${NOTA} antes)
    file(REMOVE ${NOTA})
    # rmdir leaves a directory that still holds something (a server's lock).
    if(antes STREQUAL "no" AND IS_DIRECTORY ${directorio} AND NOT IS_SYMLINK ${directorio})
      execute_process(COMMAND rmdir ${directorio} ERROR_QUIET)
    endif()
  endif()
endif()
