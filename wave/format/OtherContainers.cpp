// The other containers, decoded once into an unnamed RIFF WAVE file (OtherContainers.h).
#include "OtherContainers.h"

#include "KeptChunks.h"

#include "SampleLayout.h"
#include "WaveEngine.h"
#include "WaveErrors.h"
#include "WaveInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <sndfile.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ampliva {

namespace {

// A positioned read of a descriptor that the caller owns, with the handle's loop over short reads.
ssize_t ReadAt(int Fd, void* Buffer, std::size_t Count, off_t Position) {
  FileHandle View(Fd);
  const ssize_t Got = View.ReadFullAt(Buffer, Count, Position);
  View.Release();
  return Got;
}

// libsndfile reads through positioned reads of the caller's descriptor: the descriptor's own
// position is never moved, and nothing else is opened.
struct TReadSource {
  int Fd;
  // Where the next read starts. SourceSeek sets it and SourceRead moves it on by the bytes that
  // arrived.
  sf_count_t Position = 0;
};

// The -1 of a failed fstat also reaches SourceSeek, whose test for a negative base turns it into a
// failed seek.
sf_count_t SourceLength(void* Data) {
  struct stat St {};
  return ::fstat(static_cast<TReadSource*>(Data)->Fd, &St) == 0 ? St.st_size : -1;
}

// A target before the first byte is refused and leaves Position as it was. One past the end is
// accepted, and a read there finds nothing. In a file of 1000 bytes, -10 from SEEK_END gives 990.
sf_count_t SourceSeek(sf_count_t Offset, int Whence, void* Data) {
  auto* Source = static_cast<TReadSource*>(Data);
  sf_count_t Base = 0;
  if (Whence == SEEK_CUR)
    Base = Source->Position;
  else if (Whence == SEEK_END)
    Base = SourceLength(Data);
  if (Base < 0 || Base + Offset < 0)
    return -1;
  return Source->Position = Base + Offset;
}

sf_count_t SourceRead(void* Buffer, sf_count_t Count, void* Data) {
  auto* Source = static_cast<TReadSource*>(Data);
  const ssize_t Got = ReadAt(Source->Fd, Buffer, static_cast<std::size_t>(Count), Source->Position);
  if (Got < 0)
    return 0; // libsndfile takes a short read as the end, and the frame count tells the rest
  Source->Position += Got;
  return Got;
}

// Fills the write slot of the callback table. Sources are opened with SFM_READ, and a call would
// report that nothing was written.
sf_count_t SourceWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t SourceTell(void* Data) {
  return static_cast<TReadSource*>(Data)->Position;
}

struct TSndFileClose {
  // unique_ptr skips the deleter for a null pointer, so a failed open needs no care. For a file
  // being written, sf_close also completes the header, which makes the end of the handle's scope a
  // step of the encoding.
  void operator()(SNDFILE* File) const { ::sf_close(File); }
};
using TSndFile = std::unique_ptr<SNDFILE, TSndFileClose>;

// libsndfile keeps the address of Source and hands it to the callbacks, so Source must outlive the
// returned handle. The callers declare it first, which destroys it last. The result is null when
// the open fails.
TSndFile OpenSource(TReadSource& Source, SF_INFO& Info) {
  static SF_VIRTUAL_IO Io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
  // libsndfile expects a zero format when it is to recognise the container itself, and the callers
  // pass Info uninitialised.
  Info = {};
  return TSndFile(::sf_open_virtual(&Io, SFM_READ, &Info, &Source));
}

// The integer width (in bits) that a subtype stores its codes in; 0 for float and for codecs
// whose samples are decoded values rather than stored codes.
unsigned IntegerBits(int Subtype) {
  switch (Subtype) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
    return 8;
  case SF_FORMAT_PCM_16:
    return 16;
  case SF_FORMAT_PCM_24:
    return 24;
  case SF_FORMAT_PCM_32:
    return 32;
  default:
    return 0;
  }
}

