// Small builders of RIFF WAVE bytes for tests, and a scratch directory. Header-only, no
// dependency on the engine: build a "fmt " body from fields, sample bytes from codes, and a whole
// RIFF file from a list of chunks (with declared sizes that may lie, for malformed files).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wavebytes {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& Out, const Bytes& More) {
  Out.insert(Out.end(), More.begin(), More.end());
}
inline void Append8(Bytes& Out, uint8_t V) {
  Out.push_back(V);
}
inline void Append16(Bytes& Out, uint16_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
inline void Append32(Bytes& Out, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    Out.push_back(static_cast<uint8_t>(V >> (8 * I)));
}
// Four identifier bytes; a shorter text is padded with spaces ("fmt" gives "fmt ").
inline void AppendId(Bytes& Out, const std::string& Id) {
  for (std::size_t I = 0; I < 4; ++I)
    Out.push_back(static_cast<uint8_t>(I < Id.size() ? Id[I] : ' '));
}

// One chunk: identifier, body, and optionally a declared size that differs from the body's
// length (a hostile or truncated chunk). Pad adds the pad byte after an odd body.
struct Chunk {
  std::string Id;
  Bytes Body;
  std::optional<uint32_t> DeclaredSize = std::nullopt;
  bool Pad = true;
  uint8_t PadByte = 0;
};

inline Bytes ChunkBytes(const Chunk& C) {
  Bytes Out;
  AppendId(Out, C.Id);
  Append32(Out, C.DeclaredSize ? *C.DeclaredSize : static_cast<uint32_t>(C.Body.size()));
  Append(Out, C.Body);
  if (C.Pad && (C.Body.size() & 1))
    Out.push_back(C.PadByte);
  return Out;
}

// The whole file: RiffId, RIFF size (default: the real length minus 8), form type, chunks.
inline Bytes Riff(const std::vector<Chunk>& Chunks, std::optional<uint32_t> RiffSize = std::nullopt,
                  const std::string& RiffId = "RIFF", const std::string& Form = "WAVE") {
  Bytes Body;
  for (const Chunk& C : Chunks)
    Append(Body, ChunkBytes(C));
  Bytes Out;
  AppendId(Out, RiffId);
  Append32(Out, RiffSize ? *RiffSize : static_cast<uint32_t>(Body.size() + 4));
  AppendId(Out, Form);
  Append(Out, Body);
  return Out;
}

// The fields of a format chunk as they stand in the file. BlockAlign and ByteRate 0 mean
// "derive": BlockAlign = Channels x ((Bits + 7) / 8) (container bytes from ValidBits for the
// extensible tag's Bits field), ByteRate = Rate x BlockAlign.
struct Fmt {
  uint16_t Tag = 1;
  uint16_t Channels = 2;
  uint32_t Rate = 44100;
  uint32_t ByteRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t Bits = 16;
  uint16_t CbSize = 22;
  uint16_t ValidBits = 16;
  uint32_t ChannelMask = 3;
  uint8_t SubFormat[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

  uint16_t Align() const {
    return BlockAlign ? BlockAlign : static_cast<uint16_t>(Channels * ((Bits + 7) / 8));
  }
  uint32_t AvgBytes() const { return ByteRate ? ByteRate : Rate * Align(); }
};

// A plain format chunk for samples of Valid significant bits in Container-bit containers: the
// chunk carries the significant bits, the block alignment the containers.
inline Fmt PlainFmt(uint16_t Tag, uint16_t Container, uint16_t Valid, uint16_t Channels,
                    uint32_t Rate) {
  Fmt Out;
  Out.Tag = Tag;
  Out.Channels = Channels;
  Out.Rate = Rate;
  Out.Bits = Valid;
  Out.BlockAlign = static_cast<uint16_t>(Channels * Container / 8);
  return Out;
}

// A "fmt " body of Size bytes (14, 16, 18, 40, or any other: shorter cuts, longer pads zeros).
inline Bytes FmtBody(const Fmt& F, std::size_t Size = 16) {
  Bytes Out;
  Append16(Out, F.Tag);
  Append16(Out, F.Channels);
  Append32(Out, F.Rate);
  Append32(Out, F.AvgBytes());
  Append16(Out, F.Align());
  Append16(Out, F.Bits);
  Append16(Out, F.CbSize);
  Append16(Out, F.ValidBits);
  Append32(Out, F.ChannelMask);
  Out.insert(Out.end(), std::begin(F.SubFormat), std::end(F.SubFormat));
  Out.resize(Size, 0);
  return Out;
}

inline Chunk FmtChunk(const Fmt& F, std::size_t Size = 16) {
  return {"fmt ", FmtBody(F, Size)};
}

// Integer sample bytes from signed codes, BytesPerSample bytes each, little-endian two's
// complement; for 1 byte the stored byte is unsigned: code + 128 (code -128..127).
inline Bytes IntSamples(const std::vector<int64_t>& Codes, unsigned BytesPerSample) {
  Bytes Out;
  for (int64_t Code : Codes) {
    uint64_t U = static_cast<uint64_t>(BytesPerSample == 1 ? Code + 128 : Code);
    for (unsigned I = 0; I < BytesPerSample; ++I)
      Out.push_back(static_cast<uint8_t>(U >> (8 * I)));
  }
  return Out;
}

// Float sample bytes, IEEE single little-endian.
inline Bytes FloatSamples(const std::vector<float>& Values) {
  Bytes Out;
  for (float V : Values) {
    uint32_t U;
    std::memcpy(&U, &V, 4);
    Append32(Out, U);
  }
  return Out;
}

// A plain file: RIFF, "fmt " of FmtSize bytes, data.
inline Bytes SimpleWave(const Fmt& F, const Bytes& Data, std::size_t FmtSize = 16) {
  return Riff({FmtChunk(F, FmtSize), Chunk{"data", Data}});
}

inline void WriteFile(const std::string& Path, const Bytes& Content) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Content.data()),
            static_cast<std::streamsize>(Content.size()));
  if (!Out)
    throw std::runtime_error("cannot write " + Path);
}

inline Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    throw std::runtime_error("cannot read " + Path);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A fresh directory under $TMPDIR (or /tmp), removed with its content at the end of the scope.
class TempDir {
public:
  TempDir() {
    const char* Base = std::getenv("TMPDIR");
    std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/ampliva-test-XXXXXX";
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    if (!::mkdtemp(Name.data()))
      throw std::runtime_error("mkdtemp failed");
    Path_ = Name.data();
  }
  ~TempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path_, Ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return Path_; }
  std::string operator/(const std::string& Name) const { return Path_ + "/" + Name; }

private:
  std::string Path_;
};

// The names in a folder, hidden ones included, sorted: a run that leaves a folder as it was
// leaves this list as it was.
inline std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

} // namespace wavebytes
