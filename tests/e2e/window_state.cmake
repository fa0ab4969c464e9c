# Window geometry remembered across runs.
list(APPEND e2e_env "KAVRO_E2E_APP_IDENTIFIER=${KAVRO_APP_IDENTIFIER}")
kavro_e2e_test(window_state.test.js 360)