// The text tags that libsndfile reads and writes, by their INFO identifiers.
constexpr std::pair<int, const char*> TagIds[] = {
    {SF_STR_TITLE, "INAM"}, {SF_STR_ARTIST, "IART"},  {SF_STR_ALBUM, "IPRD"},
    {SF_STR_DATE, "ICRD"},  {SF_STR_COMMENT, "ICMT"}, {SF_STR_TRACKNUMBER, "ITRK"},
    {SF_STR_GENRE, "IGNR"}};
// A tag's text is kept up to this length.
constexpr std::size_t MostTagBytes = 4096;

EWaveError Undecodable(const std::string& Shown, const std::string& Why) {
  return EWaveError("Input file \"" + Shown + "\" cannot be decoded: " + Why + ".");
}

// A RIFF WAVE header of 44 bytes for the decoded samples.
std::vector<uint8_t> WaveHeader(unsigned Channels, unsigned Rate, unsigned Bits, bool Float,
                                uint32_t DataBytes) {
  std::vector<uint8_t> H(44);
  // Bytes per frame: 2 channels of 16 bits give 4, and at a rate of 48000 the format then states
  // 192000 bytes per second.
  const unsigned Align = Channels * (Bits / 8);
  std::memcpy(H.data(), "RIFF", 4);
  // The 44 header bytes less the 8 of the RIFF head give 36. DataBytes must leave room for them in
  // 32 bits or the sum wraps; DecodeToWave keeps to that through MostBytes.
  detail::Put32(H.data() + 4, 36 + DataBytes);
  std::memcpy(H.data() + 8, "WAVEfmt ", 8);
  detail::Put32(H.data() + 16, 16);
  const detail::TBasicFormat Basic(Float ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM,
                                   static_cast<uint16_t>(Channels), Rate, Rate * Align,
                                   static_cast<uint16_t>(Align));
  // These 14 bytes fill offsets 20 to 33, and the bit count completes the 16 byte format at 34.
  std::memcpy(H.data() + 20, Basic.Bytes, 14);
  detail::Put16(H.data() + 34, static_cast<uint16_t>(Bits));
  std::memcpy(H.data() + 36, "data", 4);
  detail::Put32(H.data() + 40, DataBytes);
  return H;
}

// An unnamed file that libsndfile encodes into through positioned transfers.
struct TWriteTarget {
  int Fd;
  sf_count_t Position = 0;
};

sf_count_t TargetLength(void* Data) {
  struct stat St {};
  return ::fstat(static_cast<TWriteTarget*>(Data)->Fd, &St) == 0 ? St.st_size : -1;
}

// An encoder comes back through here to fill in header fields once the sizes are known. Seeking
// past the end is allowed, and a later write there leaves a gap that reads as zeros.
sf_count_t TargetSeek(sf_count_t Offset, int Whence, void* Data) {
  auto* Target = static_cast<TWriteTarget*>(Data);
  sf_count_t Base = 0;
  if (Whence == SEEK_CUR)
    Base = Target->Position;
  else if (Whence == SEEK_END)
    Base = TargetLength(Data);
  if (Base < 0 || Base + Offset < 0)
    return -1;
  return Target->Position = Base + Offset;
}

// Encoding can read back what it wrote. On a target open for writing alone the read fails and is
// passed on as zero bytes.
sf_count_t TargetRead(void* Buffer, sf_count_t Count, void* Data) {
  auto* Target = static_cast<TWriteTarget*>(Data);
  const ssize_t Got = ReadAt(Target->Fd, Buffer, static_cast<std::size_t>(Count), Target->Position);
  if (Got < 0)
    return 0;
  Target->Position += Got;
  return Got;
}

