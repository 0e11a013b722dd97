// The conference list of CONTROL.DAT against the indexes of the stored base.
// A BBS can drop a conference (or the user lose access to it) while the base
// still holds its messages and index; the packet's CONTROL.DAT then no longer
// lists it. Readers take the indexes only when every one of them names a
// listed conference, so such a conference stays listed, with the number and
// name the stored CONTROL.DAT gave it, for as long as its index lasts.
#pragma once

#include <string>
#include <vector>

#include "msgbase/control_dat.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// The conference pairs of the CONTROL.DAT at `path`: as many as its line 11
// claims, fewer when the file ends first. No file gives an empty list and 0;
// another failure to open or read it gives its error number.
Status ReadConferenceList(Env& env, const std::string& path,
                          std::vector<ListedConference>* conferences);

// Lists in work_dir + "CONTROL.DAT" every conference whose index
// (<number>.NDX, the name a conference number) lies in the work directory but
// which CONTROL.DAT does not list: after the listed pairs, in the order of
// `stored` (the stored CONTROL.DAT's list), with the number and name lines it
// gives; a conference that `stored` lacks too is listed under its number as
// "Conference <number>". Line 11 is raised by the count of pairs added, and
// the lines after the list stay as they are. Numbers compare by value
// (001.NDX is conference 1). The old-replies pair (the first pair, named
// O_REPLIES) gets the number of the index key `old_replies_key` ("5001"),
// and a stored O_REPLIES pair is never listed again. Nothing is written when
// every index is listed and the old-replies pair has its number.
// Returns 0, or the error number of the failed file operation; CONTROL.DAT is
// then as it was.
Status ListIndexedConferences(Env& env, const std::string& work_dir,
                              const std::vector<ListedConference>& stored,
                              const std::string& old_replies_key);

}  // namespace tarnway
