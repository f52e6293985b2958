<?php
/* RockMongo for the panel's MongoDB server. */
$MONGO = array();
$MONGO['features']['log_query'] = 'on';
$MONGO['features']['theme'] = 'default';
$MONGO['features']['plugins'] = 'on';
$i = 0;
$MONGO['servers'][$i]['mongo_name'] = 'MongoDB';
$MONGO['servers'][$i]['mongo_host'] = '%ip%';
$MONGO['servers'][$i]['mongo_port'] = '%mongodbport%';
$MONGO['servers'][$i]['mongo_timeout'] = 0;
$MONGO['servers'][$i]['mongo_auth'] = false;
$MONGO['servers'][$i]['control_auth'] = false;
$MONGO['servers'][$i]['ui_only_dbs'] = '';
$MONGO['servers'][$i]['ui_hide_dbs'] = '';
$MONGO['servers'][$i]['ui_hide_collections'] = '';
$MONGO['servers'][$i]['ui_hide_system_collections'] = false;
