#!/bin/bash
# Crash safety: the editor paints a stroke from a command file and saves, then is killed (SIGKILL) without
# quitting; the history it leaves replays in a fresh editor to the same document.
# Argument: the editor executable; VN_WAIT_BOUND_S bounds each wait.
set -euo pipefail
editor=$1
bound=${VN_WAIT_BOUND_S:?the wait bound in seconds (CMake sets it from tests/support/wait.h)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/run" "$dir/replay"
cat > "$dir/run/run.gqa" <<'GQA'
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

Save "a.gqa"
GQA
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VN_OPENCL_DEVICE=cpu ASAN_OPTIONS=detect_leaks=0
cd "$dir/run"
HOME="$dir/run" XDG_DATA_HOME="$dir/run/data" "$editor" --script run.gqa > log.txt 2>&1 &
pid=$!
# a batch records into a history of its own, which stays when it is killed
history="$dir/run/data/Glimmerquill/history-$pid.gqa"
# the save is done and recorded (a batch's saves join the history as comments, which a replay does not run)
deadline=$((SECONDS + bound))
until [ -s a.gqa ] && grep -q '^// Save "a.gqa"' "$history" 2> /dev/null; do
	kill -0 "$pid" 2> /dev/null || { cat log.txt; exit 1; }
	if [ "$SECONDS" -ge "$deadline" ]; then
		echo "waited $bound s for a.gqa saved and recorded in $history; the editor's output:"
		cat log.txt
		kill -9 "$pid"
		exit 1
	fi
	sleep 0.1
done
kill -9 "$pid"
wait "$pid" 2> /dev/null || true
test -s a.gqa
{
	cat "$history"
	printf 'Save "b.gqa"\nQuit\n'
} > "$dir/replay/replay.gqa"
cd "$dir/replay"
HOME="$dir/replay" XDG_DATA_HOME="$dir/replay/data" timeout -k 10 "$bound" "$editor" --script replay.gqa \
	> log.txt 2>&1 || {
	status=$?
	[ "$status" -ne 124 ] || echo "waited $bound s for the replay to end"
	cat log.txt
	exit 1
}
diff <(grep -v '^Time\|^Title' "$dir/run/a.gqa") <(grep -v '^Time\|^Title' b.gqa) > /dev/null
echo "the replayed history gives the same document"
