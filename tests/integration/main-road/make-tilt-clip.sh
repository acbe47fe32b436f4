#!/bin/sh
# Usage: make-tilt-clip.sh OUT.y4m
# A 19.2 s clip (640x480, 30 fps, 4:2:0) of the shared face photo: still for 6 s, then a head tilt
# of 0.3 rad held for 2 s (ramps of 0.3 s), still again, the tilt to the other side held for 2 s,
# and still until the end. Looped by the clip camera, every pass holds each tilt once, with at
# least 4 s of stillness around each.
set -eu
out=${1:?usage: make-tilt-clip.sh OUT.y4m}
here=$(cd "$(dirname "$0")" && pwd)
photo=${WRENLOW_FIXTURES:-$here/../../../../shared/fixtures}/media/astronaut.png
# Trapezoid from S to S+2.6 s: 0 -> 1 in 0.3 s, held, 1 -> 0 in 0.3 s.
held() { echo "clip((t-$1)/0.3\,0\,1)*clip(($1+2.6-t)/0.3\,0\,1)"; }
angle="0.3*($(held 6)-$(held 12.6))"
ffmpeg -v error -y -loop 1 -framerate 30 -i "$photo" \
  -vf "pad=960:720:224:104:color=0x808080,rotate='$angle':fillcolor=0x808080,crop=640:480:160:120,format=yuv420p" \
  -t 19.2 -r 30 "$out"
