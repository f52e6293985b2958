/*
 * Tests TAssocArray, a string-to-string map that can be read by key or by position. SetVar adds a
 * new key at the end and overwrites an existing key in its own slot. Remove fills the gap with the
 * last entry, and a missing key or index throws std::out_of_range. Keys gives the keys in index
 * order so tests can compare them.
 */
#include "core/settings/assoc_array.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Walks indices 0 to Length()-1, so the result shows the map's own slot order rather than any
// sorted order.
std::vector<std::string> Keys(const TAssocArray& map) {
    std::vector<std::string> keys;
    for (int i = 0; i < map.Length(); ++i)
        keys.push_back(map.GetKey(i));
    return keys;
}

TEST(TAssocArray, KeepsFirstInsertionOrderAndReplacesInPlace) {
    TAssocArray map;
    map.SetVar("a", "1");
    map.SetVar("b", "2");
    map.SetVar("a", "3");
    // The empty string is a valid key. It comes third because the second SetVar("a") kept "a" in
    // slot 0.
    map.SetVar("", "");
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(map.GetVar("a"), "3");
    EXPECT_TRUE(map.IsSet(""));
}

TEST(TAssocArray, KeysAreCaseSensitive) {
    TAssocArray map;
    map.SetVar("ip", "1");
    map.SetVar("IP", "2");
    EXPECT_EQ(map.Length(), 2);
    EXPECT_EQ(map.GetVar("ip"), "1");
}

TEST(TAssocArray, MissingKeyOrIndexFailsWithIndexOutOfBound) {
    TAssocArray map;
    map.SetVar("a", "1");
    // GetKey(-1) checks the lower bound as well as the upper one, and all four misses must give
    // the same message.
    for (auto call :
         std::vector<std::function<void()>>{[&] { map.GetVar("b"); }, [&] { map.Remove("b"); },
                                            [&] { map.GetKey(1); }, [&] { map.GetKey(-1); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Index out of bound");
        }
    }
    // The failed Remove("b") must not have created the key.
    EXPECT_FALSE(map.IsSet("b"));
}

TEST(TAssocArray, RemoveMovesTheLastEntryIntoTheHole) {
    TAssocArray map;
    map.SetVar("first", "1");
    map.SetVar("second", "2");
    map.SetVar("third", "3");
    map.Remove("first");
    // Removing slot 0 of three moves "third" from slot 2 into slot 0, and "second" stays at 1.
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"third", "second"}));
    map.Remove("second");
    map.Remove("third");
    EXPECT_EQ(map.Length(), 0);
}

TEST(TAssocArray, ForEachStopsWhenTheHandlerSaysSo) {
    TAssocArray map;
    map.SetVar("a", "1");
    map.SetVar("b", "2");
    std::vector<int> visited;
    map.ForEach([&](int index, const std::string&, const std::string&) {
        visited.push_back(index);
        return false;
    });
    // The handler returned false after its first call, so the walk stopped at index 0.
    EXPECT_EQ(visited, std::vector<int>{0});
    visited.clear();
    map.ForEach([&](int index, const std::string&, const std::string&) {
        visited.push_back(index);
        return true;
    });
    EXPECT_EQ(visited, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace vantorel
