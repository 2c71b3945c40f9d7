// The output's file until it is whole, and the one step that gives it its name (the ways are
// described in OutputPlacement.h).
#include "output/OutputPlacement.h"

#include "format/WaveInternal.h"
#include "output/KeptAttributes.h"
#include "output/NameWalk.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace ampliva::detail {

namespace {

constexpr const char* MsgCreate = "File I/O error writing RIFF header.";
constexpr const char* MsgName = "File I/O error naming the output file.";
constexpr const char* MsgExists = "Output file already exists.";
constexpr const char* MsgAttributes = "the replaced file's attributes cannot be carried over";

// The output's failures: its fixed text, the system's error, and a reason of ours where the system
// has none.
[[noreturn]] void RaiseOut(const char* Message, const char* Reason = nullptr) {
  RaiseIo(Message, EInOutError::Output, Reason);
}

std::string MsgForeignLink(const std::string& Link) {
  return "Output file \"" + Link +
         "\" is a symbolic link of another user in a shared folder: not followed.";
}

std::string MsgNoStream(const std::string& Name) {
  return "Output file \"" + Name + "\" is a FIFO, socket or device: a folder run writes none.";
}

std::string MsgForeignStream(const std::string& Name) {
  return "Output file \"" + Name +
         "\" is a FIFO, socket or device of another user in a shared folder: not opened.";
}

// A device, FIFO or socket: what is written as a stream.
bool IsStream(const struct stat& St) {
  return !S_ISREG(St.st_mode) && !S_ISDIR(St.st_mode) && !S_ISLNK(St.st_mode);
}

// A fresh hidden name beside Base: ".Base.ampcon-XXXXXXXX", Base cut so that the whole stays
// within the longest name a folder takes.
std::string HiddenName(const std::string& Base) {
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char Random[8];
  if (::getrandom(Random, sizeof Random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof Random)) {
    timespec Now{};
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    const uint64_t Mixed = static_cast<uint64_t>(Now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                           static_cast<uint64_t>(::getpid()) << 32;
    std::memcpy(Random, &Mixed, sizeof Random);
  }
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "." + a temporary.
  std::string Name(".");
  Name.append(Base, 0, 200);
  Name += ".ampcon-";
  for (unsigned char Byte : Random)
    Name += Letters[Byte % (sizeof Letters - 1)];
  return Name;
}

// The magic link through which an unnamed file can be linked without privileges.
std::string ProcLink(int Fd) {
  return "/proc/self/fd/" + std::to_string(Fd);
}

// Whether the unnamed file behind Fd can be given a name later: its /proc link must lead to it.
bool Linkable(int Fd) {
  struct stat Opened, Linked;
  return ::fstat(Fd, &Opened) == 0 && ::stat(ProcLink(Fd).c_str(), &Linked) == 0 &&
         Opened.st_dev == Linked.st_dev && Opened.st_ino == Linked.st_ino;
}

// Whether the process may link a file by its descriptor alone (linkat with AT_EMPTY_PATH), which
// needs CAP_DAC_READ_SEARCH: the way to name an unnamed file where /proc is not mounted (a
// mount namespace, a chroot).
bool MayLinkByDescriptor() {
  __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct Data[2]{};
  if (::syscall(SYS_capget, &Header, Data) != 0)
    return false;
  return (Data[CAP_DAC_READ_SEARCH / 32].effective & (1u << (CAP_DAC_READ_SEARCH % 32))) != 0;
}

// Gives the unnamed file behind Fd the name Name in Folder; linkat never replaces.
int LinkUnnamed(int Fd, bool ByDescriptor, int Folder, const char* Name) {
  if (ByDescriptor)
    return ::linkat(Fd, "", Folder, Name, AT_EMPTY_PATH);
  return ::linkat(AT_FDCWD, ProcLink(Fd).c_str(), Folder, Name, AT_SYMLINK_FOLLOW);
}

// Errors of a create that say the folder lets the user create nothing there.
bool NotAllowed(int Error) {
  return Error == EACCES || Error == EPERM;
}

// Whether a sticky folder keeps the user from replacing Named (a file of another owner): the
// rename at the end would fail, so the way must be chosen now.
bool StickyKeeps(int Folder, const struct stat& Named) {
  struct stat Dir;
  if (::fstat(Folder, &Dir) != 0 || !(Dir.st_mode & S_ISVTX))
    return false;
  const uid_t Me = ::geteuid();
  return Me != 0 && Named.st_uid != Me && Dir.st_uid != Me;
}

// Whether the folder keeps every name it holds (chattr +a): a file may be added there but none
// removed or renamed, so neither a rename onto a taken name nor a hidden temporary can work. A
// folder whose flags cannot be read counts as an ordinary one.
bool AppendOnly(int Folder) {
  const ampliva::FileHandle Dir(::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int Flags = 0;
  return Dir.IsOpen() && ::ioctl(Dir.Fd(), FS_IOC_GETFLAGS, &Flags) == 0 &&
         (Flags & FS_APPEND_FL) != 0;
}

// The stream way: a device, FIFO or socket written as it is (a FIFO's open waits for its reader,
// in WhileWaiting). The open creates nothing, and what it opened is checked again: a regular file
// put there meanwhile would be written in place with nothing to undo. One that this process reads
// (a disk, say) is never written.
ampliva::FileHandle OpenStream(int Folder, const char* Base,
                               const TExtWaveFile::TWaitingOpen& WhileWaiting) {
  ampliva::FileHandle File;
  const auto Open = [&] {
    File = ampliva::FileHandle(::openat(Folder, Base, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  };
  if (WhileWaiting)
    WhileWaiting(Open);
  else
    Open();
  struct stat Opened;
  if (!File.IsOpen() || ::fstat(File.Fd(), &Opened) != 0 || S_ISREG(Opened.st_mode) ||
      S_ISDIR(Opened.st_mode) || HeldOpenForReading(File.Fd()))
    RaiseOut(MsgCreate);
  return File;
}

// How a create beside the name went: made, refused by the folder (nothing can be created there),
// or not possible this way (try the next).
enum class TCreated { Made, NotAllowed, Unavailable };

// The unnamed way: an O_TMPFILE file that can be given a name later, through its /proc link or,
// where /proc is missing, by its descriptor (ByDescriptor).
TCreated CreateUnnamed(int Folder, ampliva::FileHandle& File, bool& ByDescriptor) {
  File = ampliva::FileHandle(::openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!File.IsOpen())
    return NotAllowed(errno) ? TCreated::NotAllowed : TCreated::Unavailable;
  if (Linkable(File.Fd()) || (ByDescriptor = MayLinkByDescriptor()))
    return TCreated::Made;
  File.Close();
  return TCreated::Unavailable;
}

// The hidden-temporary way: a fresh hidden name beside the name, created with O_EXCL.
TCreated CreateTemporary(int Folder, const std::string& Base, ampliva::FileHandle& File,
                         std::string& Temporary) {
  for (int Try = 0; Try < 100; ++Try) {
    Temporary = HiddenName(Base);
    File = ampliva::FileHandle(
        ::openat(Folder, Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (File.IsOpen())
      return TCreated::Made;
    if (errno != EEXIST)
      break;
  }
  if (NotAllowed(errno))
    return TCreated::NotAllowed;
  RaiseOut(MsgCreate);
}

// The in-place way: the named regular file itself, emptied. One that any descriptor reads is
// never written.
ampliva::FileHandle OpenInPlace(int Folder, const char* Base) {
  ampliva::FileHandle File(::openat(Folder, Base, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat Opened;
  if (!File.IsOpen() || HeldOpenForReading(File.Fd()) || ::fstat(File.Fd(), &Opened) != 0 ||
      !S_ISREG(Opened.st_mode))
    RaiseOut(MsgCreate);
  // A new file is empty already; truncating it anyway would make ext4 flush the whole output
  // when it is closed (its guard for files replaced by truncation).
  if (Opened.st_size != 0 && ::ftruncate(File.Fd(), 0) != 0)
    RaiseOut(MsgCreate);
  return File;
}

// The successor keeps what guards the replaced file (still the one Named describes): its owner
// and group where the process may set them, its permission bits (after the owner: a change of
// owner clears the set-id bits), then its extended attributes and ACL (after the bits, which
// would rewrite the ACL's mask). An ACL that the folder's default gave the successor goes where
// the replaced file had none. False where that cannot be done whole; Capability receives the
// capabilities to set again once the data is written.
bool KeepGuards(int Folder, const char* Base, const struct stat& Named, int Successor,
                std::vector<char>& Capability) {
  const ampliva::FileHandle Replaced(OpenForAttributes(Folder, Base));
  struct stat Still;
  if (!Replaced.IsOpen() || ::fstat(Replaced.Fd(), &Still) != 0 || Still.st_dev != Named.st_dev ||
      Still.st_ino != Named.st_ino)
    return false;
  if (::fchown(Successor, Named.st_uid, Named.st_gid) != 0)
    (void)::fchown(Successor, static_cast<uid_t>(-1), Named.st_gid);
  if (!HasAccessAcl(Replaced.Fd()))
    DropAccessAcl(Successor);
  (void)::fchmod(Successor, Named.st_mode & 07777);
  return CopyExtendedAttributes(Replaced.Fd(), Successor, Capability);
}

// What the kernel takes from a file when it is written, given back once the data is: the set-id
// bits (cleared by a write of a user without CAP_FSETID) and the capabilities (cleared by any
// write). False where the capabilities cannot be set.
bool KeepAfterWriting(int Successor, mode_t Mode, const std::vector<char>& Capability) {
  struct stat Now;
  if ((Mode & (S_ISUID | S_ISGID)) != 0 && ::fstat(Successor, &Now) == 0 &&
      (Now.st_mode & 07777) != Mode)
    (void)::fchmod(Successor, Mode);
  return SetCapability(Successor, Capability);
}

// The file behind a link of /proc (/dev/fd/N, /dev/stdout, /proc/self/fd/N), opened for writing:
// a socket, which no open reaches, by a copy of this process's own descriptor; anything else by
// opening the link itself, in WhileWaiting (a FIFO's open may wait for its reader).
ampliva::FileHandle OpenByDescriptor(int Folder, const char* Base,
                                     const TExtWaveFile::TWaitingOpen& WhileWaiting) {
  struct stat Target;
  if (::fstatat(Folder, Base, &Target, 0) != 0)
    RaiseOut(MsgCreate);
  if (S_ISSOCK(Target.st_mode)) {
    char* End = nullptr;
    const long Number = std::strtol(Base, &End, 10);
    struct stat Own;
    if (End == Base || *End != '\0' || Number < 0 || Number > INT_MAX ||
        ::fstat(static_cast<int>(Number), &Own) != 0 || Own.st_dev != Target.st_dev ||
        Own.st_ino != Target.st_ino)
      RaiseOut(MsgCreate); // another process's socket
    return ampliva::FileHandle(::fcntl(static_cast<int>(Number), F_DUPFD_CLOEXEC, 0));
  }
  ampliva::FileHandle File;
  const auto Open = [&] {
    File = ampliva::FileHandle(::openat(Folder, Base, O_WRONLY | O_NOCTTY | O_CLOEXEC));
  };
  if (WhileWaiting && !S_ISREG(Target.st_mode))
    WhileWaiting(Open);
  else
    Open();
  return File;
}

} // namespace

std::unique_ptr<TOutputPlacement>
TOutputPlacement::Create(const std::string& FileName, bool AlwaysReplace,
                         const TExtWaveFile::TCreateOptions& Options, ampliva::FileHandle& File) {
  std::unique_ptr<TOutputPlacement> P(new TOutputPlacement);
  const TExtWaveFile::TOverwriteCheck& MayOverwrite = Options.MayOverwrite;
  const TExtWaveFile::TWaitingOpen& WhileWaiting = Options.WhileWaiting;

  TWalkedName Walked = WalkToName(FileName, Options.From, Options.ShownFrom);
  if (!Walked.RefusedLink.empty())
    throw EInOutError(MsgForeignLink(Walked.RefusedLink));
  if (!Walked.Folder.IsOpen()) {
    errno = Walked.Error;
    RaiseOut(MsgCreate, !FileName.empty() && FileName.back() == '/'
                            ? "the name ends in a slash, which names a folder"
                            : nullptr);
  }
  if (Walked.ByDescriptor) {
    if (!Options.Streams)
      throw EInOutError(MsgNoStream(FileName));
    P->CreateByDescriptor(Walked, FileName, AlwaysReplace, MayOverwrite, File, WhileWaiting);
    return P;
  }
  P->Folder_ = std::move(Walked.Folder);
  P->Base_ = std::move(Walked.Base);
  const int Folder = P->Folder_.Fd();
  const char* Base = P->Base_.c_str();

  // A name that exists and is not a folder is replaced only when the caller agrees. A folder
  // gets no question: its create fails.
  struct stat Named;
  bool Exists = ::fstatat(Folder, Base, &Named, AT_SYMLINK_NOFOLLOW) == 0;
  // What is at the name is refused before any question, and again after it (the name may have
  // changed hands meanwhile): a stream where none may be written or where another user put it in
  // a shared folder, and whatever the caller's own rule refuses.
  const auto Refuse = [&] {
    if (!Exists)
      return;
    if (IsStream(Named) && (!Options.Streams || !Trusted(Folder, Named)))
      throw EInOutError(Options.Streams ? MsgForeignStream(FileName) : MsgNoStream(FileName));
    if (Options.CheckExisting)
      Options.CheckExisting(Named);
  };
  Refuse();
  bool Replace = AlwaysReplace;
  if (!Replace && Exists && !S_ISDIR(Named.st_mode)) {
    if (!MayOverwrite || !MayOverwrite(FileName))
      throw EWaveError(MsgExists);
    Replace = true;
    Exists = ::fstatat(Folder, Base, &Named, AT_SYMLINK_NOFOLLOW) == 0;
    Refuse();
  }
  P->Replace_ = Replace;

  // A folder, or a link put at the walked name since the walk, is never written.
  if (Exists && (S_ISDIR(Named.st_mode) || S_ISLNK(Named.st_mode))) {
    errno = S_ISDIR(Named.st_mode) ? EISDIR : EEXIST;
    RaiseOut(MsgCreate);
  }
  if (Exists && !S_ISREG(Named.st_mode)) {
    P->Way_ = TWay::Stream;
    File = OpenStream(Folder, Base, WhileWaiting);
    return P;
  }
  // The input under another name is never replaced, nor a file the user may not write. A
  // descriptor of the earlier file that the run inherited keeps reading it after a rename: only
  // the in-place way (checked there) would change what it reads.
  if (Exists &&
      (HeldOpenForReading(Named, -1, true) || ::faccessat(Folder, Base, W_OK, AT_EACCESS) != 0))
    RaiseOut(MsgCreate);

  // A replacement in an append-only folder, or of another user's file in a sticky folder, is
  // written in place: the earlier file's name could not be taken by a rename there.
  P->AppendOnly_ = AppendOnly(Folder);
  TCreated Created = TCreated::NotAllowed;
  if (!(Exists && (StickyKeeps(Folder, Named) || P->AppendOnly_))) {
    Created = CreateUnnamed(Folder, File, P->ByDescriptor_);
    P->Way_ = TWay::Unnamed;
    if (Created == TCreated::Unavailable) {
      // A hidden temporary in an append-only folder could never be renamed nor removed.
      if (P->AppendOnly_)
        RaiseOut(MsgCreate);
      Created = CreateTemporary(Folder, P->Base_, File, P->Temporary_);
      P->Way_ = TWay::Temporary;
    }
  }
  if (Created == TCreated::NotAllowed) {
    // Nothing can be created beside the name: only a file already there can be written.
    if (!Exists)
      RaiseOut(MsgCreate);
    P->Way_ = TWay::InPlace;
    File = OpenInPlace(Folder, Base);
  }

  struct stat Output;
  bool Kept = ::fstat(File.Fd(), &Output) == 0;
  if (Kept && Exists && P->Way_ != TWay::InPlace) {
    Kept = KeepGuards(Folder, Base, Named, File.Fd(), P->Capability_);
    P->Mode_ = Named.st_mode & 07777;
    P->KeepsGuards_ = true;
  }
  if (!Kept) {
    if (P->Way_ == TWay::Temporary)
      ::unlinkat(Folder, P->Temporary_.c_str(), 0);
    File.Close();
    RaiseOut(MsgCreate, Exists ? MsgAttributes : nullptr);
  }
  P->Arm(File, Output);
  return P;
}

void TOutputPlacement::Arm(const ampliva::FileHandle& File, const struct stat& Output) {
  Device_ = Output.st_dev;
  Inode_ = Output.st_ino;
  OutputFd_ = File.Fd();
  (void)::posix_fadvise(File.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // From here a signal that ends the run undoes the output, as a failure does.
  Armed_ = std::make_unique<TArmedUndo>(Unfinished());
}

void TOutputPlacement::CreateByDescriptor(const TWalkedName& Walked, const std::string& FileName,
                                          bool AlwaysReplace,
                                          const TExtWaveFile::TOverwriteCheck& MayOverwrite,
                                          ampliva::FileHandle& File,
                                          const TExtWaveFile::TWaitingOpen& WhileWaiting) {
  File = OpenByDescriptor(Walked.Folder.Fd(), Walked.Base.c_str(), WhileWaiting);
  struct stat Opened;
  if (!File.IsOpen() || ::fstat(File.Fd(), &Opened) != 0 || S_ISDIR(Opened.st_mode))
    RaiseOut(MsgCreate);
  if (!S_ISREG(Opened.st_mode)) {
    Way_ = TWay::Stream;
    if (HeldOpenForReading(File.Fd())) // a disk that this process reads
      RaiseOut(MsgCreate);
    return;
  }
  // A regular file: the one the descriptor holds, named or not, written in place (no other file
  // can take its place). Content in it is replaced only when the caller agrees; one that any
  // descriptor of this process reads (the input) is never written.
  Way_ = TWay::InPlace;
  if (Opened.st_size != 0 && !AlwaysReplace && (!MayOverwrite || !MayOverwrite(FileName))) {
    File.Close();
    throw EWaveError(MsgExists);
  }
  if (HeldOpenForReading(File.Fd()) || (Opened.st_size != 0 && ::ftruncate(File.Fd(), 0) != 0))
    RaiseOut(MsgCreate);
  Arm(File, Opened);
}

void TOutputPlacement::Name(const ampliva::FileHandle& File) {
  if (Finished_)
    return;
  // A signal finds the output either unfinished, and undoes it, or named and disarmed.
  const TEndingSignalMask Held(TEndingSignalMask::Hold);
  const int Folder = Folder_.Fd();
  const char* Base = Base_.c_str();
  if ((Way_ == TWay::Unnamed || Way_ == TWay::Temporary) && KeepsGuards_ &&
      !KeepAfterWriting(File.Fd(), Mode_, Capability_))
    RaiseOut(MsgName, MsgAttributes);
  switch (Way_) {
  case TWay::Unnamed: {
    // Onto a free name: linkat never replaces, so a file that took the name meanwhile stays.
    if (LinkUnnamed(File.Fd(), ByDescriptor_, Folder, Base) != 0) {
      if (errno != EEXIST)
        RaiseOut(MsgName);
      if (!Replace_)
        throw EWaveError(MsgExists);
      // The hidden name could not be renamed nor removed in an append-only folder.
      if (AppendOnly_)
        RaiseOut(MsgName);
      // A replacement: a hidden name first, then the one rename that swaps the files.
      std::string Hidden;
      for (int Try = 0;; ++Try) {
        Hidden = HiddenName(Base_);
        if (LinkUnnamed(File.Fd(), ByDescriptor_, Folder, Hidden.c_str()) == 0)
          break;
        if (errno != EEXIST || Try == 100)
          RaiseOut(MsgName);
      }
      if (::renameat(Folder, Hidden.c_str(), Folder, Base) != 0) {
        ::unlinkat(Folder, Hidden.c_str(), 0);
        RaiseOut(MsgName);
      }
    }
    break;
  }
  case TWay::Temporary: {
    const char* Hidden = Temporary_.c_str();
    if (Replace_) {
      if (::renameat(Folder, Hidden, Folder, Base) != 0)
        RaiseOut(MsgName);
    } else if (::renameat2(Folder, Hidden, Folder, Base, RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST)
        throw EWaveError(MsgExists);
      if (errno != EINVAL)
        RaiseOut(MsgName);
      // A file system without the flag: a name that is taken stays, checked just before.
      struct stat Taken;
      if (::fstatat(Folder, Base, &Taken, AT_SYMLINK_NOFOLLOW) == 0)
        throw EWaveError(MsgExists);
      if (::renameat(Folder, Hidden, Folder, Base) != 0)
        RaiseOut(MsgName);
    }
    break;
  }
  case TWay::InPlace:
  case TWay::Stream:
    break;
  }
  Finished_ = true;
  Armed_.reset(); // named: nothing to undo
}

TUnfinishedOutput TOutputPlacement::Unfinished() const noexcept {
  TUnfinishedOutput U;
  if (Finished_ || (Way_ != TWay::Temporary && Way_ != TWay::InPlace))
    return U;
  const std::string& Name = Way_ == TWay::Temporary ? Temporary_ : Base_;
  if (Name.size() >= sizeof U.Name)
    return U;
  U.Kind = Way_ == TWay::Temporary ? TUnfinishedOutput::Temporary : TUnfinishedOutput::InPlace;
  U.Folder = Folder_.Fd(); // -1 for a file reached by descriptor: it is emptied
  std::memcpy(U.Name, Name.c_str(), Name.size() + 1);
  U.Device = Device_;
  U.Inode = Inode_;
  U.Fd = OutputFd_;
  return U;
}

} // namespace ampliva::detail

namespace ampliva {

void TExtWaveFile::FinishOutput() {
  if (Placement_)
    Placement_->Name(FileHandle);
}

TUnfinishedOutput TExtWaveFile::Unfinished() const noexcept {
  return Placement_ ? Placement_->Unfinished() : TUnfinishedOutput{};
}

void TExtWaveFile::DiscardOutput() noexcept {
  // Undone with the ending signals held, and disarmed only after: a signal in between finds the
  // output either armed and whole or already undone, never a handler pointing at nothing.
  const TEndingSignalMask Held(TEndingSignalMask::Hold);
  Unfinished().Undo();
  Placement_.reset();
  FileHandle.Close();
}

} // namespace ampliva
