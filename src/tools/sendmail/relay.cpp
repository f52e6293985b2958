/*
 * Relays a message over SMTP through libcurl, which is loaded at run time. LoadCurl resolves the
 * needed functions and initialises the library once per process. RelayMessage sets up one
 * transfer: URL and greeting name, TLS mode, login, envelope, and an upload callback that feeds
 * the message from memory. Watch follows the dialogue through curl's debug callback and records
 * the server's last reply, its first refusal and, when asked, a trace with login lines hidden. On
 * success the result carries the server's final answer; on failure the error joins curl's reason
 * with the server's refusal.
 */
#include "tools/sendmail/relay.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "core/settings/text.h"
#include "tools/common/tool_os.h"

namespace vantorel::tools {

namespace {

// libcurl is opened only when a message is relayed: linking it would load its three dozen
// libraries into every local-mode run too, where starting fast is most of the work.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// nullptr with `error` set when libcurl is not installed or not usable.
const CurlApi* LoadCurl(std::string* error) {
    // These statics make loading and global initialisation run once; later calls get the same
    // table or the same failure text.
    static CurlApi api;
    static std::string failure;
    static const bool loaded = [] {
        void* library = OpenCurlLibrary(&failure);
        if (!library) return false;
        // bind casts each symbol to the exact pointer type of its field. The && chain stops at the
        // first name that is missing.
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                LibrarySymbol(library, name));
            return function != nullptr;
        };
        const bool complete = bind(api.globalInit, "curl_global_init") &&
                              bind(api.easyInit, "curl_easy_init") &&
                              bind(api.easyCleanup, "curl_easy_cleanup") &&
                              bind(api.easySetopt, "curl_easy_setopt") &&
                              bind(api.easyPerform, "curl_easy_perform") &&
                              bind(api.easyStrerror, "curl_easy_strerror") &&
                              bind(api.slistAppend, "curl_slist_append") &&
                              bind(api.slistFreeAll, "curl_slist_free_all");
        // curl_global_init must succeed once before any easy handle is made, so a failure here
        // makes the table unusable.
        if (!complete || api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = "the installed libcurl cannot be used";
            return false;
        }
        return true;
    }();
    if (!loaded) *error = failure;
    return loaded ? &api : nullptr;
}

struct Upload {
    std::string_view rest;
};

// curl asks for at most size*count bytes, and a return of 0 ends the upload. A 10000-byte message
// read through a 4096-byte buffer goes as 4096, 4096, 1808, then 0.
std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, upload->rest.size());
    std::memcpy(buffer, upload->rest.data(), n);
    upload->rest.remove_prefix(n);
    return n;
}

struct Dialogue {
    std::string lastAnswer;  // the server's last reply, all its lines
    std::string refusal;     // its first reply of class 4 or 5: the reason of a failure
    // Starting as true makes the first reply line clear lastAnswer.
    bool answerDone = true;
    bool loginFollows = false;  // the next client line answers a login challenge
    std::vector<std::string>* trace = nullptr;
};

int Watch(CURL*, curl_infotype type, char* data, std::size_t size, void* userData) {
    auto* dialogue = static_cast<Dialogue*>(userData);
    std::string line = Trim(std::string_view(data, size));
    if (type == CURLINFO_HEADER_IN) {
        // A reply's lines come one by one; "250-" continues it, "250 " ends it.
        if (dialogue->answerDone) dialogue->lastAnswer.clear();
        // "250-SIZE" continues a reply and "250 OK" ends it; a line shorter than four characters
        // counts as an end. The lines join as "250-SIZE / 250 OK".
        dialogue->answerDone = line.size() < 4 || line[3] != '-';
        if (!dialogue->lastAnswer.empty()) dialogue->lastAnswer += " / ";
        dialogue->lastAnswer += line;
        // Only the first completed 4xx or 5xx reply is kept, so later replies such as the answer
        // to QUIT cannot hide the cause.
        if (dialogue->answerDone && dialogue->refusal.empty() &&
            (line.front() == '4' || line.front() == '5')) {
            dialogue->refusal = dialogue->lastAnswer;
        }
        // A 334 challenge means the next client line is login data, which the trace must not show.
        dialogue->loginFollows = line.rfind("334", 0) == 0;
        if (dialogue->trace) dialogue->trace->push_back("S: " + line);
    } else if (type == CURLINFO_HEADER_OUT && dialogue->trace) {
        // The login exchange carries the password, encoded but not hidden.
        if (dialogue->loginFollows) {
            line = "(login hidden)";
        } else if (EqualsNoCase(line.substr(0, 5), "AUTH ")) {
            line = line.substr(0, line.find(' ', 5)) + " (login hidden)";
        }
        dialogue->trace->push_back("C: " + line);
    }
    // curl requires this callback to return 0.
    return 0;
}

