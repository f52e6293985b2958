/*
 * Builds the tray menu's link, program and favourite blocks as MenuEntry trees, and decides what a
 * chosen link or program starts. LoadLinks fills LinkTargets and LinkCategories from the profile's
 * links file, and the link blocks read those tables. ProgramsBlock scans progs/ and fills
 * ProgramPaths and ShortcutPaths while it builds. Icons are set only when the showswitch setting
 * reads true. MenuTreeText renders any tree as indented text.
 */
#include "core/desk/links.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "platform/shortcut_look.h"

namespace vantorel {

namespace {

namespace fs = std::filesystem;

constexpr int kSitesCategoryImage = 11;
constexpr int kSitesLinkImage = 12;
constexpr int kProgramsImage = 10;
constexpr int kFavouritesImage = 32;
constexpr int kFolderLinkImage = 33;
constexpr int kFavouriteLinkImage = 34;
constexpr int kProgramCategoryImage = 47;

// A missing or unreadable setting counts as off.
bool ShowIcons(const Panel& panel) {
    return ParseBool(SettingText(panel, "showswitch")).value_or(false);
}

bool Setting(const Panel& panel, const std::string& key) {
    return ParseBool(SettingText(panel, key)).value_or(false);
}

std::string DoubleAmpersands(std::string_view text) {
    return ReplaceAll(text, "&", "&&");
}

// A field of the links file: one trailing and one leading quote removed, doubled quotes single.
std::string Unquote(std::string field) {
    // Example: "a ""b""" (with its outer quotes) loses the outer quotes and then halves the
    // doubled ones, giving a "b".
    if (!field.empty() && field.back() == '"') field.pop_back();
    if (!field.empty() && field.front() == '"') field.erase(0, 1);
    return ReplaceAll(field, "\"\"", "\"");
}

std::vector<std::string> SplitAtEvery(char delimiter, const std::string& text) {
    // Starts with one empty field and keeps empty ones. An empty text gives one field, "a;" gives
    // two, and "a;;b" gives three.
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == delimiter)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Checked so that a '#' inside an address is not taken as the separator of a program's parameters.
bool IsSchemeTarget(std::string_view target) {
    for (const char* scheme : {"http:", "https:", "ftp:", "mailto:"}) {
        if (StartsWithNoCase(target, scheme)) return true;
    }
    return false;
}

MenuEntry Item(std::string caption) {
    MenuEntry entry;
    entry.caption = std::move(caption);
    return entry;
}

MenuEntry Separator() {
    return Item("-");
}

MenuEntry LinkItem(const Panel& panel, const LinkTables& tables, const LinkIcons& icons,
                   const std::string& name, int defaultImage) {
    MenuEntry item = Item(" " + name);
    if (name == "-") return item;
    item.action = MenuEntry::Action::OpenLink;
    // Without icons the item keeps no image and no target lookup happens.
    if (!ShowIcons(panel)) return item;
    item.image = defaultImage;
    const std::string& target = tables.LinkTargets.GetVar(name);
    // Icon choice, first match wins: the folder image for an existing folder, the file's own icon
    // for an existing file, or the program before a single '#'. Otherwise defaultImage stays.
    if (FolderExists(target)) {
        item.image = kFolderLinkImage;
    } else if (FileExists(target)) {
        item.iconFile = target;
    } else if (!IsSchemeTarget(target) && target.find('#') != std::string::npos) {
        const auto parts = SplitAtEvery('#', target);
        if (parts.size() == 2 && FileExists(parts[0])) item.iconFile = parts[0];
    }
    // A cached site icon overrides every choice above and is loaded as an .ico file.
    if (std::string cached = icons.CachedIcon(panel, target); !cached.empty()) {
        item.iconFile = cached;
        item.iconIsIco = true;
    }
    return item;
}

// The subfolders or files of a folder, sorted without regard to case so the menu does not
// depend on the order the file system lists them in.
std::vector<fs::path> Listing(const fs::path& folder, bool folders) {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error_code overload, a missing or unreadable folder ends the loop at once and
    // yields an empty list.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as neither a folder nor a file and is left
        // out.
        if (folders ? entry.is_directory(typeError) : entry.is_regular_file(typeError))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        const std::string x = Lower(a.filename().string());
        const std::string y = Lower(b.filename().string());
        // Ties between names that differ only in case fall back to comparing the paths, so the
        // order is the same on every run.
        return x != y ? x < y : a < b;
    });
    return found;
}

std::string FirstLine(const std::string& file) {
    const auto content = ReadWholeFile(file);
    if (!content) return {};
    const auto lines = TextLines(*content);
    return lines.empty() ? std::string() : Trim(lines.front());
}

