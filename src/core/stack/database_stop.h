#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// Asks each chosen database server of this root folder to shut down cleanly, from the port tables
// of the last snapshot: MySQL/MariaDB, Redis and MongoDB by the graceful stop of the program that
// owns its port when that program is ours (a foreign one is left alone), PostgreSQL through
// pg_ctl on its data folder when `withPostgres`.
void AskDatabasesToStop(Panel& panel, bool withPostgres);

// True while a chosen database server (PostgreSQL's pg_ctl included when `withPostgres`) of this
// root folder still runs.
bool AnyDatabaseRuns(Panel& panel, bool withPostgres);

}  // namespace vantorel
