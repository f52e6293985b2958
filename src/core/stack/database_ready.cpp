#include "core/stack/database_ready.h"

#include "core/settings/text.h"

namespace vantorel {

namespace {

// Long enough for a server busy with its own start, short enough that the launch check's limit
// still counts.
constexpr int kAnswerWaitMs = 2000;

void AppendInt32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

}  // namespace

bool MariaDbAnswered(std::string_view answer) {
    // Three bytes of length, the sequence number 0, then protocol version 10 or an error packet.
    if (answer.size() < 5 || answer[3] != 0) return false;
    const auto first = static_cast<unsigned char>(answer[4]);
    return first == 0x0a || first == 0xff;
}

bool PostgresAnswered(std::string_view answer) {
    if (answer.empty()) return false;
    if (answer[0] != 'E') return true;
    // The error's fields are a type byte and a text each; 'C' holds the SQLSTATE.
    return answer.find(std::string_view("C57P03\0", 7)) == std::string_view::npos;
}

std::string PostgresStartupPacket() {
    std::string body;
    AppendInt32(body, 3u << 16);
    for (const char* text : {"user", "postgres", "database", "postgres", ""}) {
        body += text;
        body += '\0';
    }
    std::string packet;
    AppendInt32(packet, static_cast<std::uint32_t>(body.size() + 4));
    return packet + body;
}

bool AcceptsClients(Panel& panel, Module module) {
    if (module != Module::MySql && module != Module::PostgreSql) return true;
    const auto port =
        ParseInteger(panel.Var(module == Module::MySql ? "mysqlport" : "postgresqlport"));
    if (!port || *port <= 0 || *port > 65535) return false;
    const std::string request = module == Module::MySql ? "" : PostgresStartupPacket();
    const std::string answer = panel.Os.FirstAnswer(
        ConnectAddress(panel), static_cast<std::uint16_t>(*port), request, kAnswerWaitMs);
    return module == Module::MySql ? MariaDbAnswered(answer) : PostgresAnswered(answer);
}

}  // namespace vantorel
