<?php
// Adminer (Debian's build, adminer.php beside this file) for the stack's own database servers.
// Their administrator has no password out of the box, which Adminer refuses on principle; an
// empty password is allowed here for a browser on this machine only, so the tool works on a fresh
// stack without opening passwordless logins to the network.
function adminer_object()
{
    class VantorelAdminer extends Adminer
    {
        function login($login, $password)
        {
            $loopback = ['127.0.0.1', '::1'];
            // Behind the stack's own Nginx (Apache+Nginx) the browser's address comes as X-Real-IP.
            $local = in_array($_SERVER['REMOTE_ADDR'] ?? '', $loopback, true)
                && in_array($_SERVER['HTTP_X_REAL_IP'] ?? '127.0.0.1', $loopback, true);
            return $password !== '' || $local ? true : parent::login($login, $password);
        }
    }
    return new VantorelAdminer();
}

include __DIR__ . '/adminer.php';
