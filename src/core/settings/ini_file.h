#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"

namespace vantorel {

// An INI file read with the Windows private-profile rules, so files written by the panel on
// either system read the same: section and key names ignore case, values lose surrounding blanks
// and one pair of double quotes, and a value is cut at 2047 characters. A missing file reads as
// an empty one; the first of two equal sections or keys wins.
class IniFile {
  public:
    static constexpr std::size_t kMaxValueLength = 2047;

    // Loads the whole file once; many reads follow. `error` is set when the file exists but
    // cannot be read.
    static IniFile Load(const std::string& path);

    const std::string& Path() const { return path_; }
    bool Exists() const { return exists_; }
    const std::string& Error() const { return error_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // A strict decimal; anything else gives the default.
    long long ReadInteger(const std::string& section, const std::string& key,
                          long long defaultValue) const;
    // True when the integer is not zero.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // Every entry of a section in file order as key and value, both trimmed, quotes kept.
    std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;

  private:
    struct Entry {
        std::size_t section;  // index into sections_
        std::string key;
        std::string value;
    };
    std::size_t FirstSection(const std::string& name) const;
    const Entry* Find(const std::string& section, const std::string& key) const;

    std::string path_;
    std::string error_;
    bool exists_ = false;
    std::vector<std::string> sections_;
    std::vector<Entry> entries_;
};

// Sets one key in the text of an INI file with the rules of the private-profile writer: an
// existing key line of the first section of that name is replaced, a new key goes after the
// section's last entry, a missing section is appended. Every other byte stays as it was.
void SetIniValue(std::string& content, const std::string& section, const std::string& key,
                 const std::string& value);

struct IniValue {
    std::string section;
    std::string key;
    std::string value;
};

// Sets many keys in order with one read and one atomic write of the file, creating it when
// missing: a save never leaves a file half updated.
IoResult WriteIniValues(const std::string& path, const std::vector<IniValue>& values);

// Sets one key, creating the file or the section when missing. Every other byte of the file stays
// as it was, and the file is replaced atomically.
IoResult WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace vantorel
