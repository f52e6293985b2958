/*
 * Serves the pieces of the remote control page. Profiles get ids from a hash of their names, and
 * DecideRemote maps a request path to a command given the panel state. Requests are gated by Basic
 * authentication, a cross-site check and a Host check. StatusPage renders the HTML, whose buttons
 * and profile menu request exactly the paths DecideRemote accepts.
 */
#include "ui/tray/remote_page.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "core/settings/profiles.h"
#include "core/settings/text.h"

namespace vantorel::ui {
namespace {

// Closes the style attribute and the input tag that each button's tail opens.
constexpr std::string_view kButtonStyle =
    "font-family:Verdana,sans-serif;font-size:12px; color: #333;\">";
constexpr std::string_view kBlockStyle =
    "<div align=left style=\"margin-top: 16px; color: #333; "
    "font-family:Verdana,sans-serif;font-size:13px; "
    "width: 450px;\">";

std::string Base64Decode(std::string_view text) {
    // Base64 yields at most 3 bytes per 4 characters, plus one group of slack for unpadded or
    // uneven input.
    std::string out((text.size() / 4 + 1) * 3, '\0');
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    EVP_DecodeInit(ctx);
    int len = 0;
    int total = 0;
    bool ok = EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size())) >= 0;
    // DecodeFinal writes after the bytes already produced, so the total so far sets where it
    // starts.
    total = len;
    ok =
        ok && EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
    EVP_ENCODE_CTX_free(ctx);
    // Any malformed input gives an empty string, which has no colon and so fails CheckBasicAuth.
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(total + len));
    return out;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> Sha256(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// The authority (host and port) of an absolute URL, lower-cased; empty when there is none.
std::string Authority(std::string_view url) {
    // Without "://" there is no authority. This includes the value "null", so such a header never
    // matches a host.
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const auto at = rest.rfind('@');
    if (at != std::string_view::npos) rest = rest.substr(at + 1);
    return Lower(rest);
}

}  // namespace

std::vector<RemoteProfile> ListRemoteProfiles(const Panel& panel) {
    std::vector<RemoteProfile> profiles;
    for (const std::string& name : ListProfiles(panel)) {
        // Names IsProfileName rejects are left out. The id is the hex MD5 of the name, so it stays
        // the same for as long as the name does.
        if (IsProfileName(name)) profiles.push_back({name, Md5Hex(name, false)});
    }
    return profiles;
}

RemoteDecision DecideRemote(std::string_view path, int panelState,
                            const std::vector<RemoteProfile>& profiles) {
    // Each command is accepted only in the state where it makes sense: start at state 0, restart
    // and stop at state 2. Otherwise the request falls through to the default decision.
    if (EqualsNoCase(path, "/START") && panelState == 0) return {RemoteCommand::Start, {}};
    if (EqualsNoCase(path, "/RESTART") && panelState == 2) return {RemoteCommand::Restart, {}};
    if (EqualsNoCase(path, "/STOP") && panelState == 2) return {RemoteCommand::Stop, {}};
    // The root path never selects a profile, whatever the ids are.
    if (path != "/") {
        for (const RemoteProfile& p : profiles) {
            if (EqualsNoCase(path, "/" + p.id)) return {RemoteCommand::SwitchProfile, p.name};
        }
    }
    return {};
}

bool CheckBasicAuth(std::string_view authorizationHeader, const std::string& login,
                    const std::string& password) {
    const std::string header = Trim(authorizationHeader);
    // The scheme is matched case-insensitively and needs at least one character after "Basic ".
    const std::string decoded =
        header.size() > 6 && EqualsNoCase(std::string_view(header).substr(0, 6), "Basic ")
            ? Base64Decode(Trim(std::string_view(header).substr(6)))
            : std::string();
    // The split is at the first colon, so a password may contain colons. For example, "admin:a:b"
    // gives user "admin" and password "a:b".
    const auto colon = decoded.find(':');
    const std::string user = colon == std::string::npos ? std::string() : decoded.substr(0, colon);
    const std::string given =
        colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
    // Digests of equal length make the comparison's time independent of the password's length.
    const auto expected = Sha256(password);
    const auto actual = Sha256(given);
    // Both hashes are compared even when the header had no colon, so a malformed header takes as
    // long as a wrong password.
    const bool passwordMatches =
        CRYPTO_memcmp(expected.data(), actual.data(), expected.size()) == 0;
    return passwordMatches && colon != std::string::npos && user == login;
}

bool IsCrossSite(const RequestOrigin& request) {
    const std::string site = Lower(Trim(request.secFetchSite));
    // A Sec-Fetch-Site value is decisive only when it names another site; "same-origin", "none" or
    // absence go on to the header checks.
    if (!site.empty() && site != "same-origin" && site != "none") return true;
    const std::string host = Lower(Trim(request.host));
    // Each present Origin or Referer must carry exactly the Host header's authority, port
    // included.
    for (const std::string* header : {&request.origin, &request.referer}) {
        const std::string value = Trim(*header);
        if (value.empty()) continue;
        // "null" is what sandboxed frames and redirects across sites send.
        if (Authority(value) != host) return true;
    }
    return false;
}

