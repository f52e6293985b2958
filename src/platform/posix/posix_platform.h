#pragma once

#include "platform/platform.h"

namespace vantorel {

// The Linux implementation of the operating-system services.
class PosixPlatform : public Platform {
public:
    const PlatformConstants& Constants() const override;
    std::string ExecutablePath() const override;
    std::string TempDir() const override;
    std::uint32_t OwnPid() const override;
    std::uint64_t TickCount() const override;
    bool IsAdmin() const override;
    bool Is64Bit() const override;
    bool IsReadOnlyFileSystem(const std::string& folder) const override;
    std::optional<std::string> GetEnv(const std::string& name) const override;
    bool SetEnv(const std::string& name, const std::string& value) override;
    int RunAndWait(const LaunchOptions& launch) override;
    bool CopyFileOwner(const std::string& from, const std::string& to) override;
    void FlushDnsCache() override;
    std::string DriveLinkPath(const std::string& letter) const override;
};

}  // namespace vantorel
