#!/usr/bin/env bash
# Makes the sample service's courseware files (lesson PDFs, MP3s, one MP4) and avatars under
# tools/sample-service/data/files/. The results are committed, so a build never needs these tools;
# run this again only to change the samples. Needs: ghostscript, espeak-ng, lame, ffmpeg, imagemagick.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tools/sample-service/data/files"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in gs espeak-ng lame ffmpeg convert; do
  command -v "$tool" >/dev/null || { echo "make-sample-media: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[[ -f $font ]] || { echo "make-sample-media: $font is missing (fonts-dejavu-core)" >&2; exit 1; }

# PostScript string literal: escape backslash and parentheses.
ps_str() { local s=${1//\\/\\\\}; s=${s//(/\\(}; s=${s//)/\\)}; printf '(%s)' "$s"; }

# page_body HEADING_PROC LINE_PROC "Heading|line|line|...": a page's heading and numbered lines.
page_body() {
  local parts i
  IFS='|' read -r -a parts <<<"$3"
  echo "$(ps_str "${parts[0]}") $1"
  for ((i = 1; i < ${#parts[@]}; i++)); do
    echo "$(ps_str "${parts[i]}") $((i - 1)) $2"
  done
}

# make_pdf OUT KIND TITLE SUBTITLE PAGE... ; each PAGE is "Heading|line|line|..."
make_pdf() {
  local pdf=$1 kind=$2 title=$3 subtitle=$4; shift 4
  local ps="$work/doc.ps" n=0 total=$#
  {
    cat <<'PS'
%!PS-Adobe-3.0
/W 595 def /H 842 def
/band { % r g b kind title subtitle
  /subt exch def /ttl exch def /knd exch def
  setrgbcolor 0 H 120 sub W 120 rectfill
  1 1 1 setrgbcolor
  /Helvetica-Bold findfont 11 scalefont setfont 40 H 40 sub moveto knd show
  /Helvetica-Bold findfont 24 scalefont setfont 40 H 75 sub moveto ttl show
  /Helvetica findfont 13 scalefont setfont 40 H 100 sub moveto subt show
} def
/heading { 0.15 0.2 0.3 setrgbcolor /Helvetica-Bold findfont 20 scalefont setfont 40 H 180 sub moveto show } def
/line { % text index
  /i exch def /t exch def
  0.2 0.2 0.2 setrgbcolor /Helvetica findfont 14 scalefont setfont
  0.85 0.55 0.1 setrgbcolor newpath 48 H 226 sub i 30 mul sub 3 0 360 arc fill
  0.2 0.2 0.2 setrgbcolor 62 H 231 sub i 30 mul sub moveto t show
} def
/footer { % text
  0.5 0.5 0.5 setrgbcolor /Helvetica findfont 9 scalefont setfont 40 30 moveto show
  0.85 0.85 0.85 setrgbcolor 40 45 W 80 sub 0.5 rectfill
} def
PS
    for page in "$@"; do
      n=$((n + 1))
      echo "%%Page: $n $n"
      if [[ $kind == "Teaching plan" ]]; then echo "0.45 0.3 0.55"; else echo "0.12 0.45 0.6"; fi
      echo "$(ps_str "$kind") $(ps_str "$title") $(ps_str "$subtitle") band"
      page_body heading line "$page"
      echo "$(ps_str "PemVo sample courseware  -  page $n of $total") footer"
      echo "showpage"
    done
  } >"$ps"
  mkdir -p "$(dirname "$pdf")"
  gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sPAPERSIZE=a4 \
     -sOutputFile="$pdf" "$ps"
}

# make_slides OUT TITLE SUBTITLE SLIDE... ; a 16:9 deck (960 x 540 pt), the shape most courseware
# comes in. The first page is the title slide; each SLIDE is "Heading|line|line|...".
make_slides() {
  local pdf=$1 title=$2 subtitle=$3; shift 3
  local ps="$work/slides.ps" n=1 total=$(($# + 1))
  {
    cat <<'PS'
%!PS-Adobe-3.0
/W 960 def /H 540 def
/footer { % text
  0.55 0.55 0.55 setrgbcolor /Helvetica findfont 12 scalefont setfont 60 28 moveto show
  0.85 0.85 0.85 setrgbcolor 60 48 W 120 sub 0.75 rectfill
} def
/titleslide { % title subtitle
  /subt exch def /ttl exch def
  0.42 0.33 0.6 setrgbcolor 0 0 W H rectfill
  0.95 0.68 0.31 setrgbcolor 60 250 120 6 rectfill
  1 1 1 setrgbcolor /Helvetica-Bold findfont 54 scalefont setfont 60 290 moveto ttl show
  /Helvetica findfont 26 scalefont setfont 60 205 moveto subt show
} def
/slide { % heading
  /hd exch def
  0.42 0.33 0.6 setrgbcolor 0 H 110 sub W 110 rectfill
  1 1 1 setrgbcolor /Helvetica-Bold findfont 36 scalefont setfont 60 H 70 sub moveto hd show
} def
/bullet { % text index
  /i exch def /t exch def
  0.95 0.68 0.31 setrgbcolor newpath 72 H 178 sub i 62 mul sub 7 0 360 arc fill
  0.2 0.2 0.2 setrgbcolor /Helvetica findfont 28 scalefont setfont 98 H 188 sub i 62 mul sub moveto t show
} def
PS
    echo "%%Page: 1 1"
    echo "$(ps_str "$title") $(ps_str "$subtitle") titleslide"
    echo "showpage"
    for page in "$@"; do
      n=$((n + 1))
      echo "%%Page: $n $n"
      page_body slide bullet "$page"
      echo "$(ps_str "PemVo sample courseware  -  slide $n of $total") footer"
      echo "showpage"
    done
  } >"$ps"
  mkdir -p "$(dirname "$pdf")"
  gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
     -dDEVICEWIDTHPOINTS=960 -dDEVICEHEIGHTPOINTS=540 -dFIXEDMEDIA -sOutputFile="$pdf" "$ps"
}

# make_mp3 OUT TITLE TEXT
make_mp3() {
  mkdir -p "$(dirname "$1")"
  espeak-ng -v en-gb -s 135 -w "$work/voice.wav" "$3"
  lame --quiet -m m --resample 22.05 -b 32 --tt "$2" --ta "PemVo sample" "$work/voice.wav" "$1"
}

# make_mp4 OUT CAPTION VOICE_TEXT
make_mp4() {
  mkdir -p "$(dirname "$1")"
  espeak-ng -v en-gb -s 120 -w "$work/video.wav" "$3"
  local caption=${2//:/\\:}
  ffmpeg -loglevel error -y -f lavfi -i "color=c=0x1f7399:s=320x240:r=15" -i "$work/video.wav" \
    -vf "drawtext=fontfile=$font:text='$caption':fontcolor=white:fontsize=20:x=(w-text_w)/2:y=(h-text_h)/2-20,drawtext=fontfile=$font:text='%{eif\:t\:d}s':fontcolor=white@0.8:fontsize=16:x=(w-text_w)/2:y=(h/2)+30" \
    -c:v libx264 -preset veryslow -crf 32 -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 -shortest \
    -movflags +faststart "$1"
}

# make_avatar OUT INITIALS COLOUR
make_avatar() {
  mkdir -p "$(dirname "$1")"
  convert -size 128x128 xc:none -fill "$3" -draw "circle 64,64 64,2" \
    -font "$font" -pointsize 48 -fill white -gravity center -annotate +0+0 "$2" -strip "$1"
}

cw="$out/courseware"

# m2101: At the Restaurant
make_pdf "$cw/m2101/at-the-restaurant.pdf" "Everyday English 3 - Unit 5" "At the Restaurant" "Ordering a meal politely" \
  "Warm-up|What is your favourite food?|Do you eat out with your family?|What do you say to a waiter?" \
  "Vocabulary|menu - starter - main course - dessert|waiter / waitress|the bill, please|I would like ... / Could I have ...?" \
  "Role play|A: Good evening. Are you ready to order?|B: Yes, I would like the tomato soup, please.|A: And for your main course?|B: The grilled fish with vegetables."
make_pdf "$cw/m2101/at-the-restaurant-teacher.pdf" "Teaching plan" "At the Restaurant" "Everyday English 3 - Unit 5 - 25 minutes" \
  "Goals|Student orders a three-course meal politely|Student asks for the bill|Target: I would like / Could I have" \
  "Steps|1. Warm-up questions (3 min)|2. Vocabulary with the audio (7 min)|3. Role play, then swap roles (12 min)|4. Review and homework (3 min)" \
  "Notes|Praise full sentences|Correct 'I want' to 'I would like'|Homework: write a short menu"
make_mp3 "$cw/m2101/ordering-food-dialogue.mp3" "Dialogue - Ordering food" \
  "Good evening. Are you ready to order? Yes, I would like the tomato soup, please. And for your main course? The grilled fish with vegetables, please."
make_mp3 "$cw/m2101/menu-words.mp3" "Vocabulary - Menu words" \
  "Menu. Starter. Main course. Dessert. Could I have the bill, please?"

# m2102: Long vowel sounds (with the video)
make_pdf "$cw/m2102/long-vowel-sounds.pdf" "Phonics 2 - Unit 3" "Long Vowel Sounds" "Magic e makes the vowel say its name" \
  "Listen and repeat|a_e: cake, lake, name, game|i_e: bike, kite, time, five|o_e: home, nose, rope, bone" \
  "Find the pairs|cap - cape|kit - kite|hop - hope|cub - cube" \
  "Read aloud|Kate ate a cake by the lake.|Mike rides his bike at five.|The dog hid a bone at home."
make_pdf "$cw/m2102/long-vowel-sounds-teacher.pdf" "Teaching plan" "Long Vowel Sounds" "Phonics 2 - Unit 3 - 25 minutes" \
  "Goals|Student hears the difference between short and long vowels|Student reads magic-e words" \
  "Steps|1. Play the mouth-shapes video (4 min)|2. Listen and repeat with the audio (8 min)|3. Pairs game: short or long? (8 min)|4. Read aloud (5 min)" \
  "Notes|Use hand signals: short = fist, long = open hand|Watch for 'bik' instead of 'bike'"
make_mp3 "$cw/m2102/long-a-words.mp3" "Long A words" "Cake. Lake. Name. Game. Kate ate a cake by the lake."
make_mp4 "$cw/m2102/mouth-shapes.mp4" "Long vowels: a  e  i  o  u" "A. E. I. O. U. Cake. Bike. Home."
make_mp3 "$cw/m2102/mouth-shapes-voice.mp3" "Mouth shapes - sound track" "A. E. I. O. U. Cake. Bike. Home."

# m2103: Small talk at work
# The lesson that starts soon: its courseware is a slide deck.
make_slides "$cw/m2103/small-talk-at-work.pdf" "Small Talk at Work" "Business English - Unit 2: starting and keeping a conversation" \
  "Openers|How was your weekend?|Did you have a good trip?|Busy week so far?" \
  "Keep it going|Really? What did you do?|That sounds great.|Oh, I know what you mean." \
  "Closing politely|Anyway, I had better get back to work.|Nice talking to you.|See you at the meeting." \
  "Your turn|Monday morning: ask a colleague about the weekend|Keep the talk going for one minute|Close it politely and go back to work"
make_pdf "$cw/m2103/small-talk-at-work-teacher.pdf" "Teaching plan" "Small Talk at Work" "Business English - Unit 2 - 25 minutes" \
  "Goals|Student opens, keeps and closes a short conversation|Follow-up questions" \
  "Steps|1. Listen to the Monday-morning dialogue (5 min)|2. Practise openers (7 min)|3. Three-minute small talk, twice (10 min)|4. Feedback (3 min)" \
  "Notes|Encourage follow-up questions|Note useful phrases in the chat"
make_mp3 "$cw/m2103/monday-morning.mp3" "Dialogue - Monday morning" \
  "Morning, Anna. How was your weekend? Lovely, thanks. We went hiking. Really? Where did you go? Up to the lakes. It was beautiful."

# m2104: At the airport
make_pdf "$cw/m2104/at-the-airport.pdf" "Travel English - Unit 1" "At the Airport" "Checking in and going through security" \
  "Check-in|Can I see your passport, please?|How many bags are you checking in?|Window or aisle seat?" \
  "Signs|Departures - Arrivals|Gate - Boarding pass|Baggage claim - Customs" \
  "Practise|A: Is this bag yours?|B: Yes, it is. Can I take it on board?|A: Yes, it is small enough."
make_pdf "$cw/m2104/at-the-airport-teacher.pdf" "Teaching plan" "At the Airport" "Travel English - Unit 1 - 25 minutes" \
  "Goals|Student answers check-in questions|Student understands airport signs" \
  "Steps|1. Check-in audio (5 min)|2. Sign matching (6 min)|3. Role play: check-in desk (10 min)|4. Review (4 min)" \
  "Notes|Bring a real boarding pass picture if you have one"
make_mp3 "$cw/m2104/check-in.mp3" "Check-in dialogue" \
  "Good morning. Can I see your passport, please? Here you are. How many bags are you checking in? Just one. Window or aisle? Window, please."

# m2105: Storytime
make_pdf "$cw/m2105/sams-big-day.pdf" "Storytime - Level 1" "Sam's Big Day" "A story about the first day at school" \
  "Look and say|Sam - school bag - teacher|classroom - friend - lunch box" \
  "The story|Sam has a new red school bag.|He says hello to his teacher, Miss Lee.|He meets a new friend, Mia." \
  "Talk about it|How does Sam feel?|What is in your school bag?|Who is your best friend?"
make_pdf "$cw/m2105/sams-big-day-teacher.pdf" "Teaching plan" "Sam's Big Day" "Storytime - Level 1 - 25 minutes" \
  "Goals|Student retells the story with pictures|Feelings words: happy, shy, excited" \
  "Steps|1. Look and say (5 min)|2. Listen to the story (5 min)|3. Read together (8 min)|4. Talk about it (7 min)" \
  "Notes|Use stickers as rewards|Keep sentences short"
make_mp3 "$cw/m2105/sams-big-day-story.mp3" "Story - Sam's Big Day" \
  "Sam has a new red school bag. He says hello to his teacher, Miss Lee. He meets a new friend, Mia. Sam is happy."

# Avatars
make_avatar "$out/avatars/teacher.png" "EW" "#1f7399"
make_avatar "$out/avatars/student-lily.png" "LC" "#d9534f"
make_avatar "$out/avatars/student-tom.png" "TW" "#5cb85c"
make_avatar "$out/avatars/student-grace.png" "GL" "#f0ad4e"
make_avatar "$out/avatars/student-leo.png" "LZ" "#6f5499"
make_avatar "$out/covers/m2101.png" "5" "#1f7399"
make_avatar "$out/covers/m2102.png" "3" "#5cb85c"
make_avatar "$out/covers/m2103.png" "2" "#6f5499"
make_avatar "$out/covers/m2104.png" "1" "#f0ad4e"
make_avatar "$out/covers/m2105.png" "S" "#d9534f"

find "$out" -type f -size +200k -print | while read -r f; do echo "make-sample-media: $f is larger than 200 KB" >&2; done
echo "Sample media written to $out"
