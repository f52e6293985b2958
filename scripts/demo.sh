#!/usr/bin/env bash
# The main job: a demo root folder made from the shipped one, loaded by the panel.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; else sudo bash scripts/install-deps.sh; fi
bash scripts/build.sh build
demo=demo/root
if [ ! -d "$demo" ]; then
    mkdir -p demo
    cp -r dist/root "$demo"
fi
cp build/vantorelctl "$demo/vantorelctl"
"$demo/vantorelctl" settings
