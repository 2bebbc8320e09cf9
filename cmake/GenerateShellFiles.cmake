# Writes the shell completion scripts and man pages of the built vrx-client into OUT_DIR.
# Usage: cmake -DTOOL=<vrx-client> -DOUT_DIR=<dir> -P GenerateShellFiles.cmake
# Neither command reads or creates a configuration file.
file(MAKE_DIRECTORY "${OUT_DIR}/completions")
file(REMOVE_RECURSE "${OUT_DIR}/man")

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
