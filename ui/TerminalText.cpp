// Text from outside (file names, paths, messages that quote them) as the terminal may safely show
// it: nothing in it can move the cursor, clear the screen, set the clipboard or turn the line's
// direction, and every byte stays readable.
#include "WaveUI.h"

namespace ampliva {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendHex(std::string& Out, unsigned Value, int Digits) {
  for (int Shift = 4 * (Digits - 1); Shift >= 0; Shift -= 4)
    Out += HexDigits[(Value >> Shift) & 15];
}

// Columns of a code point that terminals draw twice as wide (East Asian wide and full-width
// forms, the common emoji blocks).
bool Wide(char32_t C) {
  return (C >= 0x1100 && C <= 0x115F) || (C >= 0x2E80 && C <= 0xA4CF && C != 0x303F) ||
         (C >= 0xAC00 && C <= 0xD7A3) || (C >= 0xF900 && C <= 0xFAFF) ||
         (C >= 0xFE30 && C <= 0xFE4F) || (C >= 0xFF00 && C <= 0xFF60) ||
         (C >= 0xFFE0 && C <= 0xFFE6) || (C >= 0x1F300 && C <= 0x1F64F) ||
         (C >= 0x1F900 && C <= 0x1F9FF) || (C >= 0x20000 && C <= 0x3FFFD);
}

} // namespace

std::optional<TCodePoint> Utf8At(std::string_view Text) {
  if (Text.empty())
    return std::nullopt;
  const auto Lead = static_cast<unsigned char>(Text[0]);
  if (Lead < 0x80)
    return TCodePoint{Lead, 1};
  // The length that the lead byte announces, and the bits it carries; overlong forms (C0, C1,
  // E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and code points past U+10FFFF are refused.
  const std::size_t Length = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                             : Lead >= 0xE0 && Lead <= 0xEF ? 3
                             : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                            : 0;
  if (Length == 0 || Text.size() < Length)
    return std::nullopt;
  char32_t Value = Lead & (0x7F >> Length);
  for (std::size_t K = 1; K < Length; ++K) {
    const auto Next = static_cast<unsigned char>(Text[K]);
    const bool Second = K == 1;
    const unsigned char Low = Second && Lead == 0xE0 ? 0xA0 : Second && Lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char High = Second && Lead == 0xED ? 0x9F : Second && Lead == 0xF4 ? 0x8F : 0xBF;
    if (Next < Low || Next > High)
      return std::nullopt;
    Value = (Value << 6) | (Next & 0x3F);
  }
  return TCodePoint{Value, Length};
}

bool SteersTerminal(char32_t C) {
  return C < 0x20 || (C >= 0x7F && C <= 0x9F) || (C >= 0x202A && C <= 0x202E) ||
         (C >= 0x2066 && C <= 0x2069) || C == 0x200E || C == 0x200F || C == 0x061C;
}

std::string TerminalSafe(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size();) {
    const std::optional<TCodePoint> Point = Utf8At(Text.substr(I));
    if (!Point) {
      Out += "\\x";
      AppendHex(Out, static_cast<unsigned char>(Text[I]), 2);
      ++I;
      continue;
    }
    if (Point->Value == '\\') {
      Out += "\\\\";
    } else if (!SteersTerminal(Point->Value)) {
      Out.append(Text, I, Point->Length);
    } else if (Point->Value < 0x80) {
      Out += "\\x";
      AppendHex(Out, Point->Value, 2);
    } else {
      Out += "\\u";
      AppendHex(Out, Point->Value, 4);
    }
    I += Point->Length;
  }
  return Out;
}

std::size_t TerminalColumns(std::string_view Text) {
  std::size_t Columns = 0;
  for (std::size_t I = 0; I < Text.size();) {
    const std::optional<TCodePoint> Point = Utf8At(Text.substr(I));
    Columns += Point && Wide(Point->Value) ? 2 : 1;
    I += Point ? Point->Length : 1;
  }
  return Columns;
}

} // namespace ampliva
