#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/processes/process_control.h"
#include "core/settings/panel.h"

namespace vantorel {

// Rebuilds PortPids and fills PortPaths and PidPorts from the TCP table: rows that listen or are
// connected on the profile's address (or on 0.0.0.0 with `anyAddress`). With `ip` "*" the
// address is 0.0.0.0, or 127.0.0.1 for the DNS port.
void BuildPortTables(Panel& panel, bool dnsPort, bool anyAddress);

// Rebuilds LocalAddresses: every IPv4 address of the machine's interfaces.
void ListLocalAddresses(Panel& panel);

// A port number from 1 to 65535 written in decimal; nullopt for anything else.
std::optional<std::uint16_t> ParsePort(const std::string& text);

// True when the port can be listened on both at the profile's address and at 0.0.0.0.
bool CheckPortFree(Panel& panel, const std::string& port);

// The program that holds a port.
struct PortOwner {
    std::string port;
    std::uint32_t pid = 0;
    std::string path;  // PortPaths of the port: full path, or a bare name when unreadable
};

// Goes through the busy ports in order. With `doKill` it ends each owner with its descendants
// and returns nothing; without, it returns the first port that still has an owner.
std::optional<PortOwner> FreeBusyPorts(Panel& panel, const std::vector<std::string>& ports,
                                       bool doKill);

// A port the chosen modules need, with the setting it comes from.
struct NeededPort {
    std::string setting;  // "httpport", "phpport+1", "dnsdriver" for the fixed DNS port, ...
    std::string value;    // as the profile gives it (computed for the PHP pool's range)
    std::optional<std::uint16_t> number;  // nullopt: empty, not a number or out of range
    std::string module;                   // the module that listens on it, as the user names it
};

// Every port the profile's modules will listen on, in the order the start checks them.
std::vector<NeededPort> NeededPorts(const Panel& panel);

// The three address and port checks of a start, in the order the start runs them. Each writes
// its own lines to the main log.
StartCheck CheckLocalhost(Panel& panel);
StartCheck CheckListenAddress(Panel& panel);
// Refuses a start when a needed port setting is not a port number, when two needed ports are
// the same (naming both modules), or when a needed port stays held by another program (after ending
// the holders when `astart` is on).
StartCheck CheckPorts(Panel& panel);

}  // namespace vantorel
