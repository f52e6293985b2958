#include <gtest/gtest.h>

#include "integration/real_stack.h"

namespace vantorel {
namespace {

using test::RealStack;
using test::RunCtl;

TEST(CmdPs, ListsModuleProcessesByPath) {
    RealStack s;
    EXPECT_NE(RunCtl(s.root.Dir(), "ps").find("No module processes"), std::string::npos);
    const std::string redis = s.Install("modules/redis/Redis-7.0/redis-server");
    const std::string tool = s.Install("modules/tools/tool");
    auto server = s.Start(redis, {});
    ASSERT_TRUE(server && s.Start(tool, {}));
    // Start can return before the process is visible, so the listing waits until each path counts
    // one process.
    ASSERT_TRUE(s.WaitForCount(redis, 1) && s.WaitForCount(tool, 1));
    const std::string output = RunCtl(s.root.Dir(), "ps");
    EXPECT_NE(output.find(std::to_string(*server)), std::string::npos) << output;
    EXPECT_NE(output.find(redis + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find(tool + "  (not ended by stop)"), std::string::npos) << output;
}

}  // namespace
}  // namespace vantorel
