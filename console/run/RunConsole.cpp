/*
 * Gates console writes and flushes on SetFile, so callers need no check themselves.
 */
#include "run/RunConsole.h"

#include "WaveUI.h"

namespace ampliva {

void Say(const TRunState& S, std::string_view Text) {
  if (!S.SetFile)
    ConsoleWrite(Text);
}

void SayFlush(const TRunState& S) {
  if (!S.SetFile)
    ConsoleFlush();
}

} // namespace ampliva
