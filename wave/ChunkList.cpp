// TChunkList: the identifiers and declared sizes of a header's other chunks.
#include "WaveEngine.h"

#include <algorithm>

namespace ampliva {

TChunk TChunkList::operator[](std::size_t Index) const {
  return Heads_.at(Index);
}

void TChunkList::Add(const char* Id, uint32_t Size) {
  TChunk Head;
  std::copy_n(Id, 4, Head.ChunkId);
  Head.ChunkSize = Size;
  Heads_.push_back(Head);
}

} // namespace ampliva