// Program items of a folder, one per subfolder holding a program named like it.
std::vector<MenuEntry> ProgramItems(const Panel& panel, LinkTables& tables,
                                    const fs::path& folder) {
    std::vector<MenuEntry> items;
    for (const fs::path& program : Listing(folder, true)) {
        const std::string folderName = program.filename().string();
        // Example: folder "GimpPortable" gives the name "Gimp" (the word is removed in any case).
        // A non-empty first line of osinit.txt overrides it.
        std::string name = Trim(DoubleAmpersands(ReplaceAllNoCase(folderName, "Portable", "")));
        if (std::string line = FirstLine((program / "osinit.txt").string()); !line.empty())
            name = DoubleAmpersands(line);
        // The executable must be named like its folder. Example: progs/Tools/Gimp holds Gimp plus
        // the platform's exeSuffix.
        const std::string exe = (program / (folderName + panel.Os.Constants().exeSuffix)).string();
        // The path is recorded before the existence check, so a program with no executable gets a
        // table entry but no menu item.
        tables.ProgramPaths.SetVar(name, exe);
        if (!FileExists(exe)) continue;
        MenuEntry item = Item(" " + name);
        item.action = MenuEntry::Action::RunProgram;
        if (ShowIcons(panel)) item.iconFile = exe;
        items.push_back(std::move(item));
    }
    return items;
}

// Shortcut files of a folder: Windows links, and desktop entries where the platform has them.
bool IsShortcutFile(const std::string& name) {
    const auto endsWith = [&](std::string_view suffix) {
        // The comparison is case-sensitive, and a name that is only the suffix does not count.
        return name.size() > suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".lnk") || endsWith(".desktop");
}

std::vector<MenuEntry> ShortcutItems(const Panel& panel, LinkTables& tables, const fs::path& folder,
                                     const std::string& languageCode) {
    std::vector<MenuEntry> items;
    for (const fs::path& file : Listing(folder, false)) {
        const std::string fileName = file.filename().string();
        if (!IsShortcutFile(fileName)) continue;
        std::string target = Trim(panel.Os.ShortcutTarget(file.string()));
        // On case-insensitive systems the target is lowered before the existence check. A shortcut
        // whose target cannot be found is skipped.
        if (!panel.Os.Constants().caseSensitivePaths) target = Lower(target);
        if (target.empty() || !FileExists(target)) continue;
        // A desktop entry is shown as the desktop shows it: by its Name and its Icon.
        const ShortcutLook look = ShortcutAppearance(file.string(), languageCode);
        std::string name = Trim(DoubleAmpersands(look.name));
        // Fallback name: ".lnk" and ".desktop" are removed from the file name wherever they occur,
        // in any case.
        if (name.empty()) {
            name = Trim(ReplaceAllNoCase(ReplaceAllNoCase(DoubleAmpersands(fileName), ".lnk", ""),
                                         ".desktop", ""));
        }
        tables.ShortcutPaths.SetVar(name, file.string());
        MenuEntry item = Item(" " + name);
        item.action = MenuEntry::Action::RunShortcut;
        // An icon file that is not there gives way to the program's own icon.
        const bool iconMissing =
            look.icon.empty() || (look.icon.front() == '/' && !FileExists(look.icon));
        if (ShowIcons(panel)) item.iconFile = iconMissing ? target : look.icon;
        items.push_back(std::move(item));
    }
    return items;
}

std::string CategoryCaption(const Panel& panel, const std::string& folder) {
    std::string caption = folder;
    const std::pair<const char*, const char*> names[] = {{"_Graphics", "sv155"},
                                                         {"_Internet", "sv156"},
                                                         {"_Office", "sv157"},
                                                         {"_System", "sv158"},
                                                         {"_Utilites", "sv159"}};
    // Each fixed folder prefix is replaced by the language text under its key; other folder names
    // are shown unchanged.
    for (const auto& [from, key] : names)
        caption = ReplaceAllNoCase(caption, from, LanguageText(panel, key));
    return " " + DoubleAmpersands(caption);
}

// A submenu of links per category other than "-", in sorted order.
std::vector<MenuEntry> CategoryMenus(const Panel& panel, const LinkTables& tables,
                                     const LinkIcons& icons, int image, int linkImage) {
    std::vector<MenuEntry> menus;
    // Categories come in the order LoadLinks sorted them.
    for (const auto& [category, names] : tables.LinkCategories) {
        if (category == "-") continue;
        MenuEntry menu = Item(" " + category);
        if (ShowIcons(panel)) menu.image = image;
        for (const std::string& name : names)
            menu.children.push_back(LinkItem(panel, tables, icons, name, linkImage));
        menus.push_back(std::move(menu));
    }
    return menus;
}

