/*
 * Builds the usage text as one string: the caller's program name goes into the syntax line, and
 * everything after it is fixed text, appended in two blocks.
 */
#include "cli/UsageText.h"

namespace ampliva {

// Only the syntax line follows ProgramName; the example lines say ampcon whatever the program file
// is called.
std::string UsageText(std::string_view ProgramName) {
  std::string Text = "Syntax: ";
  Text += ProgramName;
  // The ranges and defaults are plain text here, not taken from the code that checks the options,
  // so a bound changed there has to be changed here as well. The compiler joins the adjacent
  // literals into one, so each line needs its own "\r\n"; without it, two lines would run
  // together.
  Text += " [[/|-]param[=value] [...]]\r\n"
          "\r\n"
          "Parameters:\r\n"
          " (* = always required, + = either pair is required, ~ = optional)\r\n"
          "\r\n"
          " [*] /i=InputAudio.wav   (source audio file)\r\n"
          "\r\n"
          " [*] /o=OutputAudio.wav  (target audio file)\r\n"
          "\r\n"
          " [+] /b=Boost /l=Limit   (1-pass manual setup, Boost=1..10, Limit=0.5..1)\r\n"
          " [+] /a=Avg_dB /m=Max_dB (2-pass autom. setup, Avg=-12..-3, Max=-3..0)\r\n"
          "\r\n"
          " [~] /t=[f|2|3|4]        (file format: float | int, n Bytes; def.=same)\r\n"
          " [~] /y                  (always overwrite output file, if possible)\r\n"
          "\r\n"
          " Examples:\r\n"
          "  ampcon /i=original.wav /o=boosted.wav /b=5 /l=0.9\r\n"
          "  ampcon /i=original.wav /o=boosted.wav /a=-6 /m=-1 /t=2 /y\r\n";
  // Loudness mode, the report and folder runs come after the lines above, which stay as they
  // were, in the same columns.
  Text += "\r\n"
          " [+] /u=LUFS [/p=dBTP]   (loudness mode: LUFS=-40..-5, dBTP=-9..0, def.=-1)\r\n"
          " [~] /r[=json]           (loudness report; json: one object as the last line)\r\n"
          " [~] /f=InputFolder      (every audio file in it; /o= names the output folder)\r\n"
          " [~] /g                  (album: one curve for the whole folder of /f)\r\n"
          " [~] /n                  (dry run: measure and search, create nothing)\r\n"
          " [~] --help --version    (this text with exit code 0; the version)\r\n"
          " [~] /d                  (dual mono: a mono input measured as on two speakers)\r\n"
          "\r\n"
          " /u, /r and /f read .wav .rf64 .w64 .aif(f) .aifc .caf .flac .ogg .opus .mp3\r\n"
          " and write .wav .w64 .aif(f) .caf .flac .mp3 .opus .ogg (checked as decoded);\r\n"
          " /b /l and /a /m read and write RIFF WAVE alone.\r\n"
          "\r\n"
          "  ampcon /i=original.wav /o=podcast.wav /u=-16 /p=-1 /r\r\n";
  // The text ends with a line break, so whatever is printed next starts on a line of its own.
  return Text;
}

} // namespace ampliva
