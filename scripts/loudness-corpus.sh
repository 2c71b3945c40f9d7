# The loudness corpus of the measuring scripts, sourced by them: the sources they make their
# inputs from, and the two meters they judge ampcon's outputs with.
#   source scripts/loudness-corpus.sh
# They set SOX_OPTS=-R first: sox then seeds its noise and dither the same way every time, so a
# table can be compared with the last.

# Makes the sources in the working folder, 48 kHz float, about 20 s each: speech, speechquiet,
# speechlow, music, pink, white, drums and plucktrem (.wav).
make_loudness_sources() {
  local chord notes notes_gain
  espeak-ng -s 150 -w speech-raw.wav "Ampliva raises the loudness of recorded audio. \
Every sample passes through one smooth curve, and the peaks stay under the ceiling. \
Podcasts, streaming services and broadcasters each ask for a loudness of their own. \
A second meter checks the result: if both agree, the file is ready to publish. \
Quiet words and loud words alike end up where the listener expects them."
  # Speech a little quiet, as a microphone often gives it.
  sox speech-raw.wav -r 48000 -e floating-point -b 32 speech.wav gain -n -6

  # Four chords of plucked strings, each at another level, with tremolo and echo: music with a
  # loudness range.
  chord=0
  for notes_gain in "C3 E3 G3 C4:-4" "A2 C3 E3 A3:-18" "F2 A2 C3 F3:-10" "G2 B2 D3 G3:-24" \
    "C3 E3 G3 C4:-6"; do
    read -r -a notes <<<"${notes_gain%%:*}"
    chord=$((chord + 1))
    sox -n -r 48000 -e floating-point -b 32 -c 4 "chord-$chord.wav" synth 4 \
      pluck "${notes[0]}" pluck "${notes[1]}" pluck "${notes[2]}" pluck "${notes[3]}" \
      remix 1,2 3,4 gain -n "${notes_gain##*:}"
  done
  sox chord-*.wav music-dry.wav
  sox music-dry.wav music.wav tremolo 5 30 echo 0.8 0.8 150 0.35 gain -n -3

  sox -n -r 48000 -e floating-point -b 32 -c 2 pink.wav synth 20 pinknoise gain -n -20
  sox -n -r 48000 -e floating-point -b 32 -c 2 white.wav synth 20 whitenoise gain -n -28

  # Quiet recordings, as a microphone set too low gives them: the speech 26 dB lower, and 20 dB
  # lower, for 8-bit inputs whose few codes move the loudness in steps.
  sox speech.wav speechquiet.wav gain -n -26
  sox speech.wav speechlow.wav gain -n -20
  # Drums on a DC offset: kicks and hats twice a second. The curve's bend turns the offset into
  # more peak than loudness, so the loudness under the ceiling peaks at a middle boost.
  sox -n -r 48000 -e floating-point -b 32 -c 1 kick.wav synth 0.5 sine 60-40 fade q 0.005 0.5 0.45
  sox -n -r 48000 -e floating-point -b 32 -c 1 hat.wav synth 0.5 whitenoise fade q 0.001 0.5 0.48 gain -12
  sox -m kick.wav hat.wav beat.wav
  sox beat.wav beat8.wav repeat 7
  sox beat8.wav drums.wav dcshift 0.25 gain -n -1
  # Plucked tones alternating with a tremolo pink noise: a limited case with loud and soft halves.
  sox -n -r 48000 -e floating-point -b 32 -c 2 plucks.wav synth 5 pluck C3 pluck E3 gain -n -2
  sox -n -r 48000 -e floating-point -b 32 -c 2 trem.wav synth 5 pinknoise tremolo 4 90 gain -n -8
  sox plucks.wav trem.wav plucks.wav trem.wav plucktrem.wav
}

# The two meters, on the file as written. The caller sets meter to measureloudness's path.

# libebur128's integrated loudness and true peak of a file: "I TP".
libebur128() {
  "$meter" "$1" | awk '/^integrated/ { i = $2 } /^true peak/ { tp = $3 } END { print i, tp }'
}

# ffmpeg's integrated loudness and true peak, from the summary that ebur128 prints at the end.
ffmpeg_meter() {
  ffmpeg -nostats -nostdin -i "$1" -af ebur128=peak=true -f null - 2>&1 | tail -n 12 |
    awk '/^ *I:/ { i = $2 } /^ *Peak:/ { tp = $2 } END { print i, tp }'
}
