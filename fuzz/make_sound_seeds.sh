#!/bin/sh
# Writes a few tiny sound files into the folder $1: the seeds of the sound harness.
set -eu
out=$1
mkdir -p "$out"
tone="synth 0.02 sine 440"
sox -n -r 8000 -c 1 -b 16 "$out/mono16.wav" $tone
sox -n -r 8000 -c 2 -b 24 "$out/stereo24.wav" $tone
sox -n -r 8000 -c 1 -e floating-point -b 32 "$out/float.wav" $tone
sox -n -r 8000 -c 1 -b 8 "$out/u8.wav" $tone
sox -n -r 8000 -c 2 -b 16 "$out/stereo.aiff" $tone
sox -n -r 8000 -c 1 -e floating-point -b 32 "$out/float.aifc" $tone
sox -n -r 8000 -c 1 -b 16 "$out/mono.flac" $tone
sox -n -r 8000 -c 1 "$out/mono.ogg" $tone
sox -V1 -n -r 8000 -c 1 -b 16 -t wav - $tone | lame --quiet -b 8 - "$out/mono.mp3"
