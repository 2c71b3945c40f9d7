// The option list of one run: the accepted arguments less their leading "/" or "-", kept in a
// case-insensitive order with duplicates. The order decides which of several entries of one
// option supplies its value: the entry that sorts first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ampliva {

class TParamList {
public:
  // Inserts Entry in order; it goes before any entries that compare equal to it.
  void Add(std::string Entry);

  std::size_t Count() const { return Entries_.size(); }
  const std::vector<std::string>& Entries() const { return Entries_; }

  // The text after the first "=" of the first entry whose name (the text before that "=")
  // equals Name ignoring case; empty when no entry matches.
  std::string Value(std::string_view Name) const;

  // An option is given only when its value is not empty.
  bool Given(std::string_view Name) const { return !Value(Name).empty(); }

  // True when an entry equals Name as a whole, ignoring case ("y" and "Y", not "y=1").
  bool Flag(std::string_view Name) const;

private:
  std::vector<std::string> Entries_;
};

// Case-insensitive three-way comparison: ASCII letters fold to lower case, every byte then
// compares by its value, so digits sort before letters and both in their usual order.
int CompareNoCase(std::string_view A, std::string_view B);

} // namespace ampliva