bool IsOwnHost(std::string_view hostHeader, int port,
               const std::vector<std::string>& configuredNames) {
    const std::string host = Lower(Trim(hostHeader));
    std::string name = host, portText;
    // A colon after a closing bracket (or with no bracket) separates the port. This keeps the
    // colons of "[::1]" in the name.
    const std::size_t close = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        name = host.substr(0, colon);
        portText = host.substr(colon + 1);
    }
    // A browser leaves out only the scheme's default port.
    if (portText != (portText.empty() && port == 80 ? "" : std::to_string(port))) return false;
    if (name == "localhost") return true;
    if (std::find(configuredNames.begin(), configuredNames.end(), name) != configuredNames.end())
        return true;
    // A bracketed literal passes when only hex digits, colons and dots lie between the brackets.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        return name.find_first_not_of("0123456789abcdef:.", 1) == name.size() - 1;
    }
    const std::vector<std::string> parts = Split('.', name);
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
               return !p.empty() && p.size() <= 3 &&
                      p.find_first_not_of("0123456789") == std::string::npos && std::stoi(p) < 256;
           });
}

std::optional<std::string> OpenWithoutPasswordProblem(const std::string& address,
                                                      const std::string& password) {
    if (!password.empty()) return std::nullopt;
    // Any 127.x address, ::1 or localhost is local enough to run without a password.
    if (address.rfind("127.", 0) == 0 || address == "::1" || EqualsNoCase(address, "localhost"))
        return std::nullopt;
    return "  Remote control page not started: it has no password and would listen on " + address +
           ". Set a password, or the listen address 127.0.0.1 (init.ini, webip).";
}

std::string RedirectBody() {
    return "<html><body><script type=\"text/javascript\">document.location.href=\"/\";</script>"
           "</body></html>";
}

std::string StatusPage(const Panel& panel, const std::string& hint,
                       const std::vector<RemoteProfile>& profiles) {
    const std::string title = MarkupEscape(panel.Var("sv242")) + " Vantorel";
    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"><title>" +
        title +
        "</title><style type=\"text/css\">html,body {margin: 0; padding: 0; border: 0;} body "
        "{padding: 34px;} .ramka {border:1px solid #ABD8F0; background:#f3faff;width: "
        "450px;}.hed_ramka{background:#E3F5FF; padding:5px;border-bottom:1px solid "
        "#ABD8F0;font-weight:bold; "
        "font-size:13px;font-family:Verdana,sans-serif;color:#3D6276;text-shadow:1px 1px 0px "
        "#fff;}.text "
        "{padding:8px; font-family:Verdana,sans-serif;font-size:13px; color: #333;}"
        // The buttons' own colour would otherwise make a disabled one look like the others.
        "input[disabled] {opacity: 0.45;}</style></head><body>";
    page +=
        "<div style=\"width: 450px;\"><div class=\"ramka\"><div align=left class=\"hed_ramka\">" +
        title + "</div>";

    static constexpr std::array<std::pair<const char*, const char*>, 3> kStates{
        {{"red", "sv244"}, {"blue", "sv246"}, {"green", "sv245"}}};
    // States outside 0–2 are clamped, so the colour and caption key always index the table.
    const auto& state = kStates[static_cast<std::size_t>(std::clamp(panel.PanelState, 0, 2))];
    // The hint's lines end as the platform ends them: CR LF on Windows, LF here.
    const std::string hintLines =
        ReplaceAll(ReplaceAll(MarkupEscape(hint), "\r\n", "\n"), "\n", "<br>");
    page += "<div class=\"text\" align=left>" + hintLines + "<br>" +
            MarkupEscape(panel.Var("sv247")) + ": " + std::to_string(panel.MenuDomains.size()) +
            "<br>" + MarkupEscape(panel.Var("sv248")) + ": <span style=\"color: " + state.first +
            "; font-family:Verdana,sans-serif;font-size:13px;font-weight: bold\">" +
            MarkupEscape(panel.Var(state.second)) + "</span></div></div>";

    // A single profile gives nothing to switch to, so the menu appears only with two or more.
    if (profiles.size() >= 2) {
        page += std::string(kBlockStyle) + MarkupEscape(Trim(panel.Var("sv129"))) +
                ": <select onChange=\"location='/'+this.value\">";
        for (const RemoteProfile& p : profiles) {
            page += "<option value=\"" + p.id + "\"" +
                    (p.name == panel.ProfileName ? " selected" : "") + ">" + MarkupEscape(p.name) +
                    "</option>";
        }
        page += "</select></div>";
    }

    page += kBlockStyle;
    const auto button = [&](const char* key, bool enabled, const std::string& enabledTail,
                            const std::string& disabledTail) {
        page += "<input type=button value=\"" + MarkupEscape(Trim(panel.Var(key))) + "\"" +
                (enabled ? enabledTail : disabledTail) + std::string(kButtonStyle);
    };
    const std::string disabledTail =
        " disabled=\"disabled\" style=\"padding: 4px; margin-left: 20px;";
    // These enabled states mirror the checks in DecideRemote, so a greyed button matches a request
    // that would be refused.
    button("sv1", panel.PanelState == 0, " onClick=\"location='/start'\" style=\"padding: 4px; ",
           " disabled=\"disabled\" style=\"padding: 4px; ");
    button("sv2", panel.PanelState == 2,
           " onClick=\"location='/restart'\" style=\"margin-left: 20px; padding: 4px; ",
           disabledTail);
    button("sv3", panel.PanelState == 2,
           " onClick=\"location='/stop'\" style=\"padding: 4px; margin-left: 20px;", disabledTail);
    page +=
        "</div><div align=left style=\"margin-top: 16px; color: grey; "
        "font-family:Verdana,sans-serif;font-size:11px; width: 450px;\">" +
        MarkupEscape(panel.Var("sv249")) + "</div></div></body></html>";
    return page;
}

}  // namespace vantorel::ui
