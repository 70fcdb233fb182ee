# Builds the program with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own, for the sanitized end-to-end run: only the program and the Wayland peer, which use the
# generated protocol code. The folder is generated for Unix Makefiles, the other CMake generator
# beside the main build's Ninja, so that a dependency Ninja's ordering would hide fails here.
# Warnings are not errors here: the main build holds the code to that, and GCC's sanitizers make
# it warn falsely (maybe-uninitialized inside std::regex). Usage:
#   cmake -DSOURCE=<source folder> -DBINARY=<build folder> [-DLAUNCHER=ccache] -P build_sanitized.cmake
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
# A folder left by the Ninja-generated sanitized builds of before cannot change its generator.
if(EXISTS ${BINARY}/build.ninja)
  file(REMOVE_RECURSE ${BINARY})
endif()
set(launcher)
if(LAUNCHER)
  set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G "Unix Makefiles"
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_WERROR=OFF -DQUILLMAR_SANITIZE=ON
          -DQUILLMAR_TESTS=ON ${launcher}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${cores} --target quillmar wl_offer_peer
                COMMAND_ERROR_IS_FATAL ANY)
