# Helpers shared by the platform, the program and the tests.

# One object library per platform folder, named qx_<folder>, from the folder's *.cpp files.
function(qx_object_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} OBJECT ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR})
    # Qt stays private: a source that only includes the platform's headers cannot reach a Qt header.
    target_link_libraries(${name} PRIVATE Qt6::Widgets PUBLIC Threads::Threads)
  endif()
endfunction()

# qx_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI] [GUI_MAIN] [OWN_MAIN] [ENV k=v...])
# A GoogleTest executable; GUI tests run on Qt's offscreen platform. GUI_MAIN links the shared
# main that keeps the GUI classes open for the run; without OWN_MAIN or GUI_MAIN the test links
# GoogleTest's main.
function(qx_test)
  cmake_parse_arguments(T "GUI;GUI_MAIN;OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${QX_TIME_FACTOR}")
  if(T_GUI_MAIN)
    set(T_GUI ON)
    set(T_OWN_MAIN ON)
    list(APPEND T_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/gui_main.cpp)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}
                                                ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Widgets Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  set(env "QUILLAX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests" ${T_ENV})
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  # The environment comes through `cmake -E env`, which both the test listing and the runs use;
  # a list in the ENVIRONMENT property would not survive test discovery.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# Runs a test on a virtual X display of its own (xvfb-run -a races when several start at once).
set(QX_ON_XVFB ${CMAKE_SOURCE_DIR}/tools/on-xvfb.sh)

# qx_display_cases(<target> NAME <prefix> TIMEOUT <seconds> [PROPERTIES <ctest properties...>])
# One ctest entry per test case of a program that needs a display, each on a virtual display of
# its own: ctest -j runs them side by side, and each case has the whole limit to itself.
function(qx_display_cases target)
  cmake_parse_arguments(D "" "NAME;TIMEOUT" "PROPERTIES" ${ARGN})
  math(EXPR timeout "${D_TIMEOUT} * ${QX_TIME_FACTOR}")
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${QX_ON_XVFB}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${D_NAME}." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${timeout} ${D_PROPERTIES})
endfunction()
