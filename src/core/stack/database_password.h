#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// The superusers of the stack's database servers, MariaDB's `root` and PostgreSQL's `postgres`,
// are the root folder owner's: with the root folder's password (KeepDatabasePassword) over TCP,
// and without one only through the server's socket for the system user the server runs as
// (MariaDB: an account of that user's name identified by unix_socket; PostgreSQL: pg_hba.conf's
// peer map).
//
// Called once the chosen servers take clients: a data folder that has not got the kept password
// yet — a fresh one, one made before passwords were set, or any after the password file was made
// anew — gets it through the socket with the build's own client, run as that system user, and
// then keeps a digest of it (never the password) as a sign. A failure is said in the main log and
// tried again at the next start; the stack runs on. The password itself is never logged.
void GiveSuperusersThePassword(Panel& panel);

// The system user's name a server launched as `runAsUser` runs as ("" is the panel's own user).
std::string SystemUserName(const Panel& panel, const std::string& runAsUser);

// SQL string literals for the two servers. MariaDB takes a backslash as an escape; PostgreSQL
// (standard_conforming_strings, on by default) takes it as it is.
std::string MariaDbLiteral(const std::string& text);
std::string PostgresLiteral(const std::string& text);

}  // namespace vantorel
