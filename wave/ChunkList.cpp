// TChunkList: the kept chunks of a header in three compact arrays.
#include "WaveEngine.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace ampliva {

TChunk TChunkList::operator[](std::size_t Index) const {
  TChunk Chunk;
  const THead& Head = Heads_.at(Index);
  std::copy_n(Head.Id, 4, Chunk.ChunkId);
  Chunk.ChunkSize = Head.Size;
  const auto Body = std::lower_bound(Bodies_.begin(), Bodies_.end(), Index,
                                     [](const TBody& B, std::size_t I) { return B.Index < I; });
  if (Body != Bodies_.end() && Body->Index == Index) {
    const std::size_t End = Body + 1 == Bodies_.end() ? Data_.size() : (Body + 1)->Offset;
    Chunk.ChunkData.assign(Data_.begin() + static_cast<std::ptrdiff_t>(Body->Offset),
                           Data_.begin() + static_cast<std::ptrdiff_t>(End));
  }
  return Chunk;
}

void TChunkList::Add(const char* Id, uint32_t Size) {
  THead Head;
  std::copy_n(Id, 4, Head.Id);
  Head.Size = Size;
  Heads_.push_back(Head);
}

uint8_t* TChunkList::GrowLastBody(std::size_t Count, uint64_t Limit) {
  if (Count == 0)
    return Data_.data() + Data_.size();
  try {
    if (Bodies_.empty() || Bodies_.back().Index != Heads_.size() - 1)
      Bodies_.push_back({Heads_.size() - 1, Data_.size()});
    const std::size_t Needed = Data_.size() + Count;
    if (Needed > Data_.capacity()) {
      // Doubling, but never beyond what the file can hold.
      const std::size_t Cap = static_cast<std::size_t>(
          std::min<uint64_t>(std::max<uint64_t>(Limit, Needed), uint64_t{Data_.capacity()} * 2));
      Data_.reserve(std::max(Needed, Cap));
    }
    Data_.resize(Needed);
  } catch (const std::length_error&) {
    throw std::bad_alloc();
  }
  return Data_.data() + Data_.size() - Count;
}

void TChunkList::ShrinkLastBody(std::size_t Unused) {
  Data_.resize(Data_.size() - Unused);
  if (!Bodies_.empty() && Bodies_.back().Offset == Data_.size())
    Bodies_.pop_back(); // nothing of the body arrived
}

std::size_t TChunkList::MemoryBytes() const {
  return Heads_.size() * sizeof(THead) + Bodies_.capacity() * sizeof(TBody) + Data_.capacity();
}

} // namespace ampliva
