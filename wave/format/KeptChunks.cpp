// The chunks an output keeps of its input (KeptChunks.h).
#include "KeptChunks.h"

#include "LoudnessChunk.h"
#include "WaveEngine.h"
#include "WaveInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

constexpr const char* MsgKept = "File I/O error writing the kept chunks.";
// The chunk heads walked at most: a header of millions of tiny chunks is not walked to its end.
constexpr std::size_t WalkedChunksAtMost = 4096;

// View borrows a descriptor that the caller owns. Release takes it back out before View is
// destroyed, so leaving the function does not close Fd. A result below Count means the file ended
// early, which the callers here treat as a failed read.
ssize_t ReadAt(int Fd, void* Buffer, std::size_t Count, off_t Position) {
  FileHandle View(Fd);
  const ssize_t Got = View.ReadFullAt(Buffer, Count, Position);
  View.Release();
  return Got;
}

// pwrite may store fewer bytes than asked, so the loop goes on from Done until all Count bytes are
// down. An interrupted call is retried. A return of zero raises like an error, since going round
// again might never end.
void WriteAt(int Fd, const uint8_t* Bytes, std::size_t Count, off_t At) {
  for (std::size_t Done = 0; Done < Count;) {
    const ssize_t N = ::pwrite(Fd, Bytes + Done, Count - Done, At + static_cast<off_t>(Done));
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      detail::RaiseIo(MsgKept);
    Done += static_cast<std::size_t>(N);
  }
}

// The size field holds the bare body length, while an odd body is followed by a zero byte that the
// field does not count. A body of 5 bytes thus takes 8 + 5 + 1 = 14 bytes with 5 in its size
// field. Id must have at least four characters, as four are copied without a test.
void AppendChunk(std::vector<uint8_t>& Out, const std::string& Id,
                 const std::vector<uint8_t>& Body) {
  uint8_t Head[8];
  std::memcpy(Head, Id.data(), 4);
  detail::Put32(Head + 4, static_cast<uint32_t>(Body.size()));
  Out.insert(Out.end(), Head, Head + 8);
  Out.insert(Out.end(), Body.begin(), Body.end());
  if (Body.size() % 2)
    Out.push_back(0);
}

// The INFO identifiers that carry the text tags kept across containers.
constexpr const char* InfoIds[] = {"INAM", "IART", "IPRD", "ICRD", "ICMT", "ITRK", "IGNR"};

} // namespace

// Trouble is not reported: a file that is no RIFF WAVE gives an empty list, and a read that fails
// midway gives the chunks gathered so far.
std::vector<TKeptChunk> ReadKeptChunks(int Fd) {
  std::vector<TKeptChunk> Kept;
  uint8_t Head[12];
  if (ReadAt(Fd, Head, 12, 0) != 12 || std::memcmp(Head, "RIFF", 4) != 0 ||
      std::memcmp(Head + 8, "WAVE", 4) != 0)
    return Kept;
  struct stat St {};
  if (::fstat(Fd, &St) != 0)
    return Kept;
  off_t At = 12;
  std::size_t Bytes = 0;
  for (std::size_t Walked = 0; Walked < WalkedChunksAtMost && At + 8 <= St.st_size; ++Walked) {
    if (ReadAt(Fd, Head, 8, At) != 8)
      break;
    const std::string Id(reinterpret_cast<const char*>(Head), 4);
    const uint32_t Size = detail::Get32(Head + 4);
    const bool Wanted = Id == "bext" || Id == "iXML" || Id == "LIST";
    // A wanted chunk that breaks a limit is passed over and the walk goes on, so a smaller one
    // behind it can still be kept. The size is tested against the limits and the file's length
    // before the body is allocated, so a false size field cannot ask for a huge buffer.
    if (Wanted && Size <= KeptChunkBytes && Bytes + Size <= KeptChunkBytes &&
        Kept.size() < KeptChunksAtMost && At + 8 + static_cast<off_t>(Size) <= St.st_size) {
      TKeptChunk C{Id, std::vector<uint8_t>(Size)};
      if (ReadAt(Fd, C.Body.data(), Size, At + 8) != static_cast<ssize_t>(Size))
        break;
      Bytes += Size;
      Kept.push_back(std::move(C));
    }
    // Bodies that are not kept, the samples among them, are stepped over unread. A chunk at 12
    // with a size of 5 puts the next head at 12 + 8 + 5 + 1 = 26.
    At += 8 + static_cast<off_t>(Size) + (Size % 2);
  }
  return Kept;
}

