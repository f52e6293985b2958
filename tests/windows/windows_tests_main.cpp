// GoogleTest's main, and the other copy of the channel test: started as
// `windows_tests.exe --channel-peer PREFIX` it says hello over the panel's pipe and prints the
// lines it is answered until the panel closes the connection.
#include <gtest/gtest.h>

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <iostream>

#include "platform/local_channel.h"

namespace {

int ChannelPeer(const std::string& prefix) {
    auto connection = vantorel::ConnectChannel(prefix);
    if (!connection) return 1;
    // The lines as they came: no CR added on their way to the log file.
    _setmode(_fileno(stdout), _O_BINARY);
    if (!connection->WriteLine("hello from " + std::to_string(GetCurrentProcessId()))) return 1;
    while (auto line = connection->ReadLine(60000))
        std::cout << *line << "\n" << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--channel-peer") == 0) return ChannelPeer(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
