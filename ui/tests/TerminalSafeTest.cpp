#include "WaveUI.h"

#include <gtest/gtest.h>
#include <string>

namespace ampliva {
namespace {

struct SafeCase {
  std::string Text;
  std::string Shown;
};

class TerminalSafeText : public testing::TestWithParam<SafeCase> {};

TEST_P(TerminalSafeText, ShowsEveryControlAsAnEscape) {
  EXPECT_EQ(TerminalSafe(GetParam().Text), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TerminalSafeText,
    testing::Values(SafeCase{"take 1.wav", "take 1.wav"},
                    // Printable UTF-8 stays: accents, CJK, a four-byte emoji.
                    SafeCase{"caf\xc3\xa9 \xe9\x9f\xb3\xe6\xa5\xbd \xf0\x9f\x8e\xb5",
                             "caf\xc3\xa9 \xe9\x9f\xb3\xe6\xa5\xbd \xf0\x9f\x8e\xb5"},
                    SafeCase{"a\\b", "a\\\\b"}, SafeCase{"\x1b[2J.wav", "\\x1b[2J.wav"},
                    SafeCase{"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
                    SafeCase{"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},
                    SafeCase{std::string("a\0b", 3), "a\\x00b"}, SafeCase{"\x7f", "\\x7f"},
                    // C1 as UTF-8 (CSI U+009B, NEL U+0085) and as raw bytes.
                    SafeCase{"\xc2\x9b"
                             "2J\xc2\x85",
                             "\\u009b2J\\u0085"},
                    SafeCase{"\x9b"
                             "2J",
                             "\\x9b2J"},
                    // Bidirectional controls: override, embeddings, isolates, marks.
                    SafeCase{"x\xe2\x80\xaevaw.exe", "x\\u202evaw.exe"},
                    SafeCase{"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
                             "\\u202a\\u2066\\u2069\\u200e\\u200f\\u061c"},
                    // Invalid UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
                    SafeCase{"\xff.wav", "\\xff.wav"}, SafeCase{"\xe2\x82", "\\xe2\\x82"},
                    SafeCase{"\xc0\xaf", "\\xc0\\xaf"}, SafeCase{"\xed\xa0\x80", "\\xed\\xa0\\x80"},
                    SafeCase{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}));

TEST(TerminalColumns, CountsWhatTheTerminalDraws) {
  EXPECT_EQ(TerminalColumns("abc"), 3u);
  EXPECT_EQ(TerminalColumns("caf\xc3\xa9"), 4u);
  EXPECT_EQ(TerminalColumns("\xe9\x9f\xb3\xe6\xa5\xbd"), 4u);
  EXPECT_EQ(TerminalColumns(TerminalSafe("\x1b\xff")), 8u);
}

} // namespace
} // namespace ampliva