// Failure is reported by a count below the one asked for. Position moves on by the bytes that did
// land, so it agrees with the file even after a partial write.
sf_count_t TargetWrite(const void* Buffer, sf_count_t Count, void* Data) {
  auto* Target = static_cast<TWriteTarget*>(Data);
  const auto* P = static_cast<const uint8_t*>(Buffer);
  sf_count_t Done = 0;
  while (Done < Count) {
    const ssize_t Put = ::pwrite(Target->Fd, P + Done, static_cast<std::size_t>(Count - Done),
                                 Target->Position + Done);
    if (Put < 0 && errno == EINTR)
      continue;
    if (Put <= 0)
      break;
    Done += Put;
  }
  Target->Position += Done;
  return Done;
}

sf_count_t TargetTell(void* Data) {
  return static_cast<TWriteTarget*>(Data)->Position;
}

constexpr const char* MsgContainer = "File I/O error writing the output's container.";

// The libsndfile format of a container for samples of Layout.
int WrittenFormat(TContainer Container, const TSampleLayout& Layout) {
  int Major = SF_FORMAT_WAV;
  switch (Container) {
  case TContainer::W64:
    Major = SF_FORMAT_W64;
    break;
  case TContainer::Rf64:
    Major = SF_FORMAT_RF64;
    break;
  case TContainer::Aiff:
    Major = SF_FORMAT_AIFF;
    break;
  case TContainer::Caf:
    Major = SF_FORMAT_CAF;
    break;
  case TContainer::Flac:
    Major = SF_FORMAT_FLAC;
    break;
  case TContainer::Mp3:
    // The lossy formats are returned whole, without a look at Layout: the codec settles how
    // samples are stored, whatever width the source has.
    return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  case TContainer::Opus:
    return SF_FORMAT_OGG | SF_FORMAT_OPUS;
  case TContainer::Vorbis:
    return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  case TContainer::Wave:
    break;
  }
  if (Layout.IsFloat())
    return Major | SF_FORMAT_FLOAT;
  switch (Layout.Bytes()) {
  case 1:
    // One byte samples are unsigned in W64 and RF64, as in RIFF WAVE, but signed in AIFF, CAF and
    // FLAC. EncodeInto hands over the same 32 bit values in both cases and libsndfile makes the
    // difference.
    return Major |
           (Container == TContainer::W64 || Container == TContainer::Rf64 ? SF_FORMAT_PCM_U8
                                                                          : SF_FORMAT_PCM_S8);
  case 2:
    return Major | SF_FORMAT_PCM_16;
  case 3:
    return Major | SF_FORMAT_PCM_24;
  default:
    return Major | SF_FORMAT_PCM_32;
  }
}

// Copies Bytes bytes from the start of one file to the start of another.
void CopyFile(int From, int To, uint64_t Bytes) {
  std::vector<uint8_t> Buffer(1 << 20);
  for (uint64_t Done = 0; Done < Bytes;) {
    const std::size_t Count =
        static_cast<std::size_t>(std::min<uint64_t>(Buffer.size(), Bytes - Done));
    // Bytes comes from the caller, so a short read means the source holds less than promised. That
    // raises instead of leaving a shorter copy behind.
    if (ReadAt(From, Buffer.data(), Count, static_cast<off_t>(Done)) != static_cast<ssize_t>(Count))
      detail::RaiseIo(MsgContainer);
    for (std::size_t Put = 0; Put < Count;) {
      const ssize_t N =
          ::pwrite(To, Buffer.data() + Put, Count - Put, static_cast<off_t>(Done + Put));
      if (N < 0 && errno == EINTR)
        continue;
      if (N <= 0)
        detail::RaiseIo(MsgContainer);
      Put += static_cast<std::size_t>(N);
    }
    Done += Count;
  }
}

} // namespace

