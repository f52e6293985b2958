#pragma once

#include <chrono>
#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// The database and DNS configuration of a start, written from the templates in userdata/config/
// in this order. A module whose driver is "none" or whose template (or, for PostgreSQL, data
// folder) is missing is skipped silently and keeps whatever file it had. A template that cannot
// be read or a target that cannot be written throws SettingsError naming the file; the start
// procedure then ends as a refused start.
void WriteDatabaseConfig(Panel& panel);

// The steps of WriteDatabaseConfig, each on its own.
// userdata/<pg_driver>/postgresql.conf and pg_hba.conf, when the data folder exists; with
// pg_hba.conf also pg_ident.conf, whose map "owner" lets the system user the server runs as and
// the panel's own be the superuser `postgres` through the socket.
void WritePostgresConfig(Panel& panel);
// modules/database/<mysql_driver>/my.ini.
void WriteMysqlConfig(Panel& panel);
// modules/database/<mongo_driver>/mongodb.conf.
void WriteMongoConfig(Panel& panel);
// userdata/<dnsdriver>/dns.conf with one zone statement per zone, and the zone files in
// userdata/<dnsdriver>/zones/, from the domain tables of the last discovery.
void WriteDnsConfig(Panel& panel);

// The first PostgreSQL run, right after initdb made the data folder: postgresql.conf and
// pg_hba.conf replaced from the templates, pg_hba.conf with ConnectAddress for `%ip%`. Without a
// pg_hba.conf template initdb's own file stays, so the server can still start.
void WritePostgresFirstRunConfig(Panel& panel);

// The zone serial for a moment: yymmddhhmm in local time.
std::string ZoneSerial(std::chrono::system_clock::time_point when);

}  // namespace vantorel
