#include <gtest/gtest.h>

#include <unistd.h>

#include "core/settings/ini_file.h"
#include "integration/real_stack.h"

namespace vantorel {
namespace {

using test::RealStack;
using test::RunCtl;

TEST(CmdPorts, NamesTheProgramOnEachNeededPort) {
    RealStack s;
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    const std::string profile = s.root.Path("userdata/profiles/Default.ini");
    WriteIniString(profile, "ports", "httpport", std::to_string(port));
    // A value that is not a port must be reported as invalid rather than ending the command.
    WriteIniString(profile, "ports", "httpsport", "not-a-port");
    const std::string nginx = s.Install("modules/http/Nginx-1.22/nginx");
    ASSERT_TRUE(s.Start(nginx, {"listen", "127.0.0.1", std::to_string(port)}));
    bool busy = false;
    // Polls up to 250 times at 20 ms, about five seconds, until the port can no longer be listened
    // on, meaning the program holds it.
    for (int i = 0; i < 250 && !busy; ++i) {
        busy = !s.os.CanListen("127.0.0.1", port);
        usleep(20000);
    }
    ASSERT_TRUE(busy);

    const std::string output = RunCtl(s.root.Dir(), "ports");
    // The report lays out the port, two blanks, then the name padded to a fixed width, then the
    // state.
    EXPECT_NE(output.find(std::to_string(port) + "  httpport        used"), std::string::npos)
        << output;
    EXPECT_NE(output.find(nginx + "  (this root)"), std::string::npos) << output;
    EXPECT_NE(output.find("httpsport       invalid"), std::string::npos) << output;
    // phpport is left untouched and nothing is started on 9000, so it must read free.
    EXPECT_NE(output.find("9000   phpport         free"), std::string::npos) << output;
}

}  // namespace
}  // namespace vantorel
