/*
 * Predicts what a stored base holds after an import, so that the real one can be compared with it.
 * Model::Import copies the previous ModelBase, adds the plan's selected messages, cuts the lists
 * to their limits, repacks when that is due and rebuilds the conference list last. The lists hold
 * message numbers, which are positions in `messages_`; that store and `by_id_` belong to the Model
 * and grow from one import to the next. A ModelBase therefore makes sense only with the Model that
 * produced it.
 */
#include "tools/soak/soak_model.h"

#include <algorithm>
#include <set>

#include "msgbase/testing/packet_builder.h"
#include "tools/soak/fnv_hash.h"

namespace tarnway::soak {

namespace {

constexpr std::int64_t kMaxDays = 0x7FFFFFFF;
// The most records an index can name exactly (block numbers are MSBIN
// numbers, exact below 2^24).
constexpr std::int64_t kMaxIndexRecords = 16'777'215;

// The arrival of a message: the later import first, then its place in the
// packet's message file.
std::int64_t Arrival(int day, std::size_t position) {
  // Day 3, position 42 gives 3000042. Days stay apart as long as a packet has fewer than 1,000,000
  // messages, and the 64-bit product holds where 32 bits would overflow, from day 2148 on.
  return std::int64_t{day} * 1'000'000 + static_cast<std::int64_t>(position);
}

}  // namespace

// The settings are found by their position in `values`, so the indexes here must follow the order
// in which the caller fills the array.
ModelSettings ReadModelSettings(const SoakRules& rules, const std::array<std::string, 18>& values) {
  ModelSettings s;
  s.purge_days = SettingNumber(rules, values[0], 7, 0, kMaxDays);
  s.repack_interval = SettingNumber(rules, values[5], 7, 0, kMaxDays);
  s.old_replies_entry = values[7].substr(0, 8);
  s.max_msgs = SettingNumber(rules, values[8], 200, 0, kMaxIndexRecords);
  s.groups = values[9];
  // Only the first character counts. An empty value becomes '\0', which is neither 'P' nor 'C', so
  // Import then leaves the messages unstamped.
  s.stamp = values[10].empty() ? '\0' : values[10][0];
  s.delete_packet = values[17].empty() ? '\0' : values[17][0];
  return s;
}

// Gives the message's position in `messages_`, or -1, which callers must test before they pass it
// to message().
int Model::Find(const std::string& id) const {
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? -1 : found->second;
}

// `before` stays untouched and the new state is returned, but the call also adds to `messages_`
// and `by_id_`. `*effect` is reset first, so it describes this import alone.
ModelBase Model::Import(const ModelBase& before, const DayPlan& plan, int day,
                        DayEffect* effect, const std::set<std::string>& unpruned) {
  *effect = {};
  ModelBase base = before;
  base.stored = true;
  // A new message file begins with the producer notice.
  if (base.blocks == 0) base.blocks = 1;

  // The stamp every message of the import gets.
  const std::string today = DateText(plan.date);
  // Both stay empty without a 'P' or 'C' stamp, and are then not used.
  std::string stamp_date, stamp_time;
  if (settings_.stamp == 'P') {
    const PacketClock packet = PacketClockOf(rules_, plan.packet_date + "," + plan.packet_time);
    stamp_date = StampedDate(rules_, packet.date);
    stamp_time = packet.time.substr(0, 5);
  } else if (settings_.stamp == 'C') {
    stamp_date = StampedDate(rules_, today);
    // Takes characters 12 to 16 of the run clock; a text shorter than 11 characters would make
    // substr throw.
    stamp_time = plan.run_clock.substr(11, 5);
  }

  // O_REPLIES's number: none that a conference of the packet or of the base
  // has; its list moves with it.
  std::set<std::uint16_t> taken;
  // Numbers are gathered from three places, because a conference may have an index in the base
  // without standing in either list.
  for (const auto& [number, name] : plan.listed) taken.insert(number);
  for (const auto& [number, name] : before.control) {
    taken.insert(static_cast<std::uint16_t>(std::stoi(number)));
  }
  for (const auto& [conference, index] : before.conferences) taken.insert(conference);
  const std::uint16_t configured = ConfiguredOldReplies(settings_.old_replies_entry);
  base.old_replies_number =
      OldRepliesNumber(rules_, configured, before.old_replies_number, taken);
  effect->old_replies_moved = base.old_replies_number != configured;

  // The packet's conferences that have an index (those with messages), as
  // the import walks them.
  std::vector<std::uint16_t> walk;
  // Collects each conference once, however many messages it has. The sort then fixes the walk,
  // which also decides the order in which new messages get their numbers and in which the personal
  // and old-replies additions are gathered.
  for (const PlannedMessage& m : plan.messages) {
    if (std::find(walk.begin(), walk.end(), m.shape.conference) == walk.end()) {
      walk.push_back(m.shape.conference);
    }
  }
  std::sort(walk.begin(), walk.end(), WalkedBefore);

  std::vector<Listed> personal_added, old_replies_added;
  for (std::uint16_t conference : walk) {
    const std::string key = ConferenceKey(conference);
    const ConferenceRule rule = Rule(key);
    // Type 0 skips the conference as a whole: its messages reach neither its own index nor the
    // personal and old-replies lists. An index it already has stays and is still held to its limit
    // below.
    if (rule.msg_type == 0) continue;
    std::vector<Listed> added;
    for (std::size_t i = 0; i < plan.messages.size(); ++i) {
      const MessageSpec& shape = plan.messages[i].shape;
      if (shape.conference != conference) continue;
      StoredMessage m;
      m.to_user = NamesUser(shape.to, user_);
      m.from_user = NamesUser(shape.from, user_);
      if (!Selected(rule.msg_type, m.to_user, m.from_user)) continue;
      m.id = plan.messages[i].id;
      m.conference = conference;
      const std::string bytes = settings_.stamp == 'P' || settings_.stamp == 'C'
                                    ? StampedMessageBytes(shape, stamp_date, stamp_time)
                                    : MessageBytes(shape);
      // Date, size and hash come from the finished bytes and not from the shape, so they include
      // the stamp and can be compared with what is read back from disk.
      m.stored_date = bytes.substr(msg_header::kDate.offset, msg_header::kDate.width);
      m.blocks = static_cast<std::int32_t>(bytes.size() / kBlockSize);
      m.hash = FnvHash(bytes);
      m.arrival = Arrival(day, i);
      m.day = day;

      // emplace leaves a known id with its old number. A new id gets the current size, which is
      // the position the push_back below fills: with 40 messages stored it becomes 40. The two
      // must stay in step, or numbers would point at the wrong message.
      const auto [known, added_now] =
          by_id_.emplace(m.id, static_cast<int>(messages_.size()));
      const Listed listed{known->second, m.arrival};
      // Blocks are added for a repeated id as well, since each imported message takes up room in
      // the message file.
      base.blocks += m.blocks;
      added.push_back(listed);
      if (m.to_user) personal_added.push_back(listed);
      if (m.from_user) old_replies_added.push_back(listed);
      if (added_now) messages_.push_back(std::move(m));
      ++effect->imported;
    }
    std::vector<Listed>& index = base.conferences[conference];
    index = MergeImport(rules_, added, index);
  }
  // These two wait until the walk is over, because their additions come from several conferences.
  base.personal = MergeImport(rules_, personal_added, base.personal);
  base.old_replies = MergeImport(rules_, old_replies_added, base.old_replies);

  // Every index held to its limit, and one without records erased, but
  // those the run could not prune.
  for (auto& [conference, index] : base.conferences) {
    if (unpruned.contains(ConferenceKey(conference) + ".NDX")) continue;
    // The sizes before and after give the number cut: 205 records held to 200 add 5 to `unlisted`.
    // `base.blocks` does not change, as a message that loses its record still lies in the file
    // until a repack.
    const std::size_t listed = index.size();
    index = Limit(rules_, index, Rule(ConferenceKey(conference)).max_msgs);
    effect->unlisted += static_cast<std::int64_t>(listed - index.size());
  }
  // Also removes the empty entries that operator[] made above for conferences from which no
  // message was selected.
  std::erase_if(base.conferences, [&unpruned](const auto& entry) {
    return entry.second.empty() && !unpruned.contains(ConferenceKey(entry.first) + ".NDX");
  });
  if (!unpruned.contains("PERSONAL.NDX")) {
    base.personal = Limit(rules_, base.personal, Rule("PERSONAL").max_msgs);
  }
  // The key is taken from `base` and not from `before`, because the number may have moved in this
  // import.
  const std::string old_replies_key = OldRepliesKey(base);
  if (!unpruned.contains(old_replies_key + ".NDX")) {
    base.old_replies = Limit(rules_, base.old_replies, Rule(old_replies_key).max_msgs);
  }

  const std::int64_t day_number = DayOf(rules_, today);
  // The repack follows the limits, so messages just cut from a conference's index are not carried
  // into the new file. The date moves on only when a repack took place.
  if (RepackDue(DayOf(rules_, base.last_repack), settings_.repack_interval, day_number)) {
    Repack(base, day_number, effect);
    base.last_repack = today;
  }
  // Has to come last: it keeps conferences by whether they still have an index, which the limits
  // and the repack may have changed.
  ListConferences(base, before, plan);
  return base;
}

// Rebuilds the base from the conference indexes. A message is kept if a conference still lists it
// and it is young enough; the personal and old-replies lists are then renewed from those kept.
void Model::Repack(ModelBase& base, std::int64_t today, DayEffect* effect) const {
  effect->repacked = true;
  const std::int64_t personal_days = Rule("PERSONAL").purge_days;
  const std::int64_t old_replies_days = Rule(OldRepliesKey(base)).purge_days;
  std::vector<std::uint16_t> walk;
  for (const auto& [conference, index] : base.conferences) walk.push_back(conference);
  std::sort(walk.begin(), walk.end(), WalkedBefore);

  std::vector<Listed> personal, old_replies;
  // Starts again at the one block of the producer notice: keeping messages of 2 and 3 blocks gives
  // 6.
  base.blocks = 1;
  for (std::uint16_t conference : walk) {
    const std::int64_t conference_days = Rule(ConferenceKey(conference)).purge_days;
    std::vector<Listed> kept;
    for (const Listed& listed : base.conferences[conference]) {
      const StoredMessage& m = message(listed.message);
      // The first match decides: a message both to and from the user is aged by the PERSONAL rule,
      // and the conference's own days apply only when it is neither.
      const std::int64_t days =
          m.to_user ? personal_days : m.from_user ? old_replies_days : conference_days;
      if (!SurvivesRepack(rules_, HeaderDayOf(rules_, m.stored_date), days, today)) {
        ++effect->purged;
        continue;
      }
      kept.push_back(listed);
      if (m.to_user) personal.push_back(listed);
      if (m.from_user) old_replies.push_back(listed);
      base.blocks += m.blocks;
    }
    // Replaced only after the loop, which is still reading the old list.
    base.conferences[conference] = std::move(kept);
  }
  std::erase_if(base.conferences, [](const auto& entry) { return entry.second.empty(); });
  base.personal = RepackedList(rules_, base.personal, personal);
  base.old_replies = RepackedList(rules_, base.old_replies, old_replies);
}

void Model::ListConferences(ModelBase& base, const ModelBase& before, const DayPlan& plan) const {
  // The packet's list, then the conferences it no longer lists while the base
  // keeps messages of them, under the names and in the order the stored list
  // gave them.
  base.control.clear();
  // Numbers already written, so that a conference appears in just one of the three parts.
  std::set<std::uint16_t> listed;
  for (const auto& [number, name] : plan.listed) {
    base.control.emplace_back(std::to_string(number), name);
    listed.insert(number);
  }
  for (const auto& [number, name] : before.control) {
    const auto value = static_cast<std::uint16_t>(std::stoi(number));
    // Both tests are needed: the first leaves the packet's name in force, the second drops a
    // conference whose last message is gone.
    if (!listed.contains(value) && base.conferences.contains(value)) {
      base.control.emplace_back(number, name);
      listed.insert(value);
    }
  }
  // What remains has messages but a name in neither list, so it gets a made-up one, such as
  // "Conference 12".
  for (const auto& [conference, index] : base.conferences) {
    if (!listed.contains(conference)) {
      base.control.emplace_back(std::to_string(conference),
                                "Conference " + std::to_string(conference));
    }
  }
}

}  // namespace tarnway::soak
