#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// The smaller modules' configuration of a start. The start procedure calls, in this order:
// WriteSendmailConfig, WritePhpConfig (php_config.h), WriteRedisConfig, WriteCronTable,
// WriteFtpConfig, WriteWebToolConfigs. Each throws SettingsError naming the file when a template
// or side list cannot be read or a target cannot be written; a missing template, side list or
// module program skips its file silently.

// modules/sendmail/sendmail.ini from userdata/config/sendmail.ini, filled with the profile's mail
// settings (the mail folder userdata/temp/email/ as server when `email` is off); the old file
// stays when there is no template.
void WriteSendmailConfig(Panel& panel);

// modules/redis/<redisdriver>/redis.conf from userdata/config/<redisdriver>.conf, with
// BindAddress for `%ip%`. Also makes userdata/<redisdriver>/, the folder the shipped template
// gives Redis for its data, which the server needs to exist.
void WriteRedisConfig(Panel& panel);

// modules/cron/cron.tab from the profile's <ProfileName>_cron.txt, one "schedule command" line
// per valid task, when the cron program is there; the old table, etc/taskinfo.txt and cron.out
// are deleted first. No valid task leaves no table (and then cron is neither configured nor run).
void WriteCronTable(Panel& panel);

// modules/ftp/FileZilla Server.xml from ftp_server.xml and one ftp_vhost.xml block per enabled
// user of <ProfileName>_ftpusers.txt, when `ftp` is on and the FTP program is there. User names
// and folders are written XML-escaped, so no name breaks the file.
void WriteFtpConfig(Panel& panel);

// The web tools' configuration files (phpPgAdmin, phpRedisAdmin, phpMyAdmin, RockMongo, the cron
// settings, the Memcached tool), each deleted and written again when its template, its tool and
// its module are there.
void WriteWebToolConfigs(Panel& panel);

}  // namespace vantorel
