/*
 * Digests a packet's two files into one SHA-256 fingerprint and keeps the list of those already
 * imported. The open handles go from OpenPacketFiles through FingerprintOf to ClosePacketFiles.
 * ImportedPackets works on entries held in memory: Read replaces them with the file's, Holds
 * searches them, Add appends, and a change reaches the file only through Write. A failed Read
 * leaves the list empty.
 */
#include "msgbase/imported_packets.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "msgbase/sha256.h"
#include "common/text_file.h"

namespace tarnway {

namespace {

constexpr std::size_t kFingerprintLength = 64;
constexpr std::size_t kReadBuffer = 1 << 16;

// Only lower-case digits pass, so Read drops a line whose fingerprint was edited to upper case.
bool IsFingerprint(std::string_view text) {
  return text.size() == kFingerprintLength &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Feeds the file's length and content into the digest, from its start; no
// file is length 0.
Status DigestFile(File* file, Sha256& sha) {
  std::int64_t size = 0;
  if (file == nullptr) {
    sha.Update(&size, sizeof size);
    return kOk;
  }
  RETURN_IF_ERROR(file->Size(&size));
  RETURN_IF_ERROR(file->Seek(0));
  std::uint8_t length[8];
  // The highest byte goes first whatever the machine's own order, so stored fingerprints stay
  // comparable: a size of 300 gives six zero bytes, then 1 and 44.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(size >> (56 - 8 * i));
  sha.Update(length, sizeof length);
  std::vector<char> buffer(kReadBuffer);
  for (std::int64_t left = size; left > 0;) {
    std::size_t got = 0;
    RETURN_IF_ERROR(file->Read(buffer.data(), buffer.size(), &got));
    if (got == 0) return kDiskReadError;  // shorter than its size
    // Bytes beyond the size taken at the start are left out, so the length and the content
    // digested agree even if the file grows meanwhile.
    const std::size_t used = static_cast<std::size_t>(std::min<std::int64_t>(left, got));
    sha.Update(buffer.data(), used);
    left -= static_cast<std::int64_t>(used);
  }
  return kOk;
}

// Opens `name` for the fingerprint; a missing file leaves `*file` null.
Status OpenForFingerprint(FileSystem& fs, const std::string& name, std::unique_ptr<File>* file) {
  const Status opened = fs.Open(name, OpenMode::kRead, file);
  return opened == kFileNotFound ? kOk : opened;
}

}  // namespace

Status OpenPacketFiles(FileSystem& fs, const std::string& work_dir, PacketFiles* files) {
  RETURN_IF_ERROR(OpenForFingerprint(fs, work_dir + "MESSAGES.DAT", &files->messages));
  if (const Status status = OpenForFingerprint(fs, work_dir + "CONTROL.DAT", &files->control);
      status != kOk) {
    ClosePacketFiles(*files).IgnoreError();  // read only; the open's failure is the one
    return status;
  }
  return kOk;
}

Status FingerprintOf(PacketFiles& files, std::string* fingerprint) {
  Sha256 sha;
  // The order is part of the fingerprint; swapping the files would make packets in stored lists
  // look new.
  for (File* file : {files.messages.get(), files.control.get()}) {
    RETURN_IF_ERROR(DigestFile(file, sha));
  }
  *fingerprint = Sha256::Hex(sha.Finish());
  return kOk;
}

Status ClosePacketFiles(PacketFiles& files) {
  Status status = kOk;
  CloseInto(files.messages, &status);
  CloseInto(files.control, &status);
  return status;
}

Status ImportedPackets::Read(FileSystem& fs, const std::string& work_dir) {
  entries_.clear();
  std::unique_ptr<File> file;
  const Status opened = fs.Open(work_dir + kImportedPacketsFile, OpenMode::kRead, &file);
  if (opened == kFileNotFound) return kOk;
  if (opened != kOk) return opened;
  Status status = kOk;
  {
    TextReader reader(*file);
    std::string line;
    while (reader.ReadLine(&line)) {
      const std::string_view text = line;
      // A line without a blank makes find() return npos, and min() then takes the whole line; such
      // an entry gets an empty date.
      const std::string_view fingerprint = text.substr(0, std::min(text.size(), text.find(' ')));
      if (!IsFingerprint(fingerprint)) continue;
      const std::size_t blank = text.find(' ');
      const std::string date(blank == std::string_view::npos ? "" : text.substr(blank + 1));
      entries_.push_back({std::string(fingerprint), date});
    }
    // The loop ends the same way at the end of the file and on a read error; the reader's status
    // tells them apart.
    status = reader.status();
  }
  const Status closed = file->Close();
  if (status == kOk) status = closed;
  if (status != kOk) {
    entries_.clear();
    return status;
  }
  // The file lists the oldest first, so of 510 entries the first 10 go.
  if (entries_.size() > kImportedPacketsKept) {
    entries_.erase(entries_.begin(),
                   entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() -
                                                                  kImportedPacketsKept));
  }
  return kOk;
}

bool ImportedPackets::Holds(const std::string& fingerprint) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return entry.fingerprint == fingerprint; });
}

void ImportedPackets::Add(const std::string& fingerprint, const std::string& date) {
  entries_.push_back({fingerprint, date});
  // One erase is enough, since Read and each earlier Add leave at most the limit.
  if (entries_.size() > kImportedPacketsKept) entries_.erase(entries_.begin());
}

Status ImportedPackets::Write(FileSystem& fs, const std::string& work_dir) const {
  std::unique_ptr<File> file;
  Status status = fs.Open(work_dir + kImportedPacketsFile, OpenMode::kCreate, &file);
  if (status != kOk) return status;
  {
    TextWriter writer(*file);
    for (const Entry& entry : entries_) writer.WriteLine(entry.fingerprint + " " + entry.date);
    // The outcome of WriteLine is not looked at in the loop, so a failed write has to show up
    // here.
    status = writer.Flush();
  }
  const Status closed = file->Close();
  return status != kOk ? status : closed;
}

}  // namespace tarnway