std::vector<MenuEntry> UncategorisedLinks(const Panel& panel, const LinkTables& tables,
                                          const LinkIcons& icons, int linkImage) {
    std::vector<MenuEntry> items;
    for (const auto& [category, names] : tables.LinkCategories) {
        if (category != "-") continue;
        for (const std::string& name : names)
            items.push_back(LinkItem(panel, tables, icons, name, linkImage));
    }
    return items;
}

void AppendTree(const std::vector<MenuEntry>& entries, int depth, std::string& out) {
    for (const MenuEntry& entry : entries) {
        // Two blanks per level. Example line: "  [ Gimp] icon of <exe> -> run program".
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        if (entry.caption == "-") {
            out += "---\n";
            continue;
        }
        out += "[" + entry.caption + "]";
        if (entry.image >= 0) out += " image " + std::to_string(entry.image);
        if (!entry.iconFile.empty())
            out += (entry.iconIsIco ? " ico " : " icon of ") + entry.iconFile;
        if (!entry.enabled) out += " disabled";
        switch (entry.action) {
            case MenuEntry::Action::OpenLink:
                out += " -> open link";
                break;
            case MenuEntry::Action::RunProgram:
                out += " -> run program";
                break;
            case MenuEntry::Action::RunShortcut:
                out += " -> run shortcut";
                break;
            case MenuEntry::Action::None:
                break;
        }
        out += "\n";
        AppendTree(entry.children, depth + 1, out);
    }
}

}  // namespace

std::string MenuTreeText(const std::vector<MenuEntry>& entries) {
    std::string out;
    AppendTree(entries, 0, out);
    return out;
}

std::string LinkIcons::CachedIcon(const Panel& panel, const std::string& target) const {
    // The cache file is named by the MD5 hex of the target, under userdata/iconcache.
    const std::string icon = panel.Path("userdata/iconcache/" + Md5Hex(target, false) + ".ico");
    return FileExists(icon) ? icon : std::string();
}

std::string LinkTarget(const Panel& panel, const std::string& written) {
    try {
        // Any std::exception from the substitution leaves the target exactly as written.
        return SubstitutePlaceholders(panel, written, "", false);
    } catch (const std::exception&) {
        return written;
    }
}

