# Compresses one file the way Debian installs man pages and changelogs: gzip -9n, so that the
# result holds no file name or time stamp and the same input always gives the same bytes.
# Usage: cmake -DIN=<file> -DOUT=<file.gz> -DGZIP=<gzip> -P Gzip.cmake
# Also included by other scripts for vrx_gzip().
function(vrx_gzip in out gzip)
  get_filename_component(dir "${out}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${gzip}" -9n -c "${in}" OUTPUT_FILE "${out}.tmp" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${out}.tmp")
    message(FATAL_ERROR "gzip ${in} failed (${rc})")
  endif()
  file(RENAME "${out}.tmp" "${out}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vrx_gzip("${IN}" "${OUT}" "${GZIP}")
endif()
