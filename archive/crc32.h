// The CRC-32 of zip archives (reflected polynomial 0xEDB88320), used to
// check every stored byte of a newly packed database archive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnway {

// Carries the running value `crc` over `size` bytes. A sum starts at
// 0xFFFFFFFF and is complemented at the end; sums may be taken piece by
// piece. On x86-64 processors with carry-less multiplication the bytes are
// folded sixteen at a time in vector registers, several times faster than
// the tables.
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The same sum from tables alone, sixteen bytes a step: what processors
// without carry-less multiplication use.
std::uint32_t Crc32UpdateByTables(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace tarnway
