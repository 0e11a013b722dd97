// The soak's model of one BBS's message base: what the base must hold after
// each day's packet, computed from the generated packets and the rules of
// soak_rules.h alone. It knows every message it was given, and for each
// index of the base the messages it lists and in which order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/soak/soak_plan.h"
#include "tools/soak/soak_rules.h"

namespace tarnway::soak {

// The settings file as the rules read it.
struct ModelSettings {
  std::int64_t purge_days = 7;
  std::int64_t repack_interval = 7;
  std::string old_replies_entry = "5000";  // entry [8] as written (its first 8 characters)
  std::int64_t max_msgs = 200;
  std::string groups;  // entry [10]
  char stamp = 'P';
  char delete_packet = 'P';
};
ModelSettings ReadModelSettings(const SoakRules& rules, const std::array<std::string, 18>& values);

// A message the base may hold, as the import stores it.
struct StoredMessage {
  std::string id;
  std::uint16_t conference = 0;
  bool to_user = false;
  bool from_user = false;
  std::string stored_date;  // the header's Date field after the stamp
  std::int32_t blocks = 0;  // header included
  std::uint64_t hash = 0;   // of its bytes as stored
  std::int64_t arrival = 0;
  int day = 0;              // the soak day whose packet brought it
};

// What the base holds, as far as the soak checks it.
struct ModelBase {
  bool stored = false;  // the database archive exists
  std::map<std::uint16_t, std::vector<Listed>> conferences;  // only those with messages
  std::vector<Listed> personal;
  std::vector<Listed> old_replies;
  std::optional<std::uint16_t> old_replies_number;  // O_REPLIES's, once there is a base
  // CONTROL.DAT's conferences after the old-replies pair: number line, name line.
  std::vector<std::pair<std::string, std::string>> control;
  std::int64_t blocks = 0;   // of MESSAGES.DAT, its first block included
  std::string last_repack;   // entry [7] of the settings file
};

// What one day did to the base.
struct DayEffect {
  std::int64_t imported = 0;
  std::int64_t unlisted = 0;  // cut from a conference index by its limit
  std::int64_t purged = 0;    // dropped by the repack as too old
  bool repacked = false;
  bool old_replies_moved = false;  // O_REPLIES has another number than entry [8]'s
};

class Model {
 public:
  Model(const SoakRules& rules, const ModelSettings& settings, std::string user)
      : rules_(rules), settings_(settings), user_(std::move(user)) {}

  const SoakRules& rules() const { return rules_; }
  const ModelSettings& settings() const { return settings_; }
  // The key of the base's old-replies index (its name before ".NDX").
  std::string OldRepliesKey(const ModelBase& base) const {
    return soak::OldRepliesKey(rules_, settings_.old_replies_entry,
                               base.old_replies_number.value_or(0));
  }

  // The base after the import of `plan`'s packet into `before` on the plan's
  // day, soak day `day`. Messages it brings are added to those the model
  // knows (once, however often the day is computed). The indexes named in
  // `unpruned` ("001.NDX", "PERSONAL.NDX") are not held to their limits: a
  // run that could not cut an index leaves it for the next run to prune.
  ModelBase Import(const ModelBase& before, const DayPlan& plan, int day, DayEffect* effect,
                   const std::set<std::string>& unpruned = {});

  const StoredMessage& message(int number) const { return messages_[static_cast<std::size_t>(number)]; }
  // The model's number for a message id; -1 when it knows none.
  int Find(const std::string& id) const;

 private:
  void Repack(ModelBase& base, std::int64_t today, DayEffect* effect) const;
  void ListConferences(ModelBase& base, const ModelBase& before, const DayPlan& plan) const;
  ConferenceRule Rule(const std::string& key) const {
    return RuleOf(settings_.groups, key, settings_.max_msgs, settings_.purge_days);
  }

  SoakRules rules_;
  ModelSettings settings_;
  std::string user_;
  std::vector<StoredMessage> messages_;
  std::unordered_map<std::string, int> by_id_;
};

}  // namespace tarnway::soak
