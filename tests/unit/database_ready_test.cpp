/*
 * Tests the readiness checks for the two database servers. MariaDbAnswered and PostgresAnswered
 * judge the first bytes a server sends back, and PostgresStartupPacket builds the request sent to
 * PostgreSQL. In these cases a refusal of the client or an error about a missing database counts
 * as an answer. An empty or cut-short reply, a "starting up" error, or a MariaDB reply the test
 * labels "a later packet" does not count.
 */
#include "core/stack/database_ready.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

using namespace std::string_literals;

// PostgreSQL's error message: 'E', its length, then type-tagged texts.
std::string PostgresError(const std::string& sqlstate, const std::string& message) {
    // Each field is a one-letter tag, its text and a NUL, and a final extra NUL ends the list. The
    // string literal suffix s keeps the embedded zeros.
    std::string fields = "SFATAL\0VFATAL\0C"s + sqlstate + '\0' + "M" + message + '\0' + '\0';
    // The length counts the four length bytes themselves but not the leading 'E'.
    const std::size_t length = fields.size() + 4;
    // A four-byte big-endian length whose top two bytes are zero, so fields must stay under 65532
    // bytes.
    return "E"s + '\0' + '\0' + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) +
           fields;
}

TEST(DatabaseReady, ReadsTheServersFirstAnswer) {
    struct Case {
        const char* name;
        std::string answer;
        bool mariaDb;  // true: read as MariaDB's greeting, false: as PostgreSQL's answer
        bool accepts;
    } cases[] = {
        {"handshake",
         "\x5b\0\0\0\x0a"
         "10.11.6-MariaDB\0"s,
         true, true},
        {"refusal of this client", "\x17\0\0\0\xff\x69\x04Host is blocked"s, true, true},
        {"a later packet",
         "\x5b\0\0\x01\x0a"
         "10.11.6\0"s,
         true, false},
        {"cut short", "\x5b\0\0\0"s, true, false},
        {"no answer", "", true, false},
        {"authentication asked", "R\0\0\0\x08\0\0\0\0"s, false, true},
        {"starting up", PostgresError("57P03", "the database system is starting up"), false, false},
        {"no such database", PostgresError("3D000", "database \"postgres\" does not exist"), false,
         true},
        {"no answer", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mariaDb ? MariaDbAnswered(c.answer) : PostgresAnswered(c.answer), c.accepts)
            << (c.mariaDb ? "MariaDB " : "PostgreSQL ") << c.name;
    }
}

TEST(DatabaseReady, AsksPostgresWithAProtocolThreeStartupPacket) {
    // Compared byte for byte with the packet the function builds.
    const std::string expected = "\0\0\0\x29\0\x03\0\0user\0postgres\0database\0postgres\0\0"s;
    EXPECT_EQ(PostgresStartupPacket(), expected);
}

}  // namespace
}  // namespace vantorel
