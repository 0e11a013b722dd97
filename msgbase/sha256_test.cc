/*
 * Checks the hash through its public calls: fixed inputs against known hex digests, then one input
 * fed in pieces against the digest of the same input fed whole. HexOf is the one-call path that
 * both tests share.
 */
#include "msgbase/sha256.h"

#include <string>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

std::string HexOf(std::string_view text) {
  Sha256 sha;
  sha.Update(text);
  return Sha256::Hex(sha.Finish());
}

// The published test vectors, and lengths around the padding boundary
// (55, 56 and 64 bytes), checked against sha256sum.
TEST(Sha256Test, KnownDigests) {
  const struct {
    std::string text;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexOf(c.text), c.hex) << c.text.size() << " bytes";
}

// The digest does not depend on how the input is cut into pieces.
TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  // Since 7 is odd, the byte values repeat only after 256 steps, so a piece lost or fed out of
  // order shows in the digest.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7 + 3));
  const std::string whole = HexOf(text);
  // Sizes below, at and above the 64-byte block, so that pieces end inside blocks and on their
  // edges.
  for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u}) {
    Sha256 sha;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      // substr shortens the last piece: with 64, the fifth holds 44 bytes.
      sha.Update(std::string_view(text).substr(at, piece));
    }
    EXPECT_EQ(Sha256::Hex(sha.Finish()), whole) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace tarnway