std::string Bracketed(const std::string& address) {
    return "<" + address + ">";
}

}  // namespace

Delivery RelayMessage(const MailConfig& config, const std::string& sender,
                      const std::vector<std::string>& recipients, std::string_view message,
                      std::vector<std::string>* trace) {
    Delivery result;
    const CurlApi* curlApi = LoadCurl(&result.error);
    if (!curlApi) return result;
    const CurlApi& api = *curlApi;
    // The deleter frees the handle on every return path.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) {
        result.error = "cannot start the mail transfer (libcurl failed to initialise)";
        return result;
    }
    CURL* handle = curl.get();
    // "ssl" means TLS from the first byte; "tls" demands STARTTLS and fails if it is not offered;
    // "auto" uses it when offered; any other value sends in plain text.
    const bool implicitTls = EqualsNoCase(config.encryption, "ssl");
    // The greeting names this machine: curl takes it from the URL's path.
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + config.smtpServer +
                            ":" + std::to_string(config.smtpPort) + "/" + config.hostname;
    api.easySetopt(handle, CURLOPT_URL, url.c_str());
    if (EqualsNoCase(config.encryption, "tls")) {
        api.easySetopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    } else if (EqualsNoCase(config.encryption, "auto")) {
        api.easySetopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    if (!config.username.empty()) {
        api.easySetopt(handle, CURLOPT_USERNAME, config.username.c_str());
        api.easySetopt(handle, CURLOPT_PASSWORD, config.password.c_str());
    }
    const std::string from = Bracketed(sender);
    api.easySetopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, api.slistFreeAll);
    for (const std::string& recipient : recipients) {
        curl_slist* grown = api.slistAppend(list.get(), Bracketed(recipient).c_str());
        if (!grown) {
            result.error = "out of memory";
            return result;
        }
        // slistAppend returns the same head once the list is not empty. Releasing first keeps
        // reset from freeing the list that `grown` still points to.
        list.release();
        list.reset(grown);
    }
    api.easySetopt(handle, CURLOPT_MAIL_RCPT, list.get());
    // `upload` and `dialogue` live on this stack frame; curl uses them only during easyPerform
    // below.
    Upload upload{message};
    api.easySetopt(handle, CURLOPT_UPLOAD, 1L);
    api.easySetopt(handle, CURLOPT_READFUNCTION, ReadMessage);
    api.easySetopt(handle, CURLOPT_READDATA, &upload);
    api.easySetopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    // 30 seconds to connect, 300 for the whole transfer.
    api.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    api.easySetopt(handle, CURLOPT_TIMEOUT, 300L);
    // libcurl then uses no signals for its timeouts.
    api.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    Dialogue dialogue;
    dialogue.trace = trace;
    api.easySetopt(handle, CURLOPT_DEBUGFUNCTION, Watch);
    api.easySetopt(handle, CURLOPT_DEBUGDATA, &dialogue);
    // curl calls the debug callback only in verbose mode, so Watch depends on this setting.
    api.easySetopt(handle, CURLOPT_VERBOSE, 1L);
    // Starts empty so that, when curl writes no reason, easyStrerror supplies one.
    char curlError[CURL_ERROR_SIZE] = "";
    api.easySetopt(handle, CURLOPT_ERRORBUFFER, curlError);

    const CURLcode code = api.easyPerform(handle);
    if (code == CURLE_OK) {
        result.ok = true;
        result.detail = dialogue.lastAnswer;
        return result;
    }
    result.error = "sending through " + config.smtpServer + ":" + std::to_string(config.smtpPort) +
                   " failed: " + (curlError[0] ? curlError : api.easyStrerror(code));
    // The refusal is preferred because the last answer may be a reply to a later command.
    const std::string& answer = dialogue.refusal.empty() ? dialogue.lastAnswer : dialogue.refusal;
    if (!answer.empty()) result.error += "; the server answered: " + answer;
    return result;
}

}  // namespace vantorel::tools
