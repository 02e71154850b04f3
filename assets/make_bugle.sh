#!/bin/sh
# Synthesizes the default alarm sound, a short bugle call, and encodes it as MP3.
# Usage: make_bugle.sh OUTPUT.mp3
# A bugle has no valves: the call uses the natural tones G4 C5 E5 G5. Each note is a sawtooth
# softened by a low-pass filter, with a short attack and release so that the notes do not click.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

note() { # name frequency seconds
    sox -D -n -r 44100 -c 1 -b 16 "$work/$1.wav" synth "$3" sawtooth "$2" synth "$3" sine amod 5.5 8 \
        lowpass 2200 fade q 0.015 "$3" 0.04 gain -8
}
rest() { # name seconds
    sox -D -n -r 44100 -c 1 -b 16 "$work/$1.wav" trim 0 "$2"
}

note a 392.00 0.16
note b 523.25 0.16
note c 659.25 0.16
note d 783.99 0.36
note e 659.25 0.16
note f 783.99 0.70
rest r 0.35
sox -D "$work/a.wav" "$work/b.wav" "$work/c.wav" "$work/d.wav" "$work/e.wav" "$work/f.wav" \
    "$work/a.wav" "$work/b.wav" "$work/c.wav" "$work/d.wav" "$work/e.wav" "$work/f.wav" \
    "$work/r.wav" "$work/call.wav" reverb 20 50 40 norm -3
lame --quiet --noreplaygain -b 96 "$work/call.wav" "$work/call.mp3"
mv "$work/call.mp3" "$out"
