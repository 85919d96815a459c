#!/usr/bin/env bash
# Synthesises the app's short sound effects into resources/sounds/. The files are committed; the
# build never runs this script. Run it again only to remake or retune a sound:
#
#   scripts/make-sounds.sh [output-folder]
#
# Needs sox with MP3 writing (Debian: sox libsox-fmt-mp3). All sounds are mono, 22050 Hz.
# sox runs with -R so that the noise sources give the same samples on every run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../resources/sounds}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

command -v sox >/dev/null || { echo "sox is missing (apt-get install sox libsox-fmt-mp3)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

rate=22050
# sox with the common options: repeatable noise, quiet, mono at our rate.
gen() { sox -R -V1 -n -r "$rate" -c 1 -b 16 "$@"; }
mix() { sox -R -V1 -m "$@"; }

# Arithmetic on decimal numbers.
calc() { awk "BEGIN { print $1 }"; }

# A sound file that starts after `onset` seconds of silence: pad_to <in> <onset> <out>
pad_to() { sox -R -V1 "$1" "$3" pad "$2"; }

# --- click.mp3: a short, crisp click (about 60 ms) -------------------------------------------
# A bright noise tick over a quickly fading 1.8 kHz ping.
gen tick.wav synth 0.06 whitenoise vol 0.5 highpass 2500 fade l 0 0.06 0.057 fade t 0 0.06 0.05 vol 0.7
gen ping.wav synth 0.06 sine 1800 fade t 0.001 0.06 0.058 fade l 0 0.06 0.05
mix tick.wav ping.wav click.wav norm -1
sox -R -V1 click.wav -C 48 "$out/click.mp3"

# --- roll.wav: dice rattling in a cup (about 0.8 s) ------------------------------------------
# Each knock is a few milliseconds of band-passed noise with a faint wooden body tone; the knocks
# fall at uneven times and strengths, and two very short echoes make the walls of the cup.
#        onset  length centre(Hz) body(Hz) gain
knocks=(
    "0.000  0.022  2600  700  1.00"
    "0.038  0.018  3400  820  0.55"
    "0.071  0.025  2100  640  0.85"
    "0.122  0.016  3900  900  0.45"
    "0.150  0.020  2800  760  0.90"
    "0.205  0.024  2300  680  0.70"
    "0.236  0.015  3600  850  0.40"
    "0.281  0.022  2500  720  0.95"
    "0.333  0.018  3100  800  0.60"
    "0.366  0.021  2200  660  0.80"
    "0.420  0.016  3700  880  0.50"
    "0.452  0.023  2700  740  0.85"
    "0.511  0.019  3200  810  0.55"
    "0.548  0.020  2400  700  0.65"
    "0.604  0.017  3500  840  0.40"
    "0.640  0.022  2600  730  0.50"
    "0.700  0.018  3000  780  0.30"
)
parts=()
i=0
for k in "${knocks[@]}"; do
    read -r onset len centre body gain <<<"$k"
    gen n$i.wav synth "$len" whitenoise sinc -n 64 "$((centre - 900))-$((centre + 900))" \
        fade l 0 "$len" "$len" vol "$gain"
    gen b$i.wav synth "$(calc "$len / 2")" sine "$body" fade t 0.001 "$(calc "$len / 2")" \
        "$(calc "$len / 2")" vol "$(calc "$gain * 0.25")" pad 0 "$(calc "$len / 2")"
    mix n$i.wav b$i.wav k$i.wav
    pad_to k$i.wav "$onset" p$i.wav
    parts+=(p$i.wav)
    i=$((i + 1))
done
mix "${parts[@]}" rattle.wav
sox -R -V1 rattle.wav "$out/roll.wav" pad 0 0.3 echo 0.8 0.7 7 0.25 13 0.15 norm -1 trim 0 0.8 fade t 0 0.8 0.08

# --- open.wav: the lid lifting off (about 0.4 s) ---------------------------------------------
# A hollow pop (a quick upward sweep) followed by a soft rush of air.
gen pop.wav synth 0.07 sine 160-560 fade t 0.002 0.07 0.06
gen thud.wav synth 0.05 sine 110 fade t 0.002 0.05 0.045 vol 0.6
gen air.wav synth 0.34 pinknoise sinc -n 64 600-3200 fade q 0.12 0.34 0.2 vol 0.5
pad_to air.wav 0.03 air2.wav
mix pop.wav thud.wav air2.wav lid.wav
sox -R -V1 lid.wav "$out/open.wav" pad 0 0.3 reverb 15 50 20 norm -1 trim 0 0.4 fade t 0 0.4 0.05

# --- she.mp3: a short celebratory fanfare (about 1.2 s) --------------------------------------
# A rising major arpeggio (C5 E5 G5 C6, then a high E6 sparkle) on a brassy saw-and-triangle tone,
# every note held into the closing chord.
#        onset  frequency(Hz)  gain
notes=(
    "0.00  523.25  0.80"
    "0.10  659.25  0.75"
    "0.20  783.99  0.75"
    "0.30  1046.50 0.85"
    "0.42  1318.51 0.45"
)
parts=()
i=0
for n in "${notes[@]}"; do
    read -r onset freq gain <<<"$n"
    len="$(calc "1.2 - $onset")"
    gen s$i.wav synth "$len" sawtooth "$freq" synth "$len" triangle mix "$freq" \
        lowpass 3200 fade t 0.015 "$len" "$(calc "$len * 0.6")" vol "$gain"
    pad_to s$i.wav "$onset" q$i.wav
    parts+=(q$i.wav)
    i=$((i + 1))
done
mix "${parts[@]}" chord.wav
sox -R -V1 chord.wav fanfare.wav pad 0 0.3 reverb 30 50 40 norm -1 trim 0 1.2 fade t 0 1.2 0.25
sox -R -V1 fanfare.wav -C 48 "$out/she.mp3"

for f in click.mp3 roll.wav open.wav she.mp3; do
    printf '%-10s %6d bytes  %ss\n' "$f" "$(stat -c %s "$out/$f")" "$(soxi -D "$out/$f")"
done