void LoadLinks(const Panel& panel, LinkTables& tables) {
    // Cleared first, so a missing links file leaves empty tables instead of the previous ones.
    tables.LinkTargets.Clear();
    tables.LinkCategories.clear();
    std::vector<std::string> lines;
    try {
        lines =
            ReadTrimmedLines(panel.Path("userdata/profiles/" + panel.ProfileName + "_links.txt"));
    } catch (const SettingsError&) {
        return;  // no links file, or one that cannot be read
    }
    for (const std::string& line : lines) {
        auto fields = SplitAtEvery(';', line);
        // A line must split into exactly three fields: name, category and target.
        if (fields.size() != 3) continue;
        // Blanks around a ";" or inside the quotes would otherwise stay in the name, and the
        // item (looked up by its trimmed caption) would never find its target.
        for (std::string& field : fields)
            field = Trim(Unquote(Trim(field)));
        const std::string target = LinkTarget(panel, fields[2]);
        // An empty name, empty category or empty resolved target drops the line.
        if (fields[0].empty() || fields[1].empty() || target.empty()) continue;
        const std::string name = DoubleAmpersands(fields[0]);
        const std::string category = DoubleAmpersands(fields[1]);
        tables.LinkTargets.SetVar(name, target);
        // A linear search keeps the categories in first-seen order until the sort.
        auto at = std::find_if(tables.LinkCategories.begin(), tables.LinkCategories.end(),
                               [&](const auto& entry) { return entry.first == category; });
        if (at == tables.LinkCategories.end()) {
            tables.LinkCategories.emplace_back(category, std::vector<std::string>{});
            at = std::prev(tables.LinkCategories.end());
        }
        at->second.push_back(name);
    }
    // stable_sort keeps categories that differ only in case in file order. "-" sorts among the
    // others by its own character.
    std::stable_sort(tables.LinkCategories.begin(), tables.LinkCategories.end(),
                     [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
}

std::vector<MenuEntry> LinksSitesBlock(const Panel& panel, const LinkTables& tables,
                                       const LinkIcons& icons) {
    std::vector<MenuEntry> block =
        CategoryMenus(panel, tables, icons, kSitesCategoryImage, kSitesLinkImage);
    for (MenuEntry& link : UncategorisedLinks(panel, tables, icons, kSitesLinkImage))
        block.push_back(std::move(link));
    // They stand where the sites are, and open once the stack runs.
    for (MenuEntry& entry : block)
        entry.enabled = false;
    return block;
}

std::vector<MenuEntry> ProgramsBlock(const Panel& panel, LinkTables& tables,
                                     const std::string& languageCode) {
    // Cleared so that each build reflects what progs/ holds now.
    tables.ProgramPaths.Clear();
    tables.ShortcutPaths.Clear();
    const fs::path progs = panel.Path("progs");
    std::vector<MenuEntry> categories;
    fs::path defaults;
    for (const fs::path& folder : Listing(progs, true)) {
        // The "Default" folder (in any case) gets no submenu. Its items are appended after the
        // categories.
        if (EqualsNoCase(folder.filename().string(), "Default")) {
            defaults = folder;
            continue;
        }
        MenuEntry menu = Item(CategoryCaption(panel, folder.filename().string()));
        if (ShowIcons(panel)) menu.image = kProgramCategoryImage;
        menu.children = ProgramItems(panel, tables, folder);
        for (MenuEntry& shortcut : ShortcutItems(panel, tables, folder, languageCode))
            menu.children.push_back(std::move(shortcut));
        if (!menu.children.empty()) categories.push_back(std::move(menu));
    }
    const bool topLevel = Setting(panel, "showprogs");
    std::vector<MenuEntry> block = std::move(categories);
    // Without showprogs, a separator divides the category submenus from the default items, and the
    // whole block is wrapped in one submenu.
    if (!topLevel) block.push_back(Separator());
    if (!defaults.empty()) {
        for (MenuEntry& program : ProgramItems(panel, tables, defaults))
            block.push_back(std::move(program));
        for (MenuEntry& shortcut : ShortcutItems(panel, tables, defaults, languageCode))
            block.push_back(std::move(shortcut));
    }
    if (topLevel) return block;
    // One entry means only the separator, so there is nothing to show. Example: no categories and
    // no Default folder give [separator], which returns {}.
    if (block.size() <= 1) return {};
    MenuEntry menu = Item(LanguageText(panel, "sv154"));
    if (ShowIcons(panel)) menu.image = kProgramsImage;
    menu.children = std::move(block);
    return {std::move(menu)};
}

std::vector<MenuEntry> FavouritesBlock(const Panel& panel, const LinkTables& tables,
                                       const LinkIcons& icons) {
    std::vector<MenuEntry> categories =
        CategoryMenus(panel, tables, icons, kFavouritesImage, kFavouriteLinkImage);
    std::vector<MenuEntry> loose = UncategorisedLinks(panel, tables, icons, kFavouriteLinkImage);
    // With showfvr, the categories and the loose links stand at top level with no separator
    // between them.
    if (Setting(panel, "showfvr")) {
        for (MenuEntry& link : loose)
            categories.push_back(std::move(link));
        return categories;
    }
    MenuEntry menu = Item(LanguageText(panel, "sv116"));
    if (ShowIcons(panel)) menu.image = kFavouritesImage;
    menu.children = std::move(categories);
    menu.children.push_back(Separator());
    for (MenuEntry& link : loose)
        menu.children.push_back(std::move(link));
    // Only the separator means there are no links, so no favourites submenu is made.
    if (menu.children.size() <= 1) return {};
    return {std::move(menu)};
}

LinkCommand ResolveLink(const std::string& target) {
    using Kind = LinkCommand::Kind;
    // Order of tests: an existing folder, an existing file, an http/https address, an ftp/mailto
    // address, then a command line when there is no '#'. Example: "<dir>/app#-v" with an existing
    // "<dir>/app" gives Parameters "-v". Anything else stays Nothing.
    if (FolderExists(target)) return {Kind::Folder, target, {}};
    if (FileExists(target)) return {Kind::File, target, {}};
    if (StartsWithNoCase(target, "http:") || StartsWithNoCase(target, "https:"))
        return {Kind::Url, target, {}};
    if (StartsWithNoCase(target, "ftp:") || StartsWithNoCase(target, "mailto:"))
        return {Kind::Document, target, {}};
    if (target.find('#') == std::string::npos) return {Kind::Command, target, {}};
    const auto parts = SplitAtEvery('#', target);
    if (parts.size() != 2 || !FileExists(parts[0])) return {};
    return {Kind::Parameters, parts[0], parts[1]};
}

LaunchOptions ProgramLaunch(const Panel& panel, const std::string& executable) {
    const fs::path exe(executable);
    const fs::path folder = exe.parent_path();
    // Example: <dir>/Gimp/Gimp.exe on a 64-bit system is started as <dir>/Gimp/Gimp64/Gimp.exe
    // when that file exists.
    const fs::path wide = folder / (folder.filename().string() + "64");
    if (panel.Os.Is64Bit() && FileExists((wide / exe.filename()).string()))
        return {(wide / exe.filename()).string(), {}, wide.string(), "", ""};
    return {executable, {}, folder.string(), "", ""};
}

}  // namespace vantorel
