# Writes the shell completion scripts and man pages of the built vrx-client into OUT_DIR:
# completions/ (the scripts), man/ (the pages as the tool writes them, with the sections of
# SECTIONS_DIR/<page>.sections put in front of SEE ALSO) and man1/ (the same pages compressed, as
# they are installed).
# Usage: cmake -DTOOL=<vrx-client> -DOUT_DIR=<dir> -DSECTIONS_DIR=<dir> -DGZIP=<gzip>
#              -P GenerateShellFiles.cmake
# Neither command reads or creates a configuration file.
include("${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake")

file(MAKE_DIRECTORY "${OUT_DIR}/completions")
file(REMOVE_RECURSE "${OUT_DIR}/man" "${OUT_DIR}/man1")

foreach(pair "bash;vrx-client" "zsh;_vrx-client" "fish;vrx-client.fish")
  list(GET pair 0 shell)
  list(GET pair 1 name)
  execute_process(
    COMMAND "${TOOL}" completion ${shell}
    OUTPUT_FILE "${OUT_DIR}/completions/${name}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vrx-client completion ${shell} failed (${rc})")
  endif()
endforeach()

execute_process(COMMAND "${TOOL}" __manpages "${OUT_DIR}/man" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vrx-client __manpages failed (${rc})")
endif()

# Hand-written sections: <page>.sections goes into <page>.1 in front of SEE ALSO (at the end when
# the page has none).
file(GLOB sections "${SECTIONS_DIR}/*.sections")
foreach(extra IN LISTS sections)
  get_filename_component(page "${extra}" NAME_WE)
  set(target "${OUT_DIR}/man/${page}.1")
  if(NOT EXISTS "${target}")
    message(FATAL_ERROR "${extra}: the tool wrote no page ${page}.1")
  endif()
  file(READ "${target}" text)
  file(READ "${extra}" add)
  string(FIND "${text}" "\n.SH SEE ALSO\n" at)
  if(at EQUAL -1)
    string(APPEND text "${add}")
  else()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${text}" 0 ${at} head)
    string(SUBSTRING "${text}" ${at} -1 tail)
    set(text "${head}${add}${tail}")
  endif()
  file(WRITE "${target}" "${text}")
endforeach()

file(GLOB pages "${OUT_DIR}/man/*.1")
foreach(page IN LISTS pages)
  get_filename_component(name "${page}" NAME)
  vrx_gzip("${page}" "${OUT_DIR}/man1/${name}.gz" "${GZIP}")
endforeach()
