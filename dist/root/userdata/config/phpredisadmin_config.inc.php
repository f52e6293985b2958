<?php
/* phpRedisAdmin for the panel's Redis server. */
$config = array(
'servers' => array(
array(
'name' => 'Redis',
'host' => '%ip%',
'port' => %redisport%,
'filter' => '*',
'scheme' => 'tcp',
),
),
'seperator' => ':',
'showEmptyNamespaceAsKey' => false,
'hideEmptyDBs' => false,
'maxkeylen' => 100,
'count_elements_page' => 100,
'keys' => false,
'scansize' => 1000,
);
