# Small helpers that keep each folder's CMake file to a few lines.
# Every target includes from the root of the tree: #include "platform/registry/WinReg.h".

# The installed layout (cmake/Packaging.cmake installs it): programs in bin/, the server modules
# and the shared platform libraries in a private folder that the programs reach through their run
# path. In the build tree all of them lie in bin/.
include(GNUInstallDirs)
# Everything installs into the suite's own package but for what names another component (Dolphin's
# plugin, a package of its own).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME suite)
set(SUITE_PRIVATE_LIBDIR lib/brindlework)
file(RELATIVE_PATH SUITE_PRIVATE_LIBDIR_FROM_BINDIR
     /${CMAKE_INSTALL_BINDIR} /${SUITE_PRIVATE_LIBDIR})
# Folders made by the installation get 0755 whatever the umask of whoever installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(suite_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

function(suite_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# One test executable per unit. LABELS: "gui" for tests that show widgets offscreen, "x11" for tests
# that need a real X server (ctest runs those under xvfb-run). CASES: one CTest test per listed
# value-parameterised case, named name.case. ENV: more VAR=value settings for the tests.
function(suite_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;CASES;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE test_support ${ARG_DEPS} GTest::gmock)
  set(command $<TARGET_FILE:${name}>)
  set(platform offscreen)
  if("x11" IN_LIST ARG_LABELS)
    set(command xvfb-run -a -s "-screen 0 1280x1024x24" ${command})
    set(platform xcb)
  endif()
  set(tests)
  if(ARG_CASES)
    foreach(case IN LISTS ARG_CASES)
      add_test(NAME ${name}.${case} COMMAND ${command} --gtest_filter=*/${case})
      list(APPEND tests ${name}.${case})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${command})
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};LC_ALL=C.UTF-8;SUITE_BIN_DIR=${PROJECT_BINARY_DIR}/bin"
    TIMEOUT 900)
  if(ARG_ENV)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${ARG_ENV})
  endif()
endfunction()

# An in-process server: a shared library named exactly name.so in the bin folder, exporting only
# DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
function(suite_inproc_server name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE platform_com_exports ${ARG_DEPS})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/platform/com/ServerExports.map -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/platform/com/ServerExports.map)
  set_property(GLOBAL APPEND PROPERTY SUITE_PRIVATE_LIBRARIES ${name})
endfunction()

# A platform library shared at run time by a program and the modules it loads, so that handles
# made on one side are known on the other. It lands in the bin folder beside them; the static
# libraries it links (PRIVATE_DEPS) stay inside it.
function(suite_shared_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY SUITE_PRIVATE_LIBRARIES ${name})
endfunction()
