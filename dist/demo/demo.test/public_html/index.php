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

$checks = [
    check('MariaDB', function () {
        $db = new mysqli('127.0.0.1', 'root', '', '', 3306);
        return $db->query('SELECT VERSION()')->fetch_row()[0];
    }),
    check('PostgreSQL', function () {
        $port = 5432;
        $db = @pg_connect("host=127.0.0.1 port=$port user=postgres dbname=postgres connect_timeout=3");
        if (!$db) throw new RuntimeException('cannot connect');
        return pg_fetch_row(pg_query($db, 'SHOW server_version'))[0];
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