std::vector<std::pair<std::string, std::string>> InfoTags(const std::vector<TKeptChunk>& Chunks) {
  std::vector<std::pair<std::string, std::string>> Tags;
  for (const TKeptChunk& C : Chunks) {
    if (C.Id != "LIST" || C.Body.size() < 4 || std::memcmp(C.Body.data(), "INFO", 4) != 0)
      continue;
    for (std::size_t At = 4; At + 8 <= C.Body.size();) {
      const std::string Id(reinterpret_cast<const char*>(C.Body.data() + At), 4);
      const uint32_t Size = detail::Get32(C.Body.data() + At + 4);
      // The loop condition has shown that At + 8 fits the body, so this unsigned subtraction
      // cannot wrap. An entry that claims more than is left ends this list, and the tags before it
      // stay.
      if (Size > C.Body.size() - At - 8)
        break;
      std::string Text(reinterpret_cast<const char*>(C.Body.data() + At + 8), Size);
      // The text ends at its first zero byte, which drops the terminator and any filling after it.
      // Text without a zero byte keeps its full length.
      Text.resize(std::strlen(Text.c_str()));
      if (std::find_if(std::begin(InfoIds), std::end(InfoIds),
                       [&Id](const char* Known) { return Id == Known; }) != std::end(InfoIds))
        Tags.emplace_back(Id, Text);
      At += 8 + Size + (Size % 2);
    }
  }
  return Tags;
}

TKeptChunk InfoList(const std::vector<std::pair<std::string, std::string>>& Tags) {
  TKeptChunk List{"LIST", {}};
  if (Tags.empty())
    return List;
  List.Body = {'I', 'N', 'F', 'O'};
  for (const auto& [Id, Text] : Tags) {
    std::vector<uint8_t> Body(Text.begin(), Text.end());
    // The terminator counts in the entry's size: "Ab" is stored with size 3 and then a pad byte,
    // "Abc" with size 4 and none.
    Body.push_back(0);
    AppendChunk(List.Body, Id, Body);
  }
  return List;
}

std::vector<uint8_t> OutputChunks(const std::vector<TKeptChunk>& Input, const TExtWaveFile& Out,
                                  const TBextLoudness* Loudness) {
  std::vector<uint8_t> Chunks;
  const std::vector<uint8_t>* InputBext = nullptr;
  for (const TKeptChunk& C : Input) {
    if (C.Id == "bext") {
      // The first bext chunk counts and later ones are dropped, so the output gets one at most. It
      // is held back from the loop because it has to stand ahead of the other chunks.
      if (!InputBext)
        InputBext = &C.Body;
      continue;
    }
    AppendChunk(Chunks, C.Id, C.Body);
  }
  if (Loudness) {
    // LoudnessBext returns a whole chunk with its head and an even body, so it goes in as it is.
    // The input's own body below has no head yet and needs AppendChunk.
    const std::vector<uint8_t> Bext = LoudnessBext(*Loudness, Out, InputBext);
    Chunks.insert(Chunks.begin(), Bext.begin(), Bext.end());
  } else if (InputBext) {
    std::vector<uint8_t> Bext;
    AppendChunk(Bext, "bext", *InputBext);
    Chunks.insert(Chunks.begin(), Bext.begin(), Bext.end());
  }
  return Chunks;
}

void AppendChunks(const TExtWaveFile& Out, const std::vector<uint8_t>& Chunks) {
  const int Fd = Out.FileHandle.Fd();
  struct stat St {};
  if (Chunks.empty() || ::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))
    return;
  std::vector<uint8_t> Tail;
  if (Out.DataSize % 2)
    Tail.push_back(0); // the data chunk's pad byte
  Tail.insert(Tail.end(), Chunks.begin(), Chunks.end());
  // The samples start after 12 bytes of RIFF head, 8 of fmt head, FmtSize bytes of format and 8 of
  // data head: 28 + 16 = 44 for the shortest format.
  const off_t End = static_cast<off_t>(28 + Out.FmtSize) + static_cast<off_t>(Out.DataSize);
  // The RIFF size leaves out its own 8 byte head. With FmtSize 16, 1001 data bytes and 100 bytes
  // of chunks, End is 1045, Tail is 101 and the size is 1138.
  const uint64_t RiffSize = static_cast<uint64_t>(End) + Tail.size() - 8;
  if (RiffSize > std::numeric_limits<uint32_t>::max())
    return; // no room in the RIFF size: the output stays as it is
  // The chunks go down before the size at offset 4 takes them in. If this write raises, the header
  // still describes the file without them.
  WriteAt(Fd, Tail.data(), Tail.size(), End);
  uint8_t Size[4];
  detail::Put32(Size, static_cast<uint32_t>(RiffSize));
  WriteAt(Fd, Size, 4, 4);
}

} // namespace ampliva
