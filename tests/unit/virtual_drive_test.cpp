/*
 * Tests mounting and unmounting the virtual drive on a fake platform. Its drives map holds
 * letter-to-target pairs, and its refuseDefine and drivesShowTarget flags make mapping fail or go
 * unseen. The fake clock records each sleep. DriveStack sets crdisk to 2 and the letter to w, so
 * the drive is in use unless a test changes that.
 */
#include "core/processes/virtual_drive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings/language.h"
#include "support/fake_platform.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

struct DriveStack {
    DriveStack() {
        panel.RootDir = root.Dir();
        panel.LangName = "English";
        LoadLanguage(panel);
        panel.Settings.SetVar("crdisk", "2");
        panel.Settings.SetVar("vdisk", "w");
    }
    // Mount and unmount write their messages to main.log, which the tests search.
    std::string Log() const { return root.Read("userdata/logs/main.log"); }

    test::TempRoot root{true};
    test::FakePlatform os;
    test::CountingHost host;
    test::FakeClock clock;
    Panel panel{os, host, clock};
};

TEST(VirtualDrive, LetterTakenBySomethingElseRefusesAndStays) {
    DriveStack s;
    // The letter already points elsewhere. Unmount must leave that mapping alone, and mount
    // refuses without touching it.
    s.os.drives["w"] = "/mnt/network-share";
    UnmountVirtualDrive(s.panel);
    EXPECT_EQ(s.os.drives["w"], "/mnt/network-share");
    EXPECT_EQ(MountVirtualDrive(s.panel), StartCheck::Refused);
    EXPECT_NE(s.Log().find("  Cannot create the virtual drive w: this letter is already taken"),
              std::string::npos);
    EXPECT_EQ(s.os.drives["w"], "/mnt/network-share");
}

TEST(VirtualDrive, MountShowsTheRootFolderAndUnmountRemovesIt) {
    DriveStack s;
    // With DebugTrace on, the log also gets the lines that open and close the procedure around the
    // normal message.
    s.panel.DebugTrace = true;
    ASSERT_EQ(MountVirtualDrive(s.panel), StartCheck::GoOn);
    EXPECT_EQ(s.os.drives["w"], s.root.Dir());
    const std::string log = s.Log();
    EXPECT_NE(log.find("  Начало процедуры подключения виртуального диска"), std::string::npos);
    EXPECT_NE(log.find("  Creating the virtual drive"), std::string::npos);
    EXPECT_NE(log.find("  Конец процедуры"), std::string::npos);
    UnmountVirtualDrive(s.panel);
    EXPECT_TRUE(s.os.drives.empty());
}

TEST(VirtualDrive, FailedMappingRefusesWithTheLetter) {
    DriveStack s;
    s.os.refuseDefine = true;
    EXPECT_EQ(MountVirtualDrive(s.panel), StartCheck::Refused);
    // When the mapping call itself fails, the log names the letter with an empty reason after it.
    EXPECT_NE(s.Log().find("  Failed to create the virtual drive w: \n"), std::string::npos);

    DriveStack hidden;
    hidden.os.drivesShowTarget = false;
    // Here the mapping succeeds but never shows the root folder. Mount keeps checking: 21 checks
    // with ten 25 ms sleeps after each give 210 sleeps. It then removes the mapping.
    EXPECT_EQ(MountVirtualDrive(hidden.panel), StartCheck::Refused);
    EXPECT_NE(hidden.Log().find("  Failed to create the virtual drive w: "), std::string::npos);
    EXPECT_TRUE(hidden.os.drives.empty());  // the mapping that did not work is removed again
    // 21 checks, 250 ms (ten slices) after each failed one.
    EXPECT_EQ(std::count(hidden.clock.sleeps.begin(), hidden.clock.sleeps.end(), 25), 210);
}

TEST(VirtualDrive, OnlyWhenInUse) {
    struct Case {
        const char* crdisk;
        bool needed;
        bool inUse;
    } cases[] = {{"0", true, false},
                 {"1", false, false},
                 {"1", true, true},
                 {"2", false, true},
                 {"x", true, false}};
    for (const Case& c : cases) {
        DriveStack s;
        s.panel.Settings.SetVar("crdisk", c.crdisk);
        s.panel.VirtualDiskNeeded = c.needed;
        EXPECT_EQ(VirtualDriveInUse(s.panel), c.inUse) << c.crdisk;
        // Mount goes on in every case, creating the drive only when it is in use.
        EXPECT_EQ(MountVirtualDrive(s.panel), StartCheck::GoOn);
        EXPECT_EQ(s.os.drives.count("w"), c.inUse ? 1u : 0u) << c.crdisk;
    }
}

}  // namespace
}  // namespace vantorel
