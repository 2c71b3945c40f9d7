/*
 * Builds the extra lines and value errors for command lines that use the newer options, and finds
 * a help or version request among the raw arguments. The functions keep no state between calls,
 * and an empty string from a line builder means there is nothing to say. Both line builders ask
 * UsesNewOptions first, so a command line of the older options alone gets neither line.
 */
#include "cli/CommandWords.h"

#include "WaveErrors.h"
#include "cli/NumParam.h"

#include <cstring>
#include <strings.h>

namespace ampliva {

namespace {

// Given sees /u=-16 but not a bare /g, and Flag sees /g but not /u=-16, so both are asked.
bool Named(const TParamList& Params, const char* Name) {
  return Params.Given(Name) || Params.Flag(Name);
}

// The point is fixed here, while the messages of ReadNumParam itself follow the locale.
std::string Bound(float Value) {
  return FormatG(Value, ".");
}

} // namespace

bool UsesNewOptions(const TParamList& Params) {
  for (const char* Name : {"u", "p", "r", "f", "g", "n"})
    if (Named(Params, Name))
      return true;
  return false;
}

TInfoRequest InfoRequestOf(const std::vector<std::string>& Args) {
  TInfoRequest Request = TInfoRequest::None;
  for (std::size_t I = 1; I < Args.size(); ++I) {
    const char* Arg = Args[I].c_str();
    // The version returns at once while help is only remembered, so --help and --version together
    // give Version in either order.
    if (::strcasecmp(Arg, "--version") == 0)
      return TInfoRequest::Version;
    if (::strcasecmp(Arg, "--help") == 0 || ::strcasecmp(Arg, "-h") == 0 ||
        ::strcasecmp(Arg, "/h") == 0 || std::strcmp(Arg, "/?") == 0 || std::strcmp(Arg, "-?") == 0)
      Request = TInfoRequest::Usage;
  }
  return Request;
}

float ReadNamedParam(const TParamList& Params, char Name, float Lower, float Upper,
                     const char* What, const char* Unit) {
  const std::string Letter(1, Name);
  try {
    return ReadNumParam(Params, Letter, Lower, Upper);
  } catch (const Exception& Error) {
    const std::string Range = std::string(What) + " must lie within " + Bound(Lower) + " to " +
                              Bound(Upper) + (*Unit ? std::string(" ") + Unit : "");
    const std::string Given = "/" + Letter + "=" + Params.Value(Letter) + ": ";
    // A bad number keeps its error type; any other Exception caught here, such as a value out of
    // bounds, leaves as ERangeError.
    if (dynamic_cast<const EConvertError*>(&Error))
      throw EConvertError(Given + "not a number; " + Range);
    throw ERangeError(Given + Range);
  }
}

std::string MissingOutputLine(const TParamList& Params, bool ModeComplete) {
  if (!UsesNewOptions(Params) || Params.Given("o") || !ModeComplete)
    return {};
  if (Params.Given("f") && !Params.Given("i"))
    return "Missing /o=: a folder run writes into the output folder that /o= names.\r\n\r\n";
  if (Params.Given("i") && !Params.Given("f"))
    return "Missing /o=: the output file must be named (/o=OutputAudio.wav).\r\n\r\n";
  return {};
}

std::string OverriddenLine(const TParamList& Params, bool Manual, bool Auto, bool Loudness,
                           bool Folder) {
  if (!UsesNewOptions(Params) || !(Manual || Auto || Loudness))
    return {};
  std::vector<const char*> Dropped;
  const auto Unread = [&](std::initializer_list<const char*> Names) {
    for (const char* Name : Names)
      if (Params.Given(Name))
        Dropped.push_back(Name);
  };
  if (!Manual)
    Unread({"b", "l"});
  if (!Auto)
    Unread({"a", "m"});
  if (!Loudness)
    Unread({"u", "p"});
  // /g carries no value, so Flag finds it where the Given test in Unread would not.
  const bool AlbumDropped = Folder && Manual && Params.Flag("g");
  if (Dropped.empty() && !AlbumDropped)
    return {};
  // A manual folder run with /b=5 /l=0.9 /u=-16 /g gives "/u /g" here.
  std::string Names;
  for (const char* Name : Dropped)
    Names += (Names.empty() ? "/" : " /") + std::string(Name);
  if (AlbumDropped)
    Names += Names.empty() ? "/g" : " /g";
  const char* Mode = Manual ? "manual mode (/b /l)"
                     : Auto ? "automatic mode (/a /m)"
                            : "loudness mode (/u)";
  return "Note: " + Names + " ignored: " + Mode + " runs" +
         (AlbumDropped ? ", which makes no album curve" : "") + ".\r\n";
}

} // namespace ampliva
