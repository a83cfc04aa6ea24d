#!/usr/bin/env bash
# Makes the classroom's reward assets: the cup animation (ImageMagick) and the reward sound (sox,
# lame). The petal, logo and zoom-out icons are hand-written SVGs in resources/icons.
#   scripts/make-classroom-assets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cup: a gold trophy with sparkles turning around it, eight frames.
python3 - "$work" <<'PY'
import math, subprocess, sys
work = sys.argv[1]
for f in range(8):
    cmds = [
        "fill none stroke #e0a21c stroke-width 12 path 'M70 50 C30 50 30 110 80 112'",
        "fill none stroke #e0a21c stroke-width 12 path 'M170 50 C210 50 210 110 160 112'",
        "fill #f7c331 stroke #d18f10 stroke-width 4 path 'M62 36 L178 36 C178 110 150 140 120 142 C90 140 62 110 62 36 Z'",
        "fill none stroke #fff2b0 stroke-width 8 stroke-linecap round path 'M80 46 C82 90 94 118 112 128'",
        "fill #e0a21c stroke none rectangle 110,140 130,174",
        "fill #f7c331 stroke #d18f10 stroke-width 4 path 'M84 174 L156 174 L164 196 L76 196 Z'",
        "fill #b5651d stroke none roundrectangle 70,196 170,212 4,4",
        "fill #fff7cf stroke none path 'M120 62 L127 78 L144 79 L131 90 L135 107 L120 98 L105 107 L109 90 L96 79 L113 78 Z'",
    ]
    for k in range(6):
        a = 2 * math.pi * k / 6 + f * math.pi / 12
        r = 95 + 8 * math.sin(f * math.pi / 4 + k)
        x = 120 + r * math.cos(a); y = 105 + r * math.sin(a) * 0.8
        s = 6 + 5 * abs(math.sin(f * math.pi / 4 + k))
        cmds.append("fill #ffe066 stroke none path 'M%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f Z'" % (x, y - s, x + s / 3, y, x, y + s, x - s / 3, y))
        cmds.append("fill #ffe066 stroke none path 'M%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f Z'" % (x - s, y, x, y - s / 3, x + s, y, x, y + s / 3))
    args = ["convert", "-size", "240x240", "xc:none"]
    for c in cmds:
        args += ["-draw", c]
    args.append("%s/f%d.png" % (work, f))
    subprocess.run(args, check=True)
PY
mkdir -p resources/images resources/sounds
convert -delay 10 -loop 0 -dispose Background "$work"/f?.png resources/images/encouragecup.gif

# The sound: a plucked C major arpeggio with a little room.
sox -n -r 44100 -c 1 "$work/a.wav" synth 0.18 pluck C5 fade 0 0.18 0.05 : synth 0.18 pluck E5 fade 0 0.18 0.05 \
  : synth 0.18 pluck G5 fade 0 0.18 0.05 : synth 0.9 pluck C6 fade 0 0.9 0.6
sox "$work/a.wav" "$work/b.wav" reverb 40 gain -3
lame --quiet -b 64 "$work/b.wav" resources/sounds/encouragemusic.mp3
echo "wrote resources/images/encouragecup.gif and resources/sounds/encouragemusic.mp3"
