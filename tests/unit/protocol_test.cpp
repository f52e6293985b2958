#include "core/control/protocol.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Whatever a field holds (a port value is the user's text), a module line comes back as one
// module with five fields: a tab or a line break in it turns into a blank.
TEST(ProtocolTest, ModuleLinesSurviveSeparatorsInAnyField) {
    const ModuleStatus module{"Nginx\t1.22", "no\nport", 42, "80\t81", "/usr/bin/x\ry"};
    const std::string line = ModuleLine(module);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    const auto answer = ParseAnswer(line);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, "module");
    const auto parsed = ParseModuleLine(answer->text);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->module, "Nginx 1.22");
    EXPECT_EQ(parsed->state, "no port");
    EXPECT_EQ(parsed->pid, 42u);
    EXPECT_EQ(parsed->port, "80 81");
    EXPECT_EQ(parsed->owner, "/usr/bin/x y");
}

}  // namespace
}  // namespace vantorel
