/*
 * Updates a running CRC-32 in its reflected form over a buffer. Crc32Update gives the bulk of a
 * long input to carry-less multiplication where the processor has it, and the tail, or the whole
 * input, to the table routine. Both routes take and return the raw register and invert nothing, so
 * a buffer may be fed in pieces by passing each result to the next call, and any inversion at the
 * start or end is up to the caller.
 */
#include "archive/crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The folding code relies on target attributes and __builtin_cpu_supports, hence the test for
// these compilers; elsewhere the tables do all the work.
#define TARNWAY_CRC32_FOLDING 1
#endif

namespace tarnway {

namespace {

// Building the word from bytes works at any address and in any host byte order. The top byte is
// widened to unsigned first, as shifting an int would run into its sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Table k gives the sum of a byte followed by k zero bytes ("slicing by 16").
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

const CrcTables& Tables() {
  // Built once, on the first call; C++ makes the initialisation of a local static thread-safe.
  static const CrcTables tables = [] {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // The register moves right, low bit first. Index 128 is shifted seven times down to 1, and
      // the eighth step gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
      // Sends one more zero byte through the register, which takes table k-1 to table k.
      for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    return t;
  }();
  return tables;
}

#ifdef TARNWAY_CRC32_FOLDING

// Folding by carry-less multiplication, after Gopal et al., "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction" (Intel,
// 2009): four 128-bit lanes are folded 64 bytes at a time, then into one
// lane, then reduced to 32 bits (Barrett). The constants are powers of x
// modulo the polynomial, in the reflected domain.
#define TARNWAY_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

TARNWAY_FOLDING_TARGET inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// a * x^128 folded onto `next`.
TARNWAY_FOLDING_TARGET inline __m128i FoldOnto(__m128i a, __m128i next, __m128i k) {
  // Each 64-bit half has its own constant. Both products fit into 128 bits, and XOR adds them
  // without carries.
  const __m128i low = _mm_clmulepi64_si128(a, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(a, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, next), low);
}

// `size` is at least 64 and a multiple of 16.
TARNWAY_FOLDING_TARGET std::uint32_t FoldedUpdate(std::uint32_t crc, const std::uint8_t* data,
                                                  std::size_t size) {
  // The aligned loads below fault on an address that is not a multiple of 16, so the alignment
  // must stay.
  alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

  // The old register enters through the first four bytes, just as the table loop does it.
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  size -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  // Each lane moves 64 bytes ahead per round. With 208 bytes, 64 are loaded above, two rounds take
  // 128, and the last 16 go to the single-lane loop.
  for (; size >= 64; data += 64, size -= 64) {
    x1 = FoldOnto(x1, Load(data), k);
    x2 = FoldOnto(x2, Load(data + 16), k);
    x3 = FoldOnto(x3, Load(data + 32), k);
    x4 = FoldOnto(x4, Load(data + 48), k);
  }

  // This pair of constants moves a lane by 16 bytes, so the lanes must be joined in the order of
  // their data.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = FoldOnto(x1, x2, k);
  x1 = FoldOnto(x1, x3, k);
  x1 = FoldOnto(x1, x4, k);
  for (; size >= 16; data += 16, size -= 16) x1 = FoldOnto(x1, Load(data), k);

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // `k` still holds k3k4 here; 0x10 multiplies the low half of x1 by the second constant of the
  // pair.
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  // The first product estimates the quotient, the second multiplies it by the polynomial, and the
  // XOR leaves the remainder in the second 32-bit word, which is why word 1 is extracted.
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// Both features named in the target attribute must be present, or FoldedUpdate would hit an
// illegal instruction. The answer is kept after the first call.
bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}

#endif  // TARNWAY_CRC32_FOLDING

}  // namespace

std::uint32_t Crc32UpdateByTables(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const CrcTables& t = Tables();
  for (; size >= 16; data += 16, size -= 16) {
    const std::uint32_t a = Le32(data) ^ crc;
    const std::uint32_t b = Le32(data + 4);
    const std::uint32_t c = Le32(data + 8);
    const std::uint32_t d = Le32(data + 12);
    // The first byte has 15 more behind it in the block and uses table 15; the last has none and
    // uses table 0.
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  // Handles the up to 15 bytes left over, one at a time; with size 0 the register comes back
  // unchanged.
  for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#ifdef TARNWAY_CRC32_FOLDING
  if (size >= 64 && CanFold()) {
    // Rounds down to a multiple of 16, as FoldedUpdate requires: of 100 bytes 96 are folded and 4
    // are left for the tables.
    const std::size_t folded = size & ~std::size_t{15};
    crc = FoldedUpdate(crc, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  return Crc32UpdateByTables(crc, data, size);
}

}  // namespace tarnway