TContainer ContainerOfName(const std::string& Name) {
  const std::size_t Dot = Name.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "takes.v2/song" has no ending
  // and counts as WAVE. So does an ending that is not listed below, as in "song.flac.bak".
  if (Dot == std::string::npos || Name.find('/', Dot) != std::string::npos)
    return TContainer::Wave;
  const char* Ending = Name.c_str() + Dot;
  if (::strcasecmp(Ending, ".w64") == 0)
    return TContainer::W64;
  if (::strcasecmp(Ending, ".rf64") == 0)
    return TContainer::Rf64;
  if (::strcasecmp(Ending, ".aif") == 0 || ::strcasecmp(Ending, ".aiff") == 0 ||
      ::strcasecmp(Ending, ".aifc") == 0)
    return TContainer::Aiff;
  if (::strcasecmp(Ending, ".caf") == 0)
    return TContainer::Caf;
  if (::strcasecmp(Ending, ".flac") == 0)
    return TContainer::Flac;
  if (::strcasecmp(Ending, ".mp3") == 0)
    return TContainer::Mp3;
  if (::strcasecmp(Ending, ".opus") == 0)
    return TContainer::Opus;
  if (::strcasecmp(Ending, ".ogg") == 0 || ::strcasecmp(Ending, ".oga") == 0)
    return TContainer::Vorbis;
  return TContainer::Wave;
}

// ContainerOfName turns each of these endings back into the same container. The other way round is
// not exact: ".aifc" comes back as ".aiff" and ".oga" as ".ogg".
const char* ContainerEnding(TContainer Container) {
  switch (Container) {
  case TContainer::W64:
    return ".w64";
  case TContainer::Rf64:
    return ".rf64";
  case TContainer::Aiff:
    return ".aiff";
  case TContainer::Caf:
    return ".caf";
  case TContainer::Flac:
    return ".flac";
  case TContainer::Mp3:
    return ".mp3";
  case TContainer::Opus:
    return ".opus";
  case TContainer::Vorbis:
    return ".ogg";
  case TContainer::Wave:
    break;
  }
  return ".wav";
}

bool IsLossy(TContainer Container) {
  return Container == TContainer::Mp3 || Container == TContainer::Opus ||
         Container == TContainer::Vorbis;
}

// The file is left positioned where the samples of a WAVE file with this format would begin, so
// plain sequential writes land where EncodeInto later reads them. The header's place before it
// stays unwritten. The memory lives as long as a descriptor to it is open.
FileHandle UnnamedSamples(const TExtWaveFile& Out) {
  FileHandle Samples(::memfd_create("ampliva-samples", MFD_CLOEXEC));
  const off_t DataStart = static_cast<off_t>(28 + Out.FmtSize);
  if (!Samples.IsOpen() || Samples.Seek(DataStart) != DataStart)
    detail::RaiseIo(MsgContainer);
  return Samples;
}

