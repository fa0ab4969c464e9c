# Behaving like a desktop application: one instance per session, pages that
# cannot be shown, and the installed package (which needs the package the
# fixture "kavro_package" builds, packaging/tests).
kavro_e2e_test(instance.test.js 180)
kavro_e2e_test(recovery.test.js 240)

list(APPEND e2e_env "KAVRO_E2E_SHELL_GRANTED=$<TARGET_FILE:kavro-desktop-granted>")
kavro_e2e_test(granted.test.js 120)

if(DEFINED KAVRO_PACKAGE_TEST_DIR)
  kavro_e2e_test(install.test.js 300 ENVIRONMENT "KAVRO_E2E_PACKAGE_DIR=${KAVRO_PACKAGE_TEST_DIR}"
                 FIXTURES_REQUIRED kavro_package)
endif()
