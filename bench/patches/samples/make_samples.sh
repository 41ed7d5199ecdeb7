#!/usr/bin/env bash
# Makes the WAVE files that the reference patches of the sample players
# play. They are written by sox (Debian's package; needed only to remake
# them), with its repeatable random numbers, and kept small: short mono
# hits at 22,050 Hz and a one-second 8-bit stereo loop at 11,025 Hz.
set -euo pipefail
cd "$(dirname "$0")"
sox -R -n -r 22050 -b 16 -c 1 kick.wav synth 0.25 sine 150:45 fade q 0.002 0.25 0.2 vol 0.9
sox -R -n -r 22050 -b 16 -c 1 snare.wav synth 0.2 noise lowpass 6000 synth 0.2 sine mix 190 fade q 0.001 0.2 0.18 vol 0.6
sox -R -n -r 22050 -b 16 -c 1 hat.wav synth 0.08 noise vol 0.5 highpass 7000 fade q 0.001 0.08 0.07
sox -R -n -r 11025 -b 8 -c 2 loop.wav synth 1 sawtooth 110 sawtooth 165 tremolo 8 90 vol 0.5
# A plucked chord for the sound-file granulator: three strings on three
# channels, mixed down to one at 22,050 Hz.
sox -R -n -r 22050 -b 16 -c 3 strings.wav synth 0.75 pluck 110 pluck 164.81 pluck 220
sox -R strings.wav -c 1 grains.wav remix - gain -n -3
rm strings.wav