namespace {

// Encodes the samples of Out, each times Gain (float samples), as Container into the file behind
// Into from its first byte, through positioned writes (Into may be open for writing alone).
void EncodeInto(const TExtWaveFile& Out, int Into, TContainer Container,
                const std::vector<std::pair<std::string, std::string>>& Tags, float Gain) {
  const TSampleLayout Layout = TransferLayout(Out);
  const unsigned Channels = Out.nChannels;
  const unsigned Bytes = Layout.Bytes();
  const off_t DataStart = static_cast<off_t>(28 + Out.FmtSize);
  // The division drops an incomplete last frame: 1000 bytes of 2 channels at 3 bytes make 166
  // frames, and the last 4 bytes are not encoded.
  const uint64_t Frames = Out.DataSize / (uint64_t{Channels} * Bytes);

  // Declared outside the block that holds File, because closing File still writes through this
  // object.
  TWriteTarget Encoder{Into};
  static SF_VIRTUAL_IO Io{TargetLength, TargetSeek, TargetRead, TargetWrite, TargetTell};
  SF_INFO Info{};
  Info.channels = static_cast<int>(Channels);
  Info.samplerate = static_cast<int>(Out.nSamplesPerSec);
  Info.format = WrittenFormat(Container, Layout);
  {
    const TSndFile File(::sf_open_virtual(&Io, SFM_WRITE, &Info, &Encoder));
    if (!File)
      detail::RaiseIo(MsgContainer);
    // FLAC at its fastest level: a long output is encoded in a fraction of the time, a few per
    // cent larger.
    if (Container == TContainer::Flac) {
      double Level = 0.0;
      ::sf_command(File.get(), SFC_SET_COMPRESSION_LEVEL, &Level, sizeof Level);
    }
    // The tags a container cannot hold are left out, as libsndfile refuses them.
    for (const auto& [Which, Id] : TagIds)
      for (const auto& [TagId, Text] : Tags)
        if (TagId == Id)
          ::sf_set_string(File.get(), Which, Text.c_str());
    constexpr uint64_t ChunkFrames = 16384;
    std::vector<uint8_t> Stored(ChunkFrames * Channels * Bytes);
    // One of the two buffers stays empty, depending on the layout, and the loop below fills the
    // other.
    std::vector<int32_t> Ints(Layout.IsFloat() ? 0 : ChunkFrames * Channels);
    std::vector<float> Floats(Layout.IsFloat() ? ChunkFrames * Channels : 0);
    for (uint64_t Done = 0; Done < Frames;) {
      const uint64_t Now = std::min(ChunkFrames, Frames - Done);
      const std::size_t Count = static_cast<std::size_t>(Now * Channels * Bytes);
      if (ReadAt(Out.FileHandle.Fd(), Stored.data(), Count,
                 DataStart + static_cast<off_t>(Done * Channels * Bytes)) !=
          static_cast<ssize_t>(Count))
        detail::RaiseIo(MsgContainer);
      const std::size_t Samples = static_cast<std::size_t>(Now) * Channels;
      sf_count_t Put = 0;
      if (Layout.IsFloat()) {
        std::memcpy(Floats.data(), Stored.data(), Samples * 4); // little-endian host
        // A gain of exactly 1 skips the multiplication, so the floats reach the encoder with their
        // bits unchanged.
        if (Gain != 1.0f)
          for (std::size_t I = 0; I < Samples; ++I)
            Floats[I] *= Gain;
        Put = ::sf_writef_float(File.get(), Floats.data(), static_cast<sf_count_t>(Now));
      } else {
        // Each stored word as its code at the top of 32 bits, where libsndfile takes it.
        const uint8_t* P = Stored.data();
        for (std::size_t I = 0; I < Samples; ++I, P += Bytes) {
          // The bytes are joined with the lowest first: 56 34 12 in hex becomes 0x123456, and the
          // shift by 32 - 24 = 8 makes it 0x12345600. With four bytes the shift is 0. For offset
          // samples the flipped top bit turns the midpoint 0x80 into 0 and 0xFF into 0x7F, which
          // ends as 0x7F000000.
          uint32_t Word = 0;
          for (unsigned B = 0; B < Bytes; ++B)
            Word |= static_cast<uint32_t>(P[B]) << (8 * B);
          if (Layout.Offset())
            Word ^= 0x80;
          Ints[I] = static_cast<int32_t>(Word << (32 - 8 * Bytes));
        }
        Put = ::sf_writef_int(File.get(), Ints.data(), static_cast<sf_count_t>(Now));
      }
      // libsndfile reports a failed write as fewer frames than given, which is also how a short
      // count from TargetWrite shows up here.
      if (Put != static_cast<sf_count_t>(Now))
        detail::RaiseIo(MsgContainer);
      Done += Now;
    }
    if (::sf_error(File.get()) != SF_ERR_NO_ERROR)
      detail::RaiseIo(MsgContainer);
  } // closed: the container's header is final
}

} // namespace

FileHandle EncodeContainer(const TExtWaveFile& Out, TContainer Container,
                           const std::vector<std::pair<std::string, std::string>>& Tags,
                           float Gain) {
  // The encoding is complete before any output file is involved, so an encoder that fails here
  // leaves the final target as it was. PlaceEncoded does the copying afterwards.
  FileHandle Encoded(::memfd_create("ampliva-encoded", MFD_CLOEXEC));
  if (!Encoded.IsOpen())
    detail::RaiseIo(MsgContainer);
  EncodeInto(Out, Encoded.Fd(), Container, Tags, Gain);
  return Encoded;
}

