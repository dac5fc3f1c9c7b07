#pragma once

// What lies within the player's reach each walk frame and the interaction prompt the HUD shows
// for it: a service to use, a door to open or close, a plant to pick, a tree to fell, a
// townsfolk to greet, or the downed prompt. Also keeps an open talk within range and times out
// tree work the world never answered.

#include <string_view>

#include "qm_client/walk/walk.hpp"

namespace qm::pick {

inline constexpr float kPlantReach = 3.0f;
inline constexpr float kTreeReach = 4.0f;
inline constexpr double kNeighbourReach = 4.0;
// A prompt that goes away stays drawn this long, fading.
inline constexpr std::chrono::milliseconds kPromptFadeOut{80};
inline constexpr std::chrono::seconds kNoticeShown{3};
inline constexpr std::chrono::seconds kWorkRequestWait{5};
inline constexpr std::chrono::milliseconds kWorkLinger{5000};

// A door can be used from this close.
inline constexpr double kDoorReach = 3.0;

// The doors are the switch members the world last showed: open while off, near within 3 m of
// the own character. Without a view the list stays as it is.
void refresh_doors(walk::Walk& walk);

// The prompt key of a spot kind.
std::string_view spot_prompt_key(std::uint8_t kind);

// The prompt for what stands around the player, by the first rule that applies; none when
// nothing is at hand.
std::optional<walk::PromptRecord> prompt_for(const walk::Walk& walk, const std::vector<PlantEntry>& plants,
                                             const std::vector<TreeEntry>& trees, const walk::NearestCharacter& near);

// The nearest other character within 4 m, with the count of those within.
walk::NearestCharacter nearest_character(const walk::Walk& walk);

// The reach's prompt and its fade handed to the HUD's prompt record.
void hand_to_hud(walk::Walk& walk);

// Once a frame: the reach lists, the talk's range, the prompt with its fade and modes, and
// the prompt handed to the HUD.
void things_in_reach(walk::Walk& walk, walk::WalkClock::time_point now);

}  // namespace qm::pick
