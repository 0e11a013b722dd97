// The check of a newly packed database archive, and the CRC-32 it sums the
// stored bytes with. Input: the bytes of an archive to check, then any number
// of parts "NAME\n" and bytes, the files of a zip archive of stored entries
// that is written here and must be found whole, and damaged once one byte
// of its data is changed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/packed_archive_check.h"
#include "fuzz/fuzz_input.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

// The CRC-32 of zip archives one bit at a time.
std::uint32_t ReferenceCrc(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct Member {
  std::string name;
  std::string bytes;
  std::size_t data_at = 0;  // where its data begin in the archive
};

// A zip archive of stored members, as zip -0 writes it.
std::string StoredZip(std::vector<Member>& members) {
  std::string out, directory;
  for (Member& m : members) {
    const std::uint32_t crc = ReferenceCrc(m.bytes);
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto size = static_cast<std::uint32_t>(m.bytes.size());
    const auto name_size = static_cast<std::uint32_t>(m.name.size());
    Put32(out, 0x04034b50);
    Put16(out, 10);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, name_size);
    Put16(out, 0);
    out += m.name;
    m.data_at = out.size();
    out += m.bytes;
    Put32(directory, 0x02014b50);
    Put16(directory, 0x031E);
    Put16(directory, 10);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, name_size);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += m.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(members.size()));
  Put16(out, static_cast<std::uint32_t>(members.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directory_at);
  Put16(out, 0);
  return out;
}

void CheckCrc(const std::string& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::uint32_t expected = ReferenceCrc(bytes);
  Check(Crc32(0, p, bytes.size()) == expected, "the CRC-32 is the zip archives' sum");
  const std::size_t cut = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % bytes.size();
  Check(Crc32(Crc32(0, p, cut), p + cut, bytes.size() - cut) == expected,
        "a sum taken piece by piece is the sum of the whole");
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 16);
  TestEnv t;
  t.fs.AddDirectory("pk/");
  t.fs.WriteFile("pk/FUZZ.TWY", parts[0]);
  const PackedArchive verdict = CheckPackedArchive(t.fs, "pk/FUZZ.TWY");
  Check(CheckPackedArchive(t.fs, "pk/FUZZ.TWY") == verdict, "the check gives one verdict");
  Check(parts[0].size() >= 2 && parts[0][0] == 'P' && parts[0][1] == 'K'
            ? verdict != PackedArchive::kNotZip
            : verdict == (parts[0].size() < 4 ? PackedArchive::kDamaged : PackedArchive::kNotZip),
        "only a file that begins with PK is checked as a zip archive");
  CheckCrc(parts[0]);
  if (parts.size() < 2) return;

  std::vector<Member> members;
  std::size_t data_bytes = 0;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    Member m;
    if (!SplitNamed(parts[i], &m.name, &m.bytes) || m.name.size() > 1024) continue;
    data_bytes += m.bytes.size();
    members.push_back(std::move(m));
  }
  std::string zip = StoredZip(members);
  t.fs.WriteFile("pk/STORED.TWY", zip);
  Check(CheckPackedArchive(t.fs, "pk/STORED.TWY") == PackedArchive::kWhole,
        "a whole zip archive of stored files is whole");
  if (data_bytes == 0) return;
  std::size_t pick = parts[0].size() % data_bytes;
  for (const Member& m : members) {
    if (pick < m.bytes.size()) {
      zip[m.data_at + pick] = static_cast<char>(zip[m.data_at + pick] ^ 0x20);
      break;
    }
    pick -= m.bytes.size();
  }
  t.fs.WriteFile("pk/STORED.TWY", zip);
  Check(CheckPackedArchive(t.fs, "pk/STORED.TWY") == PackedArchive::kDamaged,
        "a stored byte changed is found");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
