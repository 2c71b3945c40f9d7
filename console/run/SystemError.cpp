// Platform errors in plain words, and the messages of the runs that word their own.
#include "run/SystemError.h"

#include "WaveErrors.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace ampliva {

std::string SystemErrorText(int Error) {
  switch (Error) {
  case ENOSPC:
    return "no space left on the device";
  case EDQUOT:
    return "the disk quota is used up";
  case EFBIG:
    return "the file would pass the largest size allowed";
  case EACCES:
  case EPERM:
    return "permission denied";
  case EROFS:
    return "the file system is read-only";
  case EISDIR:
    return "is a folder";
  case ENOTDIR:
    return "a part of the path is not a folder";
  case ENOENT:
    return "no such file or folder";
  case ELOOP:
    return "too many symbolic links";
  case ENAMETOOLONG:
    return "the name is too long";
  case EIO:
    return "the device reported an input/output error";
  case ENXIO:
    return "not a regular file";
  // PlainMessage never passes 0, having returned the error's own text by then; the system's words
  // for 0 would be "Success".
  case 0:
    return "failed";
  default: {
    // strerror_r's GNU form: the text may live in the buffer or elsewhere.
    char Buffer[128];
    // Copied into a string at once, because Buffer ends with this block.
    std::string Text = ::strerror_r(Error, Buffer, sizeof Buffer);
    // The words follow a colon in PlainMessage, hence the small first letter; the cast keeps
    // tolower defined for bytes above 127.
    if (!Text.empty())
      Text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(Text[0])));
    return Text;
  }
  }
}

std::string PlainMessage(const std::exception& Error, const std::string& InPath,
                         const std::string& OutPath) {
  const auto* Io = dynamic_cast<const EInOutError*>(&Error);
  if (Io == nullptr || Io->Side() == EInOutError::Unknown ||
      (Io->Reason().empty() && Io->SystemError() == 0))
    return Error.what();
  const bool Output = Io->Side() == EInOutError::Output;
  const std::string& Name = Output ? OutPath : InPath;
  if (Name.empty())
    return Error.what();
  std::string Reason = Io->Reason();
  // A given reason wins over the error number; an output need not exist beforehand, so ENOENT
  // there points to its folder.
  if (Reason.empty())
    Reason = Output && Io->SystemError() == ENOENT ? "its folder does not exist"
                                                   : SystemErrorText(Io->SystemError());
  // A reason that begins with "is " continues the sentence: EISDIR gives Input file "a.wav" is a
  // folder. but EACCES gives Input file "a.wav": permission denied.
  return std::string(Output ? "Output file \"" : "Input file \"") + Name + "\"" +
         (Reason.starts_with("is ") ? " " : ": ") + Reason + ".";
}

} // namespace ampliva
