/*
 * Keeps the options in one sorted list and finds them by walking it from the front. Add places an
 * entry by CompareNoCase over its whole text, value included, so the sort order and not the typing
 * order settles which duplicate Value returns.
 */
#include "cli/ParamList.h"

#include <algorithm>

namespace ampliva {

namespace {

unsigned char Fold(char C) {
  // Unsigned, so that bytes above 127 sort after the ASCII characters instead of before them.
  const auto U = static_cast<unsigned char>(C);
  return (U >= 'A' && U <= 'Z') ? static_cast<unsigned char>(U + ('a' - 'A')) : U;
}

} // namespace

int CompareNoCase(std::string_view A, std::string_view B) {
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < N; ++I) {
    const unsigned char X = Fold(A[I]);
    const unsigned char Y = Fold(B[I]);
    if (X != Y)
      return X < Y ? -1 : 1;
  }
  if (A.size() == B.size())
    return 0;
  // A text that begins the other sorts first: "y" goes before "y=1".
  return A.size() < B.size() ? -1 : 1;
}

void TParamList::Add(std::string Entry) {
  // With /b=5 and /b=10 the list holds "b=10" before "b=5", since '1' sorts before '5', and
  // Value("b") gives "10" whichever was typed first.
  const auto Pos = std::lower_bound(Entries_.begin(), Entries_.end(), Entry,
                                    [](const std::string& Existing, const std::string& New) {
                                      return CompareNoCase(Existing, New) < 0;
                                    });
  Entries_.insert(Pos, std::move(Entry));
}

std::string TParamList::Value(std::string_view Name) const {
  for (const std::string& Entry : Entries_) {
    const std::size_t Eq = Entry.find('=');
    if (Eq != std::string::npos && CompareNoCase(std::string_view(Entry).substr(0, Eq), Name) == 0)
      return Entry.substr(Eq + 1);
  }
  return {};
}

bool TParamList::Flag(std::string_view Name) const {
  return std::any_of(Entries_.begin(), Entries_.end(),
                     [&](const std::string& Entry) { return CompareNoCase(Entry, Name) == 0; });
}

} // namespace ampliva
