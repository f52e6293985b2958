# The Windows build: the core, the Win32 platform layer, vantorelctl.exe and the tests that run
# under Wine. scripts/build-windows.sh cross-builds it with mingw-w64; a Windows machine with
# MSYS2 (or the Qt installer's MinGW) builds it the same way and adds the tray panel.

# Static runtime: every program runs without DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 7 and later; the wide-character API throughout.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# pugixml: Debian ships no mingw build, so its single source file is compiled in (third_party/).
# A native Windows build with MSYS2's package uses that instead.
find_package(pugixml CONFIG QUIET)
if(TARGET pugixml::pugixml)
  add_library(vantorel_pugixml ALIAS pugixml::pugixml)
else()
  add_library(vantorel_pugixml STATIC third_party/pugixml/pugixml.cpp)
  target_include_directories(vantorel_pugixml SYSTEM PUBLIC third_party/pugixml)
  target_compile_options(vantorel_pugixml PRIVATE -w)
endif()

# The safe writes make secrets private with the access lists of the security API (advapi32).
file(GLOB BASE_SOURCES CONFIGURE_DEPENDS src/base/*.cpp)
add_library(vantorel_base STATIC ${BASE_SOURCES} src/platform/windows/file_access.cpp)
target_include_directories(vantorel_base PUBLIC src)
target_link_libraries(vantorel_base PUBLIC advapi32)

file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp src/platform/windows/*.cpp)
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX "/file_access\\.cpp$")
add_library(vantorel_platform STATIC ${PLATFORM_SOURCES})
# Winsock and the IP helper (ports, adapters), CNG (MD5), COM and the shell (links, opening
# documents), the registry and security (autorun, the pipe's access list).
target_link_libraries(vantorel_platform PUBLIC vantorel_base ws2_32 iphlpapi bcrypt crypt32 ole32 uuid
  shell32 advapi32)

file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS src/core/*.cpp)
add_library(vantorel_core STATIC ${CORE_SOURCES})
target_link_libraries(vantorel_core PUBLIC vantorel_base vantorel_platform vantorel_pugixml)

file(GLOB CLI_SOURCES CONFIGURE_DEPENDS src/cli/*.cpp)
# The privileged helper and its install are Linux's: a Windows panel run as an administrator
# writes the hosts file itself.
list(FILTER CLI_SOURCES EXCLUDE REGEX "/cmd_helper\\.cpp$")
add_executable(vantorelctl ${CLI_SOURCES})
target_link_libraries(vantorelctl PRIVATE vantorel_platform vantorel_core)
target_compile_definitions(vantorelctl PRIVATE VANTOREL_VERSION="${PROJECT_VERSION}")

# sendmail.exe and cron.exe. Debian ships curl's headers for Linux only; they are the same for
# every system, so a copy of them serves (the relay loads libcurl-x64.dll at run time).
find_path(CURL_SOURCE_HEADERS curl/curl.h PATHS /usr/include/x86_64-linux-gnu /usr/include
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT CURL_SOURCE_HEADERS)
  message(FATAL_ERROR "curl/curl.h not found: install libcurl4-openssl-dev (or MSYS2's curl)")
endif()
set(CURL_HEADER_DIR ${CMAKE_BINARY_DIR}/curl-headers)
file(COPY ${CURL_SOURCE_HEADERS}/curl DESTINATION ${CURL_HEADER_DIR})
set(TOOLS_OS windows)
include(cmake/tools.cmake)

# The tray panel needs Qt for Windows (MSYS2's mingw-w64-x86_64-qt6 or the Qt installer), which a
# Debian machine cannot have: VANTOREL_GUI=ON there.
option(VANTOREL_GUI "Build the Qt tray panel (needs Qt 6 for Windows)" OFF)
if(VANTOREL_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Network Concurrent Svg HttpServer)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
  file(GLOB_RECURSE UI_SOURCES CONFIGURE_DEPENDS src/ui/*.cpp src/ui/*.h src/ui/*.qrc)
  add_executable(Vantorel WIN32 ${UI_SOURCES})
  set_target_properties(Vantorel PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(Vantorel PRIVATE vantorel_platform vantorel_core Qt6::Widgets
    Qt6::Network Qt6::Concurrent Qt6::Svg Qt6::HttpServer PkgConfig::GUMBO)
endif()

include(CTest)
if(BUILD_TESTING)
  # GoogleTest from its sources (Debian's googletest package), built with this tool chain.
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source folder")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # The core's unit tests that need neither POSIX nor the module programs, and the Windows
  # layer's own.
  set(WINDOWS_UNIT_TESTS assoc_array completion config_golden database_config database_ready idn
    ini_file language links log_tabs main_log php_config port_check process_control protocol
    settings_load sha512_crypt shell_link side_lists startup text tool_config virtual_drive watchdog)
  list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND tests/unit/)
  list(TRANSFORM WINDOWS_UNIT_TESTS APPEND _test.cpp)
  file(GLOB WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS tests/windows/*.cpp)
  file(GLOB TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp tests/support/windows/*.cpp)
  list(FILTER TEST_SUPPORT EXCLUDE REGEX "/(assembled_root|profile_fixture|run_command)\\.cpp$")
  add_executable(windows_tests ${WINDOWS_UNIT_TESTS} ${WINDOWS_TEST_SOURCES} ${TEST_SUPPORT})
  target_include_directories(windows_tests PRIVATE tests)
  target_link_libraries(windows_tests PRIVATE vantorel_platform vantorel_core vantorel_cron gtest
    gmock)
  # Paths the tests find the sources by, as Wine shows the build machine's files (drive Z:).
  target_compile_definitions(windows_tests PRIVATE
    VANTOREL_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
    VANTOREL_BINARY_DIR="Z:${CMAKE_BINARY_DIR}"
    VANTOREL_TEST_PROGRAM="Z:${CMAKE_BINARY_DIR}/windows_test_program.exe")
  # A program the process and port tests start: it listens on the port it is given.
  add_executable(windows_test_program tests/windows/helper/test_program.cpp)
  target_link_libraries(windows_test_program PRIVATE ws2_32)
  target_link_options(windows_test_program PRIVATE -municode)
  add_dependencies(windows_tests windows_test_program)
endif()
