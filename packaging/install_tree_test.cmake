# Installs the build into a scratch prefix and checks what landed there.
# cmake -DBUILD_DIR=... -DROOT=... -DCHECK=check_install.sh -P install_tree_test.cmake
file(REMOVE_RECURSE "${ROOT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${ROOT}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND bash "${CHECK}" "${ROOT}" COMMAND_ERROR_IS_FATAL ANY)
