# Behaving like a desktop application: one instance per session, pages that
# cannot be shown, and the installed package (which needs the package the
# fixture "kavro_package" builds, packaging/tests).
kavro_e2e_test(instance.test.js 180)
kavro_e2e_test(recovery.test.js 240)
# The shell under faults of its surroundings: broken disks, the session bus
# and the X server going away, page processes killed.
kavro_e2e_test(faults.test.js 360)

list(APPEND e2e_env "KAVRO_E2E_SHELL_GRANTED=$<TARGET_FILE:kavro-desktop-granted>")
kavro_e2e_test(granted.test.js 120)

if(DEFINED KAVRO_PACKAGE_TEST_DIR)
  kavro_e2e_test(install.test.js 300 ENVIRONMENT "KAVRO_E2E_PACKAGE_DIR=${KAVRO_PACKAGE_TEST_DIR}"
                 FIXTURES_REQUIRED kavro_package)

  # Links into the application: the installed package started by the session
  # bus, and a sign-in against an OpenID Connect provider on this port.
  set(KAVRO_E2E_OIDC_PORT 17813 CACHE STRING "Loopback port of the end-to-end tests' OpenID Connect provider")
  kavro_e2e_test(links.test.js 600
                 ENVIRONMENT "KAVRO_E2E_PACKAGE_DIR=${KAVRO_PACKAGE_TEST_DIR}" "KAVRO_E2E_OIDC_PORT=${KAVRO_E2E_OIDC_PORT}"
                 FIXTURES_REQUIRED kavro_package)
endif()
