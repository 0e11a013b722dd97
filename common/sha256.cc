/*
 * Computes a SHA-256 digest from input given in pieces. Update completes a block left over from
 * earlier calls, compresses whole blocks straight from the caller's memory and keeps the
 * remainder, always under 64 bytes, for the next call. Finish sends the padding and the length
 * through the same Update and then reads the digest out of the state. Compress takes one of two
 * forms that leave the same state, so they differ in speed only.
 */
#include "common/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWAY_SHA_INSTRUCTIONS 1
#endif

namespace tarnway {

namespace {

// The instruction form loads these four at a time by offset, so they must stay contiguous 32-bit
// words in round order.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void CompressPortably(std::uint32_t* state, const std::uint8_t* block) {
  std::uint32_t w[64];
  // Building each word by shifts reads it as big-endian whatever the byte order of the host.
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  // Must run upwards, as later words use earlier results: w[16] needs only w[0], w[1], w[9] and
  // w[14], but w[18] already needs w[16].
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
    const std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // Each variable takes its neighbour's old value, so the assignments must run from h to a;
    // setting d before e, for example, would add t1 to the wrong word.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The state from before the block is added in, which chains the blocks together; the sums wrap
  // at 32 bits as the algorithm requires.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef TARNWAY_SHA_INSTRUCTIONS

// The SHA extensions (sha256rnds2, sha256msg1, sha256msg2) keep the state
// as two vectors, A B E F and C D G H, and take four message words and
// their round constants at a time, two rounds per instruction.
#define TARNWAY_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Call only after HasInstructions has returned true; other processors cannot execute this code.
// The state is rearranged once on entry and once on exit, not for each block, which is why the
// function takes a count. Loads and stores are unaligned, so `blocks` may point anywhere.
TARNWAY_SHA_TARGET void CompressWithInstructions(std::uint32_t* state, const std::uint8_t* blocks,
                                                 std::size_t count) {
  // Each 32-bit word of the block is big-endian.
  const __m128i byte_order = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The vector names list the lanes from high to low: state[0], a, is in the lowest lane of dcba.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i words[4];  // the last sixteen message words, four to a vector
    // Each pass does four rounds. `words` is a ring: at j = 4, w is words[0], which holds message
    // words 0 to 3 and is overwritten by 16 to 19.
    for (int j = 0; j < 16; ++j) {
      __m128i& w = words[j % 4];
      if (j < 4) {
        w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * j)),
                             byte_order);
      } else {
        // w holds words 4j-16 to 4j-13 until it is replaced by 4j to 4j+3.
        __m128i next = _mm_sha256msg1_epu32(w, words[(j - 3) % 4]);
        // Adds the words seven places back, which straddle two vectors: for words 16 to 19 these
        // are 9 to 11 from one and 12 from the next.
        next = _mm_add_epi32(next, _mm_alignr_epi8(words[(j - 1) % 4], words[(j - 2) % 4], 4));
        w = _mm_sha256msg2_epu32(next, words[(j - 1) % 4]);
      }
      __m128i message = _mm_add_epi32(
          w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * j)));
      // After two rounds the old A B E F is the new C D G H, so only the other half is computed
      // and the two variables swap roles. The second call swaps them back. Each call uses the low
      // two words of `message`, hence the shuffle between them.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  // Undoes the shuffles made on entry, so that the state is again a to h in index order, as the
  // portable form expects it.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

// Both features are tested because the function is compiled for both; the static keeps the answer
// after the first call.
bool HasInstructions() {
  static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif  // TARNWAY_SHA_INSTRUCTIONS

}  // namespace

// The form is settled here for the life of the object. Asking for kFastest is no promise: without
// the instructions the portable form is used.
Sha256::Sha256(Form form)
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
#ifdef TARNWAY_SHA_INSTRUCTIONS
  instructions_ = form == Form::kFastest && HasInstructions();
#else
  instructions_ = false;
  (void)form;
#endif
}

void Sha256::Compress(const std::uint8_t* blocks, std::size_t count) {
#ifdef TARNWAY_SHA_INSTRUCTIONS
  if (instructions_) {
    CompressWithInstructions(state_.data(), blocks, count);
    return;
  }
#endif
  for (; count > 0; --count, blocks += 64) CompressPortably(state_.data(), blocks);
}

void Sha256::Update(const void* data, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  total_bytes_ += n;
  if (pending_size_ > 0) {
    const std::size_t take = std::min(n, pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, bytes, take);
    pending_size_ += take;
    bytes += take;
    n -= take;
    // Still short of a block: all the input has gone into pending_.
    if (pending_size_ < pending_.size()) return;
    Compress(pending_.data(), 1);
    pending_size_ = 0;
  }
  // With 10 bytes pending and 200 given, 54 complete the pending block, two whole blocks follow
  // and 18 bytes are left pending.
  const std::size_t whole = n / 64;
  if (whole > 0) Compress(bytes, whole);
  bytes += whole * 64;
  n -= whole * 64;
  std::memcpy(pending_.data(), bytes, n);
  pending_size_ = n;
}

Sha256::Digest Sha256::Finish() {
  // Taken before the padding, because Update counts the pad bytes in total_bytes_ too.
  const std::uint64_t bits = total_bytes_ * 8;
  // With 55 bytes pending the pad is 1 byte, with 56 it is all 64. The eight length bytes then
  // exactly fill the last block, so nothing stays pending when the state is read.
  static constexpr std::uint8_t kPad[64] = {0x80};
  // The pad takes the message to 56 bytes past a block boundary.
  Update(kPad, 1 + (119 - pending_size_) % 64);
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(length, sizeof length);
  Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
  }
  return digest;
}

std::string Sha256::Hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

}  // namespace tarnway
