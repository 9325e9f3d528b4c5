# Every module collects its sources by folder, so adding a type never touches a build file.
function(vindrel_collect_sources out_var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per module, registered with CTest.
function(vindrel_add_test_module name dir)
  vindrel_collect_sources(test_sources "${dir}")
  add_executable(${name} ${test_sources})
  vindrel_precompile_headers(${name} <gtest/gtest.h> <gmock/gmock.h>)
  target_link_libraries(${name} PRIVATE vindrel_test_support GTest::gtest GTest::gmock GTest::gtest_main vindrel_warnings ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()

# A GoogleTest executable whose tests need an X server: they require the CTest fixture "x11-display" (one
# Xvfb with openbox for the whole run, see Tests/Support/X11) and take turns on it. Outside CTest the
# program starts a display of its own.
function(vindrel_add_x11_test_module name dir)
  vindrel_collect_sources(test_sources "${dir}")
  add_executable(${name} ${test_sources})
  vindrel_precompile_headers(${name} <gtest/gtest.h> <gmock/gmock.h>)
  target_link_libraries(${name} PRIVATE vindrel_x11_test_support vindrel_test_support GTest::gtest GTest::gmock
    GTest::gtest_main vindrel_warnings ${ARGN})
  add_dependencies(${name} vindrel-x11-test-client vindrel-x11-display)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES
    ENVIRONMENT "LC_ALL=C.UTF-8"
    ENVIRONMENT_MODIFICATION "VINDREL_X11_TEST_STATE=set:${VINDREL_X11_TEST_STATE_FILE}"
    FIXTURES_REQUIRED x11-display
    RESOURCE_LOCK x11-display)
endfunction()

# The heavy library headers are parsed once per target instead of once per file.
set(VINDREL_COMMON_PRECOMPILED_HEADERS
  <nlohmann/json.hpp> <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <vector>)
function(vindrel_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${VINDREL_COMMON_PRECOMPILED_HEADERS} ${ARGN})
endfunction()
