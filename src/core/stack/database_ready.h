#pragma once

#include <string_view>

#include "core/modules/module_table.h"

namespace vantorel {

// A database counts as started when it takes a client, not when it binds its port: PostgreSQL
// binds early and then refuses every client with "the database system is starting up" until its
// recovery is done. True for every other module.
bool AcceptsClients(Panel& panel, Module module);

// The readings of a server's first answer. MariaDB greets a client with a handshake packet (an
// error packet when it refuses that client, which it can only do when it runs).
bool MariaDbAnswered(std::string_view answer);
// PostgreSQL answers a startup packet with an authentication request, or with an error; only the
// error "cannot connect now" (SQLSTATE 57P03: starting up, shutting down, in recovery) means it
// takes no clients yet.
bool PostgresAnswered(std::string_view answer);
// The startup packet (protocol 3.0) that asks for user and database "postgres".
std::string PostgresStartupPacket();

}  // namespace vantorel
