// TChunkList: how many other chunks a header holds, and the first few of them.
#include "WaveEngine.h"

#include <algorithm>
#include <stdexcept>

namespace ampliva {

TChunk TChunkList::operator[](std::size_t Index) const {
  if (Index >= Kept())
    throw std::out_of_range("TChunkList: chunk not kept");
  return Heads_[Index];
}

void TChunkList::Add(const char* Id, uint32_t Size) {
  if (Count_ < KeptChunks) {
    std::copy_n(Id, 4, Heads_[Count_].ChunkId);
    Heads_[Count_].ChunkSize = Size;
  }
  ++Count_;
}

} // namespace ampliva
