<?php
// Adminer (Debian's build, adminer.php beside this file) for the stack's own database servers. It
// asks for a password at its login like any other: the superusers' is the root folder's
// (`vantorelctl db password`, or the tray menu's item that copies it).
include __DIR__ . '/adminer.php';
