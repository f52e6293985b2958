#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel::ui {

// What the remote control page decides for one request, kept apart from the HTTP server so every
// decision can be tested without a socket.

inline constexpr const char* kRemoteRealm = "Vantorel Authorization";

// A profile as the page offers it: its name and the identifier its switch path carries.
struct RemoteProfile {
    std::string name;
    std::string id;  // lower-case MD5 of the name
};

// The profiles the panel can switch to (their files in userdata/profiles), sorted by name.
std::vector<RemoteProfile> ListRemoteProfiles(const Panel& panel);

// What a request asks for once the panel's state is taken into account.
enum class RemoteCommand { Page, Start, Restart, Stop, SwitchProfile };
struct RemoteDecision {
    RemoteCommand command = RemoteCommand::Page;
    std::string profile;  // for SwitchProfile
};
// `path` is the request path without its query; commands in the wrong state show the page.
RemoteDecision DecideRemote(std::string_view path, int panelState,
                            const std::vector<RemoteProfile>& profiles);

// True when the command changes the stack or the profile and so must come from the page itself.
inline bool ChangesState(RemoteCommand command) {
    return command != RemoteCommand::Page;
}

// The Basic credentials check. A user name other than `login` always fails, and the password is
// compared in constant time so neither its length nor its content leaks through the timing.
bool CheckBasicAuth(std::string_view authorizationHeader, const std::string& login,
                    const std::string& password);

// Headers a browser adds that tell where a request comes from.
struct RequestOrigin {
    std::string host;          // Host
    std::string secFetchSite;  // Sec-Fetch-Site
    std::string origin;        // Origin
    std::string referer;       // Referer
};
// True when a browser marks the request as made by another site: any web page could otherwise
// stop the stack through the login the browser remembers. Plain clients send none of these
// headers and pass; a page typed into the address bar gives "none", its own links "same-origin".
bool IsCrossSite(const RequestOrigin& request);

// True when the Host header names the page by an address (an IP literal or localhost) or by one
// of the names the user configured (lower case), with the page's port. Any other name is
// refused: it would let a page that rebinds its own name to this address (DNS rebinding) command
// the stack with the browser's help, past the cross-site check.
bool IsOwnHost(std::string_view hostHeader, int port,
               const std::vector<std::string>& configuredNames = {});

// Why the server may not open with these settings (empty password on an address other than the
// loopback one: the page would control the stack for anybody on the network), or nullopt.
std::optional<std::string> OpenWithoutPasswordProblem(const std::string& address,
                                                      const std::string& password);

// The two bodies the page answers with.
std::string RedirectBody();
std::string StatusPage(const Panel& panel, const std::string& hint,
                       const std::vector<RemoteProfile>& profiles);

}  // namespace vantorel::ui
