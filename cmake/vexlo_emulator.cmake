# A Linux cross build's emulator (qemu-user, which the toolchain files of
# cmake/toolchains/ name with the target's library tree) as one program,
# emulator-run: ctest takes the emulator as a list, but the test scripts are
# handed their runner as one argument. It runs a program of the build with
# its arguments, as the toolchain's emulator does.
include_guard(GLOBAL)

list(LENGTH CMAKE_CROSSCOMPILING_EMULATOR vexlo_emulator_words)
if(vexlo_emulator_words GREATER 1)
  set(vexlo_emulator_command "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND vexlo_emulator_command " '${word}'")
  endforeach()
  # Written aside, then copied in place executable, as wine-run is.
  file(WRITE ${PROJECT_BINARY_DIR}/emulator-run.d/emulator-run
       "#!/bin/sh\n# Runs a program of this build under its emulator.\nexec${vexlo_emulator_command} \"$@\"\n")
  file(COPY ${PROJECT_BINARY_DIR}/emulator-run.d/emulator-run DESTINATION ${PROJECT_BINARY_DIR}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/emulator-run)
endif()
