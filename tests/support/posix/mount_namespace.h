// Tests whose bodies change system files run in a private mount namespace: outside it, a test
// only runs itself again inside one (the same test binary under `unshare`) and reports what it
// found, so the machine's own files are never touched.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantorel::test {

// Set in the environment of the run inside the namespace.
inline constexpr const char* kInMountNamespace = "VANTOREL_IN_MOUNT_NAMESPACE";

class InOwnMountNamespace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv(kInMountNamespace)) return;
        outside_ = true;
        if (std::system("unshare --mount --propagation private true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "unshare --mount is not permitted here (it needs root)";
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string command =
            std::string(kInMountNamespace) + "=1 unshare --mount --propagation private '" +
            std::filesystem::read_symlink("/proc/self/exe").string() +
            "' --gtest_filter=" + info->test_suite_name() + "." + info->name();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // True in the run outside the namespace, whose body must do nothing.
    bool Outside() const { return outside_; }

  private:
    bool outside_ = false;
};

}  // namespace vantorel::test
