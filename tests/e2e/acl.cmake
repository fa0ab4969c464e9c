# The authorization's and the events' end-to-end tests. Included by
# CMakeLists.txt, so the local shell, e2e_env and kavro_e2e_test are in scope.

# A remote shell whose capability file grants the test server's origin one
# application command in the main window, and nothing else.
configure_file(capabilities/remote-one-command.json.in
               "${CMAKE_CURRENT_BINARY_DIR}/capabilities/remote-one-command.json" @ONLY)
kavro_add_shell(kavro-desktop-e2e-remote-one-command
  BASE_URL "http://127.0.0.1:${KAVRO_E2E_HTTP_PORT}" CONSOLE_TO_STDOUT ON
  CAPABILITY_FILE "${CMAKE_CURRENT_BINARY_DIR}/capabilities/remote-one-command.json")

# A shell whose capability file names a path in a remote URL pattern: calls
# are known by their origin only, so it must not start.
configure_file(capabilities/remote-path.json.in
               "${CMAKE_CURRENT_BINARY_DIR}/capabilities/remote-path.json" @ONLY)
kavro_add_shell(kavro-desktop-e2e-remote-path
  BASE_URL "http://127.0.0.1:${KAVRO_E2E_HTTP_PORT}"
  CAPABILITY_FILE "${CMAKE_CURRENT_BINARY_DIR}/capabilities/remote-path.json")

list(APPEND e2e_env "KAVRO_E2E_SHELL_REMOTE_ONE_COMMAND=$<TARGET_FILE:kavro-desktop-e2e-remote-one-command>"
                    "KAVRO_E2E_SHELL_REMOTE_PATH=$<TARGET_FILE:kavro-desktop-e2e-remote-path>")

kavro_e2e_test(authorization.test.js 180)
kavro_e2e_test(events.test.js 180)
