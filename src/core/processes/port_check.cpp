/*
 * Decides whether a start may go on by checking the listen address and every port the chosen
 * modules need. NeededPorts gathers the ports from the driver settings. CheckPorts rejects bad and
 * duplicate numbers, then probes each port with CheckPortFree. For busy ports, FreeBusyPorts takes
 * a process snapshot whose BuildPortTables step maps each port to a pid and a path in the panel's
 * shared tables. It can end the holders, or report the first holder that is left.
 */
#include "core/processes/port_check.h"

#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/site_php.h"

namespace vantorel {

namespace {

// An empty setting or "none" both mean the module is not used.
bool DriverOn(const Panel& panel, const char* key) {
    std::string value = SettingText(panel, key);
    return !value.empty() && value != "none";
}

bool FlagOn(const Panel& panel, const char* key) {
    // A flag that cannot be parsed counts as off.
    return ParseBool(SettingText(panel, key)).value_or(false);
}

// The owner is shown by name unless it is part of the operating system, whose internal name
// would only confuse.
bool IsSystemOwner(const Panel& panel, std::uint32_t pid) {
    // A pid missing from the list, for example one that ended meanwhile, gives false, so its path
    // is shown instead.
    for (const ProcessInfo& process : panel.Os.ListProcesses()) {
        if (process.pid == pid) return process.systemProcess;
    }
    return false;
}

}  // namespace

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    std::string digits = Trim(text);
    // The five-character limit keeps stoi from overflowing, and the digit test rejects signs and
    // inner spaces. For example, "080" becomes 80, "65536" passes here but fails the range test,
    // and "0" is refused.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    int port = std::stoi(digits);
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

void BuildPortTables(Panel& panel, bool dnsPort, bool anyAddress) {
    // PidPorts and PortPaths are not cleared here. FillProcessTables clears them and seeds
    // PidPorts with "0" per pid, so this must run right after it, as SnapshotProcesses does.
    panel.PortPids.Clear();
    const std::vector<TcpRow> rows = panel.Os.ReadTcpTable();
    const std::string ip = SettingText(panel, "ip");
    const std::string filter = ip == "*" ? (dnsPort ? "127.0.0.1" : "0.0.0.0") : ip;
    for (const TcpRow& row : rows) {
        // Keeps only rows whose state lies from kTcpListen to kTcpEstablished inclusive.
        if (row.state < kTcpListen || row.state > kTcpEstablished) continue;
        if (row.localAddress != filter && !(anyAddress && row.localAddress == "0.0.0.0")) continue;
        const std::string pid = std::to_string(row.ownerPid);
        const std::string port = std::to_string(row.localPort);
        // Only pids present in the process snapshot are recorded. When a pid has several matching
        // rows, the last row's port is kept.
        if (panel.PidPorts.IsSet(pid)) panel.PidPorts.SetVar(pid, port);
        if (panel.PidPaths.IsSet(pid)) panel.PortPaths.SetVar(port, panel.PidPaths.GetVar(pid));
        // When several pids share a port, the last matching row wins.
        if (panel.PidPorts.IsSet(pid)) panel.PortPids.SetVar(port, pid);
    }
}

void ListLocalAddresses(Panel& panel) {
    panel.LocalAddresses.Clear();
    for (const InterfaceAddress& address : panel.Os.ListInterfaceAddresses()) {
        panel.LocalAddresses.SetVar(address.address, address.description);
    }
}

bool CheckPortFree(Panel& panel, const std::string& port) {
    panel.Trace("  Проверка порта " + port + " Успех?");
    const std::string ip = SettingText(panel, "ip");
    const std::optional<std::uint16_t> number = ParsePort(port);
    bool free = true;
    // The port counts as free only if it can be listened on at both addresses. A port that does
    // not parse is never free, yet a trace line is still written for each address.
    for (const std::string& address :
         {ip == "*" ? std::string("127.0.0.1") : ip, std::string("0.0.0.0")}) {
        bool listens = number && panel.Os.CanListen(address, *number);
        panel.Trace(listens ? "  Успех" : "  Не успех");
        free = free && listens;
    }
    return free;
}

std::optional<PortOwner> FreeBusyPorts(Panel& panel, const std::vector<std::string>& ports,
                                       bool doKill) {
    for (const std::string& port : ports) {
        const std::optional<std::uint16_t> number = ParsePort(port);
        if (!number) continue;
        SnapshotProcesses(panel, true, *number == 53, true);
        const std::string key = std::to_string(*number);
        // A busy port with no owner in the table is skipped, so it does not stop the start.
        if (!panel.PortPids.IsSet(key)) continue;
        const std::string pid = panel.PortPids.GetVar(key);
        // A pid text that does not parse becomes 0.
        const auto owner = static_cast<std::uint32_t>(ParseInteger(pid).value_or(0));
        if (!doKill) {
            return PortOwner{key, owner,
                             panel.PortPaths.IsSet(key) ? panel.PortPaths.GetVar(key) : ""};
        }
        panel.Trace("  Убиваем процесс потому что занимает порт: " + pid);
        KillTreeByPid(panel, owner);
        panel.SleepS(2, 10);
    }
    return std::nullopt;
}

namespace {

// The pools of the sites' own PHP builds, in every layout with an HTTP server, on the ports after
// the profile's pool. `poolChecked`: a faulty `phpport` or `cgiprocess` is already listed.
void AddSitePoolPorts(const Panel& panel, bool poolChecked, std::vector<NeededPort>& ports) {
    // The site pools are skipped when no site has its own PHP build or the HTTP layout has no
    // server.
    if (panel.SitePhp.Length() == 0 ||
        HttpLayoutOf(SettingText(panel, "httpdriver")) == HttpLayout::None) {
        return;
    }
    const std::string first = SettingText(panel, "phpport");
    const std::string count = SettingText(panel, "cgiprocess");
    const std::optional<std::uint16_t> base = ParsePort(first);
    const std::optional<long long> processes = ParseInteger(count);
    if (!base || !processes || *processes < 0) {
        // With poolChecked, NeededPorts already listed the faulty setting, so it is not reported a
        // second time.
        if (poolChecked) return;
        if (!processes || *processes < 0) {
            // The entry has no number, so CheckPorts refuses the start and names the first site
            // build as the module.
            ports.push_back({"cgiprocess", count, std::nullopt, SitePhpBuilds(panel)[0]});
        } else {
            ports.push_back({"phpport", first, std::nullopt, SitePhpBuilds(panel)[0]});
        }
        return;
    }
    for (const PhpPoolProcess& process : SitePhpPools(panel)) {
        // The label is the offset from the profile's base port. Example: base 9000 and a pool on
        // 9003 give "phpport+3".
        const std::string setting = "phpport+" + std::to_string(process.port - *base);
        // A port past 65535 is listed without a number so CheckPorts refuses it; the rest of the
        // pools are not listed.
        if (process.port > 65535) {
            ports.push_back({setting, std::to_string(process.port), std::nullopt, process.build});
            return;
        }
        ports.push_back({setting, std::to_string(process.port),
                         static_cast<std::uint16_t>(process.port), process.build});
    }
}

}  // namespace

std::vector<NeededPort> NeededPorts(const Panel& panel) {
    std::vector<NeededPort> ports;
    auto add = [&](const std::string& setting, const std::string& module) {
        const std::string value = SettingText(panel, setting);
        ports.push_back({setting, value, ParsePort(value), module});
    };
    auto driver = [&](const char* key) { return SettingText(panel, key); };
    if (DriverOn(panel, "memcachedriver")) add("memcacheport", driver("memcachedriver"));
    if (FlagOn(panel, "ftp")) {
        add("ftpport", "FTP");
        add("sftpport", "FTP");
    }
    if (DriverOn(panel, "mysql_driver")) add("mysqlport", driver("mysql_driver"));
    // The DNS port is fixed at 53, so the entry is named after the driver key rather than a port
    // setting.
    if (DriverOn(panel, "dnsdriver")) ports.push_back({"dnsdriver", "53", 53, driver("dnsdriver")});
    if (DriverOn(panel, "pg_driver")) add("postgresqlport", driver("pg_driver"));
    if (DriverOn(panel, "mongo_driver")) add("mongodbport", driver("mongo_driver"));
    if (DriverOn(panel, "redisdriver")) add("redisport", driver("redisdriver"));
    const std::string http = SettingText(panel, "httpdriver");
    add("httpport", http);
    add("httpsport", http);
    // Both tests are case-insensitive substring matches, so a driver name containing both words
    // gets the back-end port.
    const bool nginx = ContainsNoCase(http, "Nginx");
    const bool apache = ContainsNoCase(http, "Apache");
    if (nginx && apache) add("httpbackport", http);
    if (nginx && !apache) {
        // The PHP pool listens on `cgiprocess` ports in a row from `phpport`.
        const std::string php = driver("phpdriver");
        const std::string first = SettingText(panel, "phpport");
        const std::string count = SettingText(panel, "cgiprocess");
        const std::optional<std::uint16_t> base = ParsePort(first);
        const std::optional<long long> processes = ParseInteger(count);
        // Example: phpport 9000 and cgiprocess 3 give phpport 9000, phpport+1 9001 and phpport+2
        // 9002. With cgiprocess 0 no pool port is added and phpport is not checked.
        if (!processes || *processes < 0) {
            ports.push_back({"cgiprocess", count, std::nullopt, php});
        } else if (*processes > 0 && !base) {
            ports.push_back({"phpport", first, std::nullopt, php});
        } else {
            for (long long i = 0; i < *processes; ++i) {
                const long long port = *base + i;
                const std::string setting = i == 0 ? "phpport" : "phpport+" + std::to_string(i);
                // Example: base 65534 and 4 processes give 65534 and 65535, then "65536" without a
                // number, and the loop stops.
                if (port > 65535) {
                    ports.push_back({setting, std::to_string(port), std::nullopt, php});
                    break;
                }
                ports.push_back(
                    {setting, std::to_string(port), static_cast<std::uint16_t>(port), php});
            }
        }
    }
    AddSitePoolPorts(panel, nginx && !apache, ports);
    return ports;
}

StartCheck CheckLocalhost(Panel& panel) {
    const std::string ip = SettingText(panel, "ip");
    // A loopback or "*" address always passes.
    if (ip == "127.0.0.1" || ip == "*") return StartCheck::GoOn;
    bool named = false;
    for (const std::string& host : panel.MenuDomains)
        named = named || host == "localhost";
    // With any other address, a menu domain or alias named localhost refuses the start with
    // message sv75.
    named = named || panel.AliasTargets.IsSet("localhost");
    if (!named) return StartCheck::GoOn;
    panel.Log("  " + LanguageText(panel, "sv75"));
    return StartCheck::Refused;
}

StartCheck CheckListenAddress(Panel& panel) {
    ListLocalAddresses(panel);
    panel.Trace("  Проверка IP");
    // These entries are added after the rebuild so that the loopback address and the language-text
    // key count as valid real_ip values.
    panel.LocalAddresses.SetVar("127.0.0.1", LanguageText(panel, "sv263"));
    panel.LocalAddresses.SetVar(LanguageText(panel, "sv265"), LanguageText(panel, "sv264"));
    const std::string realIp = SettingText(panel, "real_ip");
    // Any address containing "127.0.0." anywhere in its text also passes.
    if (panel.LocalAddresses.IsSet(realIp) || realIp == "*" ||
        realIp.find("127.0.0.") != std::string::npos) {
        return StartCheck::GoOn;
    }
    panel.Log("  " + ReplaceAllNoCase(LanguageText(panel, "sv266"), "0.0.0.0", realIp));
    return StartCheck::Refused;
}

StartCheck CheckPorts(Panel& panel) {
    panel.Trace("  Начало проверки портов");
    const std::vector<NeededPort> needed = NeededPorts(panel);
    // A setting that is no port number would only show up as a busy port nobody owns.
    for (const NeededPort& port : needed) {
        // Only the first invalid setting is reported before refusing.
        if (port.number) continue;
        panel.Log("  " + Phrase(panel, "log_port_invalid",
                                "The port setting {1}=\"{2}\" is not a port number from 1 to "
                                "65535; correct it in the settings",
                                {port.setting, port.value}));
        return StartCheck::Refused;
    }
    // Two modules on one port would wait for each other until the start times out, or share
    // the requests between them.
    for (auto first = needed.begin(); first != needed.end(); ++first) {
        for (auto second = first + 1; second != needed.end(); ++second) {
            // Every number is set at this point because invalid entries were already refused, so
            // this compares actual ports. Only the first clashing pair is reported.
            if (first->number != second->number) continue;
            panel.Log("  " + Phrase(panel, "log_port_shared",
                                    "Port {1} is given to both {2} ({3}) and {4} ({5}); give "
                                    "each module a port of its own in the settings",
                                    {first->value, first->module, first->setting, second->module,
                                     second->setting}));
            return StartCheck::Refused;
        }
    }
    std::vector<std::string> busy;
    for (const NeededPort& port : needed) {
        // Busy ports are kept as their setting text, which ParsePort reads again in FreeBusyPorts.
        if (!CheckPortFree(panel, port.value)) busy.push_back(port.value);
    }
    if (!busy.empty()) {
        // With astart, the holders are ended first. The second call takes new snapshots and
        // reports only a port whose owner is still there.
        if (FlagOn(panel, "astart")) FreeBusyPorts(panel, busy, true);
        if (std::optional<PortOwner> owner = FreeBusyPorts(panel, busy, false)) {
            // A system process is shown by the sv76 text rather than its path.
            const std::string shown =
                IsSystemOwner(panel, owner->pid) ? LanguageText(panel, "sv76") : owner->path;
            panel.Log("  " + LanguageText(panel, "sv100") + " " + owner->port + " " +
                      LanguageText(panel, "sv101") + ": " + shown);
            return StartCheck::Refused;
        }
    }
    panel.Trace("  Конец проверки портов");
    return StartCheck::GoOn;
}

}  // namespace vantorel
