/*
 * Implements TAssocArray as two vectors that always have the same length: the key at index i
 * belongs to the value at index i. Lookup is a linear scan with an exact, case-sensitive compare.
 * Every failed lookup, bad index or removal of a missing key goes through OutOfBound.
 */
#include "core/settings/assoc_array.h"

#include <stdexcept>

namespace vantorel {

namespace {
[[noreturn]] void OutOfBound() {
    throw std::out_of_range("Index out of bound");
}
}  // namespace

std::int32_t TAssocArray::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < FKeys.size(); ++i) {
        // The first match wins, but SetVar never adds a duplicate, so at most one index matches.
        if (FKeys[i] == key) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool TAssocArray::IsSet(const std::string& AKey) const {
    return IndexOf(AKey) >= 0;
}

const std::string& TAssocArray::GetVar(const std::string& AKey) const {
    std::int32_t index = IndexOf(AKey);
    if (index < 0) OutOfBound();
    // The reference stays usable only until the vector changes: a SetVar that adds, a Remove or a
    // Clear may invalidate it.
    return FVars[static_cast<std::size_t>(index)];
}

void TAssocArray::SetVar(const std::string& AKey, const std::string& NewValue) {
    std::int32_t index = IndexOf(AKey);
    if (index >= 0) {
        FVars[static_cast<std::size_t>(index)] = NewValue;
        return;
    }
    // New keys are appended; updating an existing key keeps its position.
    FKeys.push_back(AKey);
    FVars.push_back(NewValue);
}

const std::string& TAssocArray::GetKey(std::int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Length()) OutOfBound();
    return FKeys[static_cast<std::size_t>(AIndex)];
}

void TAssocArray::Remove(const std::string& AKey) {
    std::int32_t index = IndexOf(AKey);
    if (index < 0) OutOfBound();
    auto at = static_cast<std::size_t>(index);
    // Keys a, b, c with a removed become c, b.
    FKeys[at] = std::move(FKeys.back());
    FVars[at] = std::move(FVars.back());
    FKeys.pop_back();
    FVars.pop_back();
}

void TAssocArray::ForEach(const TForEachFunction& handler) const {
    for (std::int32_t i = 0; i < Length(); ++i) {
        auto at = static_cast<std::size_t>(i);
        // The index passed to the handler is the entry's current position.
        if (!handler(i, FKeys[at], FVars[at])) return;
    }
}

void TAssocArray::Clear() {
    FKeys.clear();
    FVars.clear();
}

}  // namespace vantorel
