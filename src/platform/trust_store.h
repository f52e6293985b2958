#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantorel {

// One place that may trust a certificate authority, and whether it does.
struct TrustPlace {
    std::string where;  // e.g. "system store /usr/local/share/ca-certificates/…", an NSS database
    bool trusted = false;
};

// The stores a certificate authority is trusted from: the system's (what curl and most programs
// read) and the NSS databases of the invoking user's browsers. The authority is named by `id`
// in every store, so taking it out removes exactly what was put in, and two root folders'
// authorities never replace each other.
class TrustStore {
  public:
    virtual ~TrustStore() = default;
    // Puts the authority (a PEM file) into every store it can reach. `report` gets one line per
    // place; false when a place could not take it.
    virtual bool Trust(const std::string& authorityFile, const std::string& id,
                       std::vector<std::string>& report) = 0;
    // Takes the authority of that id out of every store again.
    virtual bool Untrust(const std::string& id, std::vector<std::string>& report) = 0;
    virtual std::vector<TrustPlace> Status(const std::string& id) = 0;
};

// The system's stores; programs they need run through `os`, their output appended to `logFile`.
std::unique_ptr<TrustStore> MakeTrustStore(Platform& os, const std::string& logFile);

}  // namespace vantorel
