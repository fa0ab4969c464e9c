# The installed package: needs the package the fixture "kavro_package"
# builds (packaging/tests).
if(DEFINED KAVRO_PACKAGE_TEST_DIR)
  kavro_e2e_test(install.test.js 300)
  set_property(TEST e2e_install APPEND PROPERTY ENVIRONMENT "KAVRO_E2E_PACKAGE_DIR=${KAVRO_PACKAGE_TEST_DIR}")
  set_tests_properties(e2e_install PROPERTIES FIXTURES_REQUIRED kavro_package)
endif()
