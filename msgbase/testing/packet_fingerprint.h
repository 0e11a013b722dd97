// The fingerprint of a packet's files as a run takes it, in one call.
#pragma once

#include <string>
#include <utility>

#include "msgbase/imported_packets.h"
#include "platform/status.h"

namespace tarnway {

// The fingerprint of the packet files in `work_dir`.
inline Status PacketFingerprint(FileSystem& fs, const std::string& work_dir,
                                std::string* fingerprint) {
  PacketFiles files;
  RETURN_IF_ERROR(OpenPacketFiles(fs, work_dir, &files));
  std::string taken;
  FirstError status;
  status.Note(FingerprintOf(files, &taken));
  status.Note(ClosePacketFiles(files));
  if (status.ok()) *fingerprint = std::move(taken);
  return status.status();
}

}  // namespace tarnway
