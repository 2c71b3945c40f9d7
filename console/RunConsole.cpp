#include "RunConsole.h"

#include "WaveUI.h"

namespace ampliva {

void Say(const TRunState& S, std::string_view Text) {
  if (!S.Quiet)
    ConsoleWrite(Text);
}

void SayFlush(const TRunState& S) {
  if (!S.Quiet)
    ConsoleFlush();
}

} // namespace ampliva
