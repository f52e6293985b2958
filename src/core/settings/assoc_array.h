#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantorel {

// The panel's one map: text to text in insertion order. It is small (a few hundred entries) and
// its order is part of its behaviour — dumps, menus and `Remove` depend on it — so it stays two
// parallel arrays searched front to back. Missing keys and bad indices throw std::out_of_range
// with the message "Index out of bound".
class TAssocArray {
  public:
    using TForEachFunction =
        std::function<bool(std::int32_t index, const std::string& key, const std::string& value)>;

    std::int32_t Length() const { return static_cast<std::int32_t>(FKeys.size()); }

    bool IsSet(const std::string& AKey) const;
    const std::string& GetVar(const std::string& AKey) const;
    void SetVar(const std::string& AKey, const std::string& NewValue);
    const std::string& GetKey(std::int32_t AIndex) const;
    // The last entry moves into the hole, so removal is O(1) but changes the order.
    void Remove(const std::string& AKey);
    // Visits entries in order until the handler returns false.
    void ForEach(const TForEachFunction& handler) const;
    void Clear();

  private:
    std::int32_t IndexOf(const std::string& key) const;

    std::vector<std::string> FKeys;
    std::vector<std::string> FVars;
};

}  // namespace vantorel
