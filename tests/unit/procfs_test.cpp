/*
 * Checks the two text parsers for the /proc format. ParseStat turns one process stat line into a
 * record, or into an empty result when the line is malformed. ParseNetTcp turns a tcp or tcp6
 * table into rows that carry the socket inode, and it drops each line it cannot read instead of
 * failing the whole table.
 */
#include "platform/posix/procfs.h"

#include <gtest/gtest.h>

namespace vantorel::procfs {
namespace {

// The fields after the name are read by position, state first and then parent pid, so this line's
// 4200 becomes parentPid.
TEST(Procfs, StatLines) {
    auto nginx = ParseStat("4242 (nginx) S 4200 4242 4242 0 -1 4194560 12 0 0 0");
    ASSERT_TRUE(nginx);
    EXPECT_EQ(nginx->comm, "nginx");
    EXPECT_EQ(nginx->state, 'S');
    EXPECT_EQ(nginx->parentPid, 4200u);
    EXPECT_FALSE(nginx->kernelThread);

    // A name holding blanks and parentheses ends at the last ')'.
    auto odd = ParseStat("7 (a) b (c) Z 1 7 7 0 -1 4194304 0");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->comm, "a) b (c");
    EXPECT_EQ(odd->state, 'Z');

    // kernelThread is read from the line itself: this kworker line sets it, while the nginx line
    // above leaves it false.
    auto kworker = ParseStat("9 (kworker/0:0) I 2 0 0 0 -1 69238880 0");
    ASSERT_TRUE(kworker);
    EXPECT_TRUE(kworker->kernelThread);

    // Refused in turn are an empty line, a name without parentheses, a non-numeric parent pid, a
    // line too short after the state, and a state of two letters.
    for (const char* bad : {"", "12 nginx S 1", "12 (nginx) S x 1 1 0 -1 0", "12 (nginx) S 1",
                            "12 (nginx) SS 1 1 1 0 -1 0"}) {
        EXPECT_FALSE(ParseStat(bad)) << bad;
    }
}

TEST(Procfs, TcpTablesInTheirIpv4Form) {
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0  "
        "      0 1374 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0  "
        "      0 1400 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:C351 0100007F:1F90 06 00000000:00000000 03:00000FA1 00000000     0  "
        "      0 0 3 0000000000000000\n"
        "   3: garbage line\n"
        "   4: 0100007G:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 5 1\n"
        "   5: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0\n";
    // The header row and rows 3 to 5 are dropped. Row 3 has no addresses, row 4 holds a non-hex
    // digit and row 5 ends before the inode column. Row 2 stays although its line is shorter than
    // the others.
    auto rows = ParseNetTcp(tcp);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].row.state, kTcpListen);
    EXPECT_EQ(rows[0].row.localAddress, "127.0.0.1");
    EXPECT_EQ(rows[0].row.localPort, 8080);
    EXPECT_EQ(rows[0].row.remotePort, 0);
    EXPECT_EQ(rows[0].inode, 1374u);
    EXPECT_EQ(rows[1].row.state, kTcpEstablished);
    EXPECT_EQ(rows[1].row.remotePort, 50000);
    EXPECT_EQ(rows[2].row.state, kTcpTimeWait);
    EXPECT_EQ(rows[2].inode, 0u);

    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:0050 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000     0        0 2001 1\n"
        "   1: 0000000000000000FFFF00000100007F:0051 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000     0        0 2002 1\n"
        "   2: 00000000000000000000000001000000:0052 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000     0        0 2003 1\n";
    rows = ParseNetTcp(tcp6);
    ASSERT_EQ(rows.size(), 2u);  // ::1 has no IPv4 form
    EXPECT_EQ(rows[0].row.localAddress, "0.0.0.0");
    EXPECT_EQ(rows[0].row.localPort, 80);
    EXPECT_EQ(rows[1].row.localAddress, "127.0.0.1");
    EXPECT_EQ(rows[1].inode, 2002u);
}

}  // namespace
}  // namespace vantorel::procfs