void PlaceEncoded(const FileHandle& Encoded, int Target) {
  struct stat St {};
  // Truncating first removes the tail of longer old content. Encoded and Target must be different
  // files, or this would empty the source before it is copied.
  if (::fstat(Encoded.Fd(), &St) != 0 || ::ftruncate(Target, 0) != 0)
    detail::RaiseIo(MsgContainer);
  // The copy uses positioned transfers from byte 0, so the current offsets of both descriptors
  // neither matter nor change.
  CopyFile(Encoded.Fd(), Target, static_cast<uint64_t>(St.st_size));
}

void WriteContainer(const TExtWaveFile& Out, int Target, TContainer Container,
                    const std::vector<std::pair<std::string, std::string>>& Tags) {
  // Straight into the output's file: its samples wait in their own unnamed file.
  if (::ftruncate(Target, 0) != 0)
    detail::RaiseIo(MsgContainer);
  // The target is already empty at this point, so an encoding that raises leaves it partly
  // written. The gain of 1 keeps the samples at their level.
  EncodeInto(Out, Target, Container, Tags, 1.0f);
}

// Returns the sample rate after passing all the audio to Sink in order. Sink's second argument
// counts frames, so it gets that many times the channel count of interleaved floats.
unsigned DecodeEach(int Fd, const std::function<void(const float*, std::size_t)>& Sink) {
  TReadSource Source{Fd};
  SF_INFO Info;
  const TSndFile File = OpenSource(Source, Info);
  if (!File || Info.channels < 1 || Info.samplerate < 1)
    detail::RaiseIo(MsgContainer);
  constexpr sf_count_t ChunkFrames = 16384;
  std::vector<float> Floats(static_cast<std::size_t>(ChunkFrames * Info.channels));
  // The same buffer is refilled for each block, so Sink must use or copy the floats before it
  // returns. The last block may be shorter than ChunkFrames.
  for (sf_count_t Got; (Got = ::sf_readf_float(File.get(), Floats.data(), ChunkFrames)) > 0;)
    Sink(Floats.data(), static_cast<std::size_t>(Got));
  // A read of zero frames means the end or an error alike, and this tells them apart. By then Sink
  // has already received the blocks before the error.
  if (::sf_error(File.get()) != SF_ERR_NO_ERROR)
    detail::RaiseIo(MsgContainer);
  return static_cast<unsigned>(Info.samplerate);
}

bool IsOtherContainer(int Fd) {
  // Zeroed so that a file of 4 to 11 bytes is compared against defined contents.
  uint8_t Head[12] = {};
  const ssize_t Got = ReadAt(Fd, Head, sizeof Head, 0);
  // This also covers a failed read, whose result is negative: such an input counts as no other
  // container.
  if (Got < 4)
    return false;
  const auto Is = [&Head](std::size_t At, const char* Id) {
    return std::memcmp(Head + At, Id, std::strlen(Id)) == 0;
  };
  // These marks are told by the first bytes alone. Plain "RIFF" is not among them, so an ordinary
  // WAVE file gets false and needs no decoding.
  if (Is(0, "RF64") || Is(0, "BW64") || Is(0, "caff") || Is(0, "fLaC") || Is(0, "OggS") ||
      Is(0, "ID3"))
    return true;
  if (Got >= 12 && Is(0, "FORM") && (Is(8, "AIFF") || Is(8, "AIFC")))
    return true;
  // Sony Wave64 begins with the GUID whose first bytes spell "riff".
  if (Got >= 12 && Is(0, "riff") && Head[4] == 0x2E && Head[5] == 0x91 && Head[6] == 0xCF)
    return true;
  // An MPEG audio frame's sync word.
  return Head[0] == 0xFF && (Head[1] & 0xE0) == 0xE0;
}

