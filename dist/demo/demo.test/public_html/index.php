<?php
// The demo site: proves that PHP runs and reaches every server of the stack.
header('Content-Type: text/html; charset=utf-8');

function check(string $name, callable $probe): array {
    try {
        return [$name, true, $probe()];
    } catch (Throwable $e) {
        return [$name, false, $e->getMessage()];
    }
}

// The demo's own database accounts, made the way an installer makes an application's: once, with
// the superuser's password (the root folder's, which `vantorelctl db password` shows), then the
// site logs in as itself. Its password is its own, derived from the root folder's, so the site
// needs no file to keep it in and finds it again after a data folder was made anew.
const DEMO = 'vantorel_demo';

function root_password(): string {
    $file = dirname(__DIR__, 3) . '/userdata/database.secret';
    $password = trim((string) @file_get_contents($file));
    if ($password === '') throw new RuntimeException("cannot read $file");
    return $password;
}

function demo_password(): string {
    return hash_hmac('sha256', 'demo.test', root_password());
}

function mariadb_as_demo(): mysqli {
    try {
        return new mysqli('127.0.0.1', DEMO, demo_password(), DEMO, 3306);
    } catch (mysqli_sql_exception $e) {
        if (!in_array($e->getCode(), [1045, 1044, 1049], true)) throw $e;  // no such login yet
    }
    $root = new mysqli('127.0.0.1', 'root', root_password(), '', 3306);
    $user = "'" . DEMO . "'@'127.0.0.1'";
    $root->query("CREATE DATABASE IF NOT EXISTS " . DEMO);
    $root->query("CREATE USER IF NOT EXISTS $user");
    $root->query("ALTER USER $user IDENTIFIED BY '" . $root->real_escape_string(demo_password()) . "'");
    $root->query("GRANT ALL PRIVILEGES ON " . DEMO . ".* TO $user");
    return new mysqli('127.0.0.1', DEMO, demo_password(), DEMO, 3306);
}

function postgres_login(string $user, string $password, string $db) {
    return @pg_connect("host=127.0.0.1 port=5432 connect_timeout=3 dbname='$db' user='$user' password='"
        . addcslashes($password, "'\\") . "'", PGSQL_CONNECT_FORCE_NEW);
}

function postgres_as_demo() {
    $db = postgres_login(DEMO, demo_password(), DEMO);
    if ($db) return $db;
    $root = postgres_login('postgres', root_password(), 'postgres');
    if (!$root) throw new RuntimeException('postgres cannot log in with the root folder\'s password');
    $exists = pg_num_rows(pg_query_params($root, 'SELECT 1 FROM pg_roles WHERE rolname = $1', [DEMO])) > 0;
    pg_query($root, ($exists ? 'ALTER' : 'CREATE') . ' ROLE ' . DEMO . ' LOGIN PASSWORD '
        . pg_escape_literal($root, demo_password()));
    if (pg_num_rows(pg_query_params($root, 'SELECT 1 FROM pg_database WHERE datname = $1', [DEMO])) === 0) {
        pg_query($root, 'CREATE DATABASE ' . DEMO . ' OWNER ' . DEMO);
    }
    $db = postgres_login(DEMO, demo_password(), DEMO);
    if (!$db) throw new RuntimeException('cannot connect as ' . DEMO);
    return $db;
}

$checks = [
    check('MariaDB', function () {
        $db = mariadb_as_demo();
        return $db->query('SELECT CONCAT(VERSION(), \', as \', CURRENT_USER())')->fetch_row()[0];
    }),
    check('PostgreSQL', function () {
        $db = postgres_as_demo();
        return pg_fetch_row(pg_query($db, "SELECT current_setting('server_version') || ', as ' || current_user"))[0];
    }),
    check('Redis', function () {
        $redis = new Redis();
        $redis->connect('127.0.0.1', 6379, 3);
        $redis->set('vantorel-demo', 'ok');
        return 'redis ' . $redis->info()['redis_version'] . ', read back ' . $redis->get('vantorel-demo');
    }),
    check('Memcached', function () {
        $cache = new Memcached();
        $cache->addServer('127.0.0.1', 11211);
        if (!$cache->set('vantorel-demo', 'ok', 60)) throw new RuntimeException($cache->getResultMessage());
        return 'read back ' . $cache->get('vantorel-demo');
    }),
];

// Where the stack keeps the mail that PHP sends: the mail program's folder is
// <root>/modules/sendmail, and in local mode every message lands in <root>/userdata/temp/email.
function mail_place(): string {
    $command = trim(ini_get('sendmail_path'), " \"");
    if (strpos($command, ' -local') === false) {
        return 'relayed to the SMTP server of the profile (mail mode on)';
    }
    $program = substr($command, 0, strpos($command, ' -local'));
    return 'caught in ' . dirname($program, 3) . '/userdata/temp/email/';
}

if (isset($_GET['mail'])) {
    $checks[] = check('Mail', function () {
        $sent = mail('someone@demo.test', 'Vantorel test mail', "This test mail was sent by mail() on the demo site.\n",
            'From: demo@demo.test');
        if (!$sent) throw new RuntimeException('mail() returned false: see userdata/logs/mail_error.log');
        return 'sent, ' . mail_place();
    });
}
?>
<!doctype html>
<title>Vantorel demo</title>
<h1>Vantorel demo site</h1>
<p>PHP <?= PHP_VERSION ?> (<?= PHP_SAPI ?>) on <?= htmlspecialchars($_SERVER['HTTP_HOST'] ?? '') ?></p>
<ul>
<?php foreach ($checks as [$name, $ok, $detail]): ?>
  <li><?= $name ?>: <?= $ok ? 'OK' : 'FAILED' ?> — <?= htmlspecialchars((string)$detail) ?></li>
<?php endforeach ?>
</ul>
<p><a href="?mail=1">Send a test mail</a> (mail from this stack is <?= htmlspecialchars(mail_place()) ?>)</p>
