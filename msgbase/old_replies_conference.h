// The number of the old-replies conference, O_REPLIES. Settings entry [8]
// gives it (5000 by default), but a BBS may number a conference of its own
// so, or the user may give [8] a number the BBS uses, and a base may still
// hold a conference that the BBS dropped: O_REPLIES never shares its number
// with a conference of the packet or of the base, or the two would be
// filed in one index and the BBS's conference lost at the next repack.
//
// The number is settled in two steps. Reading the packet's CONTROL.DAT, it
// is the number of [8] unless a conference of the packet has it; once the
// stored base lies beside the staged packet, its conferences count too, and
// the base's own O_REPLIES index is moved when the number has changed. A
// number taken is replaced by a free one, and the run says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "msgbase/control_dat.h"
#include "msgbase/read_marks.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// The conference numbers 0 to 65535, each marked when a conference has it.
using TakenConferences = std::vector<bool>;
TakenConferences NoConferencesTaken();
// Marks the conferences `list` names (number lines as TextToInt reads
// them) and those whose index matches `pattern` in its directory
// (001.NDX, 0001.ndx: conference 1). Returns the search's failure.
Status MarkTaken(FileSystem& fs, const std::vector<ListedConference>& list,
                 const std::string& pattern, TakenConferences* taken);

// The number entry [8] gives (5000 when it gives none).
std::uint16_t ConfiguredOldRepliesConference(const BbsSettings& settings);

// The number O_REPLIES has: `configured` when no conference has it, else
// `stored` (the base's O_REPLIES) when free, else the first free number
// after `configured`, counting on from 0 past 65535. None when every
// number is taken.
std::optional<std::uint16_t> ChooseOldRepliesConference(std::uint16_t configured,
                                                        std::optional<std::uint16_t> stored,
                                                        const TakenConferences& taken);

// The second step, with the stored base unpacked over the staged packet in
// `work_dir`: `stored` is the stored CONTROL.DAT's list, `packet` holds the
// number of the first step in OldRepliesConf (its key: "5000", "007").
// Settles the number against the conferences of both; when it changes,
// packet.OldRepliesConf gets the new key (CONTROL.DAT takes it when the
// stored conferences are listed, ListIndexedConferences). When the base's
// O_REPLIES index lies under another number that no conference of either
// has, it is renamed to the settled one, and `marks` told. Says on standard
// error why a number other than [8]'s is taken (`settings_path` names the
// settings file). Returns 0, the failure of a search or of the rename, or
// 13 when every number is taken (nothing is changed then), which `*cause`,
// when given, says in words; a failure is not reported here.
Status SettleOldRepliesConference(Env& env, const std::string& work_dir,
                                  const BbsSettings& settings, const std::string& settings_path,
                                  const std::vector<ListedConference>& stored,
                                  PacketInfo& packet, ReadMarks& marks,
                                  std::string* cause = nullptr);

}  // namespace tarnway
