# The module programs the stack brings itself (modules/sendmail, modules/cron): each one's logic
# in a library the unit tests link, and a small main. The programs land in <build>/tools/, where
# scripts/assemble-modules.sh takes them from. TOOLS_OS names the folder of this system's calls
# (posix, windows); CURL_HEADER_DIR holds curl/curl.h.
file(GLOB TOOLS_COMMON_SOURCES CONFIGURE_DEPENDS src/tools/common/*.cpp
  src/tools/common/${TOOLS_OS}/*.cpp)
add_library(vantorel_tools_common STATIC ${TOOLS_COMMON_SOURCES})
target_link_libraries(vantorel_tools_common PUBLIC vantorel_core)
foreach(tool sendmail cron)
  file(GLOB ${tool}_TOOL_SOURCES CONFIGURE_DEPENDS src/tools/${tool}/*.cpp
    src/tools/${tool}/${TOOLS_OS}/*.cpp)
  list(FILTER ${tool}_TOOL_SOURCES EXCLUDE REGEX "/main\\.cpp$")
  add_library(vantorel_${tool} STATIC ${${tool}_TOOL_SOURCES})
  target_link_libraries(vantorel_${tool} PUBLIC vantorel_tools_common)
  add_executable(tool_${tool} src/tools/${tool}/main.cpp)
  target_link_libraries(tool_${tool} PRIVATE vantorel_${tool})
  set_target_properties(tool_${tool} PROPERTIES OUTPUT_NAME ${tool}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  # PHP starts the mail program once per message: loading libstdc++ and libraries it does not
  # use (libcrypto) was a third of its time.
  target_link_options(tool_${tool} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
endforeach()
# libcurl's headers only: the relay opens the library when it needs it.
target_include_directories(vantorel_sendmail SYSTEM PRIVATE ${CURL_HEADER_DIR})
target_link_libraries(vantorel_sendmail PUBLIC ${CMAKE_DL_LIBS})
