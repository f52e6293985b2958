<?php
/* phpMyAdmin for the panel's MySQL/MariaDB server. The cookie key is no text of this template
(a key shipped with every copy would be no secret): the panel makes one per root folder, readable
by PHP's user only. */
$cfg['blowfish_secret'] = (string) @hex2bin(trim((string) @file_get_contents('%sprogdir%/userdata/phpmyadmin.secret')));
$i = 0;
$i++;
$cfg['Servers'][$i]['verbose'] = 'MySQL / MariaDB';
$cfg['Servers'][$i]['host'] = '%ip%';
$cfg['Servers'][$i]['port'] = '%mysqlport%';
$cfg['Servers'][$i]['socket'] = '';
$cfg['Servers'][$i]['connect_type'] = 'tcp';
$cfg['Servers'][$i]['compress'] = false;
$cfg['Servers'][$i]['auth_type'] = 'cookie';
// Every login needs its password; root's is the root folder's (vantorelctl db password).
$cfg['Servers'][$i]['AllowNoPassword'] = false;
$cfg['Servers'][$i]['AllowRoot'] = true;
$cfg['DefaultLang'] = 'en';
$cfg['ServerDefault'] = 1;
$cfg['UploadDir'] = '';
$cfg['SaveDir'] = '';
$cfg['TempDir'] = '%sprogdir%/userdata/temp';
$cfg['DefaultCharset'] = '%sqlchr%';
$cfg['VersionCheck'] = false;
$cfg['SendErrorReports'] = 'never';
