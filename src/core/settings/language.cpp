/*
 * Loads the chosen language file's texts into the panel's settings, lists the language files on
 * offer and builds the tray hint from settings. LoadLanguage reads the whole file and picks its
 * encoding from the XML declaration. When the declaration names the Cyrillic code page, the text
 * is converted to UTF-8 before pugixml parses it. Parser offsets become line numbers in the errors
 * it throws.
 */
#include "core/settings/language.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// Counts the newlines before the offset, plus one, so `"a\nb\nc"` with offset 4 counts two
// newlines and gives 3. A negative offset gives 0, and an offset past the end is clamped to the
// end.
int LineOf(const std::string& content, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    auto end = content.begin() + std::min<std::ptrdiff_t>(offset, std::ssize(content));
    return 1 + static_cast<int>(std::count(content.begin(), end, '\n'));
}

// The encoding named by the XML declaration of an 8-bit file; empty when there is none.
std::string DeclaredEncoding(const std::string& content) {
    // Only a declaration at the very first byte counts. A byte order mark or blank before `<?xml`
    // gives empty, and the parser then detects the encoding itself.
    if (content.rfind("<?xml", 0) != 0) return "";
    const std::string declaration = content.substr(0, content.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string::npos) return "";
    // Either quote may open the value, but the closing one must match it, so `encoding="cp1251'`
    // finds no end and gives empty.
    const std::size_t open = declaration.find_first_of("\"'", name);
    if (open == std::string::npos) return "";
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) return "";
    return declaration.substr(open + 1, close - open - 1);
}

}  // namespace

void LoadLanguage(Panel& panel) {
    const std::string file = panel.Path("modules/system/langs/" + panel.LangName + ".xml");
    std::string error;
    auto content = ReadWholeFile(file, &error);
    if (!content) throw SettingsError("Cannot read the language file: " + error);

    // The parser reads the Unicode encodings and Latin-1 by itself; the Cyrillic code page of
    // older language files is turned into UTF-8 first, and any other declared encoding is named
    // rather than read as something it is not.
    pugi::xml_encoding encoding = pugi::encoding_auto;
    // Lowercased, so `Windows-1251` and `CP1251` match too.
    const std::string declared = Lower(DeclaredEncoding(*content));
    if (declared == "windows-1251" || declared == "cp1251") {
        *content = Cp1251ToUtf8(*content);
        // After conversion the bytes are UTF-8, while the declaration still names the old code
        // page, so the encoding is given explicitly.
        encoding = pugi::encoding_utf8;
    } else if (!declared.empty() && declared != "utf-8" && declared != "utf8" &&
               declared.rfind("utf-16", 0) != 0 && declared.rfind("utf-32", 0) != 0 &&
               declared != "iso-8859-1" && declared != "latin1" && declared != "us-ascii") {
        throw SettingsError(file + ": the encoding " + declared +
                            " cannot be read; save the file as UTF-8");
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(content->data(), content->size(), pugi::parse_default, encoding);
    if (!parsed) {
        // The parser's byte offset is turned into a line, which points the user at the broken
        // spot.
        throw SettingsError(file + ":" + std::to_string(LineOf(*content, parsed.offset)) + ": " +
                            parsed.description());
    }
    const std::string& lineBreak = panel.Os.Constants().lineEnd;
    for (pugi::xml_node entry : doc.document_element().children()) {
        if (entry.type() != pugi::node_element) continue;
        // `text()` reads only the first text child, so an entry with elements inside would lose
        // part of its text; such an entry is refused.
        if (entry.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
            throw SettingsError(
                file + ":" + std::to_string(LineOf(*content, entry.offset_debug())) +
                ": the entry " + entry.name() + " holds nested elements; it must hold text only");
        }
        // `a%b` becomes `a\r\nb` where this system's line end is CRLF. An entry met twice is set
        // twice.
        panel.Settings.SetVar(entry.name(), ReplaceAll(entry.text().get(), "%", lineBreak));
    }
}

std::vector<std::string> ListLanguages(const Panel& panel) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form turns a missing or unreadable folder into an empty list instead of an
    // exception.
    for (fs::directory_iterator it(panel.Path("modules/system/langs"), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            // Every regular file is listed, with `.xml` removed in any case, so `Russian.XML`
            // lists as `Russian`.
            names.push_back(ReplaceAllNoCase(it->path().filename().string(), ".xml", ""));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TrayHint(const Panel& panel) {
    const TAssocArray& s = panel.Settings;
    const std::string& eol = panel.Os.Constants().lineEnd;
    std::string hint = panel.Title == "Vantorel" ? panel.Title : kVersionLabel;
    hint += eol + s.GetVar("sv142") + ": " + panel.ProfileName;
    // A missing or unparsable `showversion` counts as off.
    if (ParseBool(s.GetVar("showversion")).value_or(false)) {
        // A module switched off is left out, whichever it is: "none" is a setting, not a name.
        for (const char* key : {"httpdriver", "phpdriver", "mysql_driver", "pg_driver",
                                "mongo_driver", "memcachedriver", "redisdriver", "dnsdriver"}) {
            if (s.GetVar(key) != "none") hint += eol + s.GetVar(key);
        }
    }
    return hint;
}

}  // namespace vantorel
