# zv_module(NAME <lib> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...]
#           [TESTING_DEPS <targets>...])
#
# Every folder is one static library made of its *.cpp files; its *_test.cpp
# files form one test program registered with CTest. Sources are globbed so
# adding a file needs no CMake edit. DEPS are the folders (and packages) the
# library's headers include, which its users then see too; PRIVATE_DEPS the
# folders only its sources include (linked, not shown to its users).
# scripts/check_layering.py checks both lists against the #include lines.
#
# What only tests use (fixtures, fakes, drivers) lives in the folder's testing/
# subfolder and becomes <lib>_testing, a library that only test programs and
# benchmarks link: it links <lib> and the <dep>_testing of every DEPS or
# PRIVATE_DEPS entry that has one, so test support follows the product's own
# dependencies. TESTING_DEPS adds what the support itself needs beyond that
# (other test peers).
function(zv_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;PRIVATE_DEPS;TEST_DEPS;TESTING_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_sources "")
  set(test_sources "")
  set(testing_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "^${CMAKE_CURRENT_SOURCE_DIR}/testing/")
      list(APPEND testing_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  if(lib_sources)
    add_library(${M_NAME} STATIC ${lib_sources})
    target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS} ${M_PRIVATE_DEPS})
  endif()

  if(NOT (ZV_BUILD_TESTS OR ZV_BUILD_BENCH))
    return()
  endif()
  # The test support of the libraries this one uses.
  set(support "")
  foreach(dep IN LISTS M_DEPS M_PRIVATE_DEPS)
    if(TARGET ${dep}_testing)
      list(APPEND support ${dep}_testing)
    endif()
  endforeach()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/testing)
    set(support_deps ${M_NAME} ${M_PRIVATE_DEPS} ${support} ${M_TESTING_DEPS} GTest::gmock GTest::gtest)
    set(support ${M_NAME}_testing)
    if(testing_sources)
      add_library(${support} STATIC ${testing_sources})
      target_link_libraries(${support} PUBLIC ${support_deps})
    else()
      add_library(${support} INTERFACE)
      target_link_libraries(${support} INTERFACE ${support_deps})
    endif()
  endif()
  if(ZV_BUILD_TESTS AND test_sources)
    add_executable(${M_NAME}_test ${test_sources})
    target_link_libraries(${M_NAME}_test PRIVATE ${M_NAME} ${support} ${M_TEST_DEPS} GTest::gmock zv_test_main)
    # Each test is its own CTest entry so the suite runs in parallel.
    include(GoogleTest)
    gtest_discover_tests(${M_NAME}_test DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "ZV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
