// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>

#include "platform/shortcut_look.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"

namespace vantorel {

// A Windows link names neither: the menu shows its file name and its target's icon.
ShortcutLook ShortcutAppearance(const std::string&, const std::string&) {
    return {};
}

const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

namespace {

// The Run value of a panel: its title and the hash of its executable's path, so copies in other
// folders have values of their own.
std::wstring RunValueName(const std::string& title, const std::string& exeHash) {
    return Wide(title + "\\" + exeHash);
}

std::optional<std::wstring> ReadRunValue(const std::wstring& name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

// COM for the duration of one call, on whatever thread asks.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

  private:
    HRESULT result_;
};

template <typename Interface>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (pointer_) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    Interface** Out() { return &pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

  private:
    Interface* pointer_ = nullptr;
};

struct LinkFields {
    std::wstring path, arguments, workingDir;
};

std::optional<LinkFields> LoadLink(const std::string& shortcutPath) {
    ComScope com;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out())))) {
        return std::nullopt;
    }
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))))
        return std::nullopt;
    if (FAILED(file->Load(Wide(shortcutPath).c_str(), STGM_READ))) return std::nullopt;
    wchar_t buffer[32768];
    LinkFields fields;
    if (FAILED(link->GetPath(buffer, 32768, nullptr, SLGP_UNCPRIORITY))) return std::nullopt;
    fields.path = buffer;
    if (SUCCEEDED(link->GetArguments(buffer, 32768))) fields.arguments = buffer;
    if (SUCCEEDED(link->GetWorkingDirectory(buffer, 32768))) fields.workingDir = buffer;
    if (fields.path.empty()) return std::nullopt;
    return fields;
}

// A link's argument text split as the program's own C runtime will split it.
std::vector<std::string> SplitArguments(const std::wstring& arguments) {
    std::vector<std::string> args;
    if (arguments.find_first_not_of(L" \t") == std::wstring::npos) return args;
    // The first word is read as a program name by other rules: a placeholder takes its place.
    const std::wstring line = L"x " + arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    if (!words) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8(words[i]));
    LocalFree(words);
    return args;
}

}  // namespace

bool WindowsPlatform::SetAutorun(const std::string& title, const std::string& exeHash,
                                 const std::string& program, bool on) {
    const std::wstring name = RunValueName(title, exeHash);
    const std::wstring data = Wide(program);
    const std::optional<std::wstring> current = ReadRunValue(name);
    // A value of that name that starts another program is somebody else's.
    if (current && CompareStringOrdinal(current->c_str(), -1, data.c_str(), -1, TRUE) != CSTR_EQUAL)
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LSTATUS result = ERROR_SUCCESS;
    if (on) {
        result = RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    } else if (current) {
        result = RegDeleteValueW(key, name.c_str());
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool WindowsPlatform::IsAutorun(const std::string& title, const std::string& exeHash) const {
    return ReadRunValue(RunValueName(title, exeHash)).has_value();
}

std::string WindowsPlatform::ShortcutTarget(const std::string& shortcutPath) const {
    auto link = LoadLink(shortcutPath);
    return link ? Utf8(link->path) : std::string();
}

std::optional<LaunchOptions> WindowsPlatform::ShortcutLaunch(
    const std::string& shortcutPath) const {
    auto link = LoadLink(shortcutPath);
    if (!link) return std::nullopt;
    LaunchOptions launch;
    launch.program = Utf8(link->path);
    launch.args = SplitArguments(link->arguments);
    launch.workDir = link->workingDir.empty()
                         ? std::filesystem::path(Wide(shortcutPath)).parent_path().string()
                         : Utf8(link->workingDir);
    return launch;
}

}  // namespace vantorel