// The length comes from what the open finds, without decoding the samples. The largest sf_count_t
// is libsndfile's mark for an unknown length, so it gives no value, just like a file that does not
// open.
std::optional<uint64_t> ContainerFrames(int Fd) {
  TReadSource Source{Fd};
  SF_INFO Info;
  const TSndFile File = OpenSource(Source, Info);
  if (!File || Info.frames < 0 || Info.frames == std::numeric_limits<sf_count_t>::max())
    return std::nullopt;
  return static_cast<uint64_t>(Info.frames);
}

FileHandle DecodeToWave(int Fd, const std::string& Shown) {
  TReadSource Source{Fd};
  SF_INFO Info;
  const TSndFile File = OpenSource(Source, Info);
  // There is no handle to ask after a failed open, and sf_strerror with null gives the reason of
  // that last failure.
  if (!File)
    throw Undecodable(Shown, ::sf_strerror(nullptr));
  // The WAVE header stores the channel count in 16 bits, hence the upper limit. The lower ones
  // keep the frame size and the rate from being zero.
  if (Info.channels < 1 || Info.channels > 65535 || Info.samplerate < 1)
    throw Undecodable(Shown, "no audio channels or sample rate");

  const unsigned Channels = static_cast<unsigned>(Info.channels);
  const unsigned IntBits = IntegerBits(Info.format & SF_FORMAT_SUBMASK);
  // Codecs without stored integer codes are decoded to 32 bit floats, which saves rounding them to
  // an integer width here.
  const bool Float = IntBits == 0;
  const unsigned Bits = Float ? 32 : IntBits;
  const unsigned FrameBytes = Channels * (Bits / 8);

  FileHandle Out(::memfd_create("ampliva-decoded", MFD_CLOEXEC));
  if (!Out.IsOpen())
    detail::RaiseIo("File I/O error decoding the input.");
  // The header's sizes are set once the frames are counted.
  const std::vector<uint8_t> Placeholder = WaveHeader(Channels, Info.samplerate, Bits, Float, 0);
  // The placeholder takes up the first 44 bytes so that the samples can follow it in one forward
  // pass. The real header has the same length and later replaces it in place.
  detail::WriteOrRaise(Out, Placeholder.data(), Placeholder.size(),
                       "File I/O error decoding the input.");

  constexpr sf_count_t ChunkFrames = 16384;
  std::vector<int32_t> Ints(Float ? 0 : ChunkFrames * Channels);
  std::vector<float> Floats(Float ? ChunkFrames * Channels : 0);
  std::vector<uint8_t> Stored(ChunkFrames * FrameBytes);
  uint64_t Frames = 0;
  // The RIFF size is 36 plus the data and has to fit 32 bits, which leaves 4294967259 bytes for
  // the samples, their pad byte and the tag list.
  constexpr uint64_t MostBytes = std::numeric_limits<uint32_t>::max() - 36;
  for (;;) {
    const sf_count_t Got = Float ? ::sf_readf_float(File.get(), Floats.data(), ChunkFrames)
                                 : ::sf_readf_int(File.get(), Ints.data(), ChunkFrames);
    if (Got <= 0)
      break;
    const std::size_t Samples = static_cast<std::size_t>(Got) * Channels;
    uint8_t* P = Stored.data();
    if (Float) {
      std::memcpy(P, Floats.data(), Samples * 4); // little-endian host
    } else {
      // libsndfile gives integer codes at the top of 32 bits: the code is the word shifted down.
      const unsigned Shift = 32 - IntBits;
      for (std::size_t I = 0; I < Samples; ++I) {
        // Undoes the placing at the top of the word: 0x12345600 shifted by 8 is 0x123456, stored
        // as 56 34 12. The shift keeps the sign, so negative codes stay negative.
        const int32_t Code = Ints[I] >> Shift;
        // WAVE keeps 8 bit samples unsigned, so -128 becomes 0, silence becomes 128 and 127
        // becomes 255.
        if (IntBits == 8)
          *P++ = static_cast<uint8_t>(Code + 128);
        else
          for (unsigned B = 0; B < IntBits / 8; ++B)
            *P++ = static_cast<uint8_t>(static_cast<uint32_t>(Code) >> (8 * B));
      }
    }
    Frames += static_cast<uint64_t>(Got);
    // Tested before the block is written, so the file does not grow past the limit and the sizes
    // cast to 32 bits below lose nothing.
    if (Frames * FrameBytes > MostBytes)
      throw Undecodable(Shown, "its audio passes the 4 GiB that a RIFF WAVE data chunk holds");
    detail::WriteOrRaise(Out, Stored.data(), static_cast<std::size_t>(Got) * FrameBytes,
                         "File I/O error decoding the input.");
  }
  if (::sf_error(File.get()) != SF_ERR_NO_ERROR)
    throw Undecodable(Shown, ::sf_strerror(File.get()));
  // A container that announces its length must deliver it: a file cut short is not half used.
  if (Info.frames != std::numeric_limits<sf_count_t>::max() &&
      Frames < static_cast<uint64_t>(Info.frames))
    throw Undecodable(Shown, "it ends after " + std::to_string(Frames) + " of its " +
                                 std::to_string(Info.frames) + " frames");

  // The text tags go with the samples as an INFO list after the data chunk, where the outputs
  // take the input's chunks from.
  std::vector<std::pair<std::string, std::string>> Tags;
  for (const auto& [Which, Id] : TagIds) {
    const char* Text = ::sf_get_string(File.get(), Which);
    // Missing and empty tags are left out. Longer text is cut at MostTagBytes, and strnlen looks
    // no further than that.
    if (Text && *Text)
      Tags.emplace_back(Id, std::string(Text, ::strnlen(Text, MostTagBytes)));
  }
  const TKeptChunk List = InfoList(Tags);
  uint64_t Tail = 0;
  if (!List.Body.empty()) {
    std::vector<uint8_t> Chunk(8);
    std::memcpy(Chunk.data(), "LIST", 4);
    detail::Put32(Chunk.data() + 4, static_cast<uint32_t>(List.Body.size()));
    // After an odd number of sample bytes the pad byte must come before "LIST", so that the chunk
    // starts at an even offset. The size is stored above because this insertion moves the head by
    // one byte.
    if ((Frames * FrameBytes) % 2)
      Chunk.insert(Chunk.begin(), 0);
    Chunk.insert(Chunk.end(), List.Body.begin(), List.Body.end());
    // When the list no longer fits the RIFF size the tags are dropped and the audio is kept.
    if (Frames * FrameBytes + Chunk.size() <= MostBytes) {
      detail::WriteOrRaise(Out, Chunk.data(), Chunk.size(), "File I/O error decoding the input.");
      Tail = Chunk.size();
    }
  }
  std::vector<uint8_t> Header = WaveHeader(Channels, Info.samplerate, Bits, Float,
                                           static_cast<uint32_t>(Frames * FrameBytes));
  // The data size counts the samples alone, while the RIFF size must also take in the pad byte and
  // the list. With 1001 sample bytes and a list body of 20, Tail is 1 + 8 + 20 = 29 and the RIFF
  // size 36 + 1001 + 29 = 1066, 8 less than the file's length.
  detail::Put32(Header.data() + 4, static_cast<uint32_t>(36 + Frames * FrameBytes + Tail));
  if (::pwrite(Out.Fd(), Header.data(), Header.size(), 0) != static_cast<ssize_t>(Header.size()))
    detail::RaiseIo("File I/O error decoding the input.");
  // The sequential writes left the position at the end, so it goes back to the start for a caller
  // that reads the WAVE file from its header.
  if (Out.Seek(0) != 0)
    detail::RaiseIo("File I/O error decoding the input.");
  return Out;
}

} // namespace ampliva
