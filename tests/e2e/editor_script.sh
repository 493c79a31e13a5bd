#!/bin/bash
# Runs the editor headless on a command file that paints one row white from 1.0 to 1.5 s into a silent 3 s
# document and saves it, then checks that the saved sound has its energy at that row's frequency and time.
# Arguments: the editor executable, the tone checker; VN_WAIT_BOUND_S bounds the editor's run.
set -euo pipefail
editor=$1
checker=$2
bound=${VN_WAIT_BOUND_S:?the wait bound in seconds (CMake sets it from tests/support/wait.h)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
cat > run.gqa <<'GQA'
Glimmerquill Archive v1.2.3
Dimensions 300 px x 100 px
New layer "paint"
Draw white spray
Point size 2 px x 2 px
Units sec,px
Point intensity 1
Harmonics 0
Lines
1.0 50 T+0.01s
1.5 50 T+0.01s

Frequency range 27.5 Hz - 20000 Hz
Time resolution 100 px/s
Save "out.gqa"
Save "out.wav"
Quit
GQA
export HOME="$dir" XDG_DATA_HOME="$dir/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VN_OPENCL_DEVICE=cpu
export ASAN_OPTIONS=detect_leaks=0
timeout -k 10 "$bound" "$editor" --script run.gqa > log.txt 2>&1 || {
	status=$?
	[ "$status" -ne 124 ] || echo "waited $bound s for the editor to end"
	cat log.txt
	exit 1
}
test -s out.gqa
test -s out.wav
# Row 50 of 100 between 27.5 Hz and 20 kHz on a base-2 scale: 27.5 * (20000 / 27.5)^(49 / 99)
python3 "$checker" out.wav 717.35 1.05 1.45
