# The bridge's end-to-end tests: the page bridge in the real web view (both
# transports, answers, channels, the transport's own failures) and the
# shell's commands and windows.

# A remote-page shell whose pages may call the test service: proves that
# answers and channels reach remote pages once a grant lets their calls
# through. It serves the local pages too, which its remote pages navigate to.
configure_file(capabilities/remote-test.json.in
               "${CMAKE_CURRENT_BINARY_DIR}/capabilities/remote-test.json" @ONLY)
kavro_add_shell(kavro-desktop-e2e-remote-granted
  BASE_URL "http://127.0.0.1:${KAVRO_E2E_HTTP_PORT}" CONSOLE_TO_STDOUT ON EMBED_DIR "${local_dir}"
  CAPABILITY_FILE "${CMAKE_CURRENT_BINARY_DIR}/capabilities/remote-test.json"
  SERVICES e2e_test_services kavro_e2e_test_service)

list(APPEND e2e_env "KAVRO_E2E_SHELL_REMOTE_GRANTED=$<TARGET_FILE:kavro-desktop-e2e-remote-granted>")

kavro_e2e_test(bridge.test.js 180)
kavro_e2e_test(windows.test.js 180)
kavro_e2e_test(robustness.test.js 180)
kavro_e2e_test(documents.test.js 240)
