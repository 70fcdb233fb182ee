# Builds the program with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own, for the sanitized end-to-end run. Warnings are not errors here: the main build holds the code
# to that, and GCC's sanitizers make it warn falsely (maybe-uninitialized inside std::regex). Usage:
#   cmake -DSOURCE=<source folder> -DBINARY=<build folder> -P build_sanitized.cmake
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DQUILLMAR_WERROR=OFF -DQUILLMAR_SANITIZE=ON -DQUILLMAR_TESTS=OFF
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${cores} --target quillmar
                COMMAND_ERROR_IS_FATAL ANY)
