#include "core/stack/database_password.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// No text ends its literal early: MariaDB reads a backslash as an escape, PostgreSQL does not.
TEST(DatabaseLiteralTest, NoQuoteOrBackslashEndsTheLiteral) {
    struct Case {
        std::string text, mariaDb, postgres;
    };
    for (const Case& c :
         {Case{"www-data", "'www-data'", "'www-data'"}, Case{"o'neil", "'o''neil'", "'o''neil'"},
          Case{"a\\'; DROP USER root; --", "'a\\\\''; DROP USER root; --'",
               "'a\\''; DROP USER root; --'"},
          Case{"", "''", "''"}}) {
        EXPECT_EQ(MariaDbLiteral(c.text), c.mariaDb) << c.text;
        EXPECT_EQ(PostgresLiteral(c.text), c.postgres) << c.text;
    }
}

}  // namespace
}  // namespace vantorel
