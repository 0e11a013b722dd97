// The CRC-32 of zip archives (reflected polynomial 0xEDB88320), used to
// check every stored byte of a newly packed database archive. libdeflate
// computes it, with carry-less multiplication where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnway {

// The CRC-32 of the bytes that gave `crc` (0 for none) followed by the
// `size` bytes at `data`, as a zip archive records it: sums may be taken
// piece by piece.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace tarnway
