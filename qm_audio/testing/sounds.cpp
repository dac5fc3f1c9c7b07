/*
 * Builds test input in two steps: a vector is moved into a shared immutable buffer, and sound_of
 * wraps such a buffer in a request whose volume and pitch of 1 leave the values unscaled.
 */
#include "qm_audio/testing/sounds.hpp"

#include <memory>
#include <utility>

namespace qm::audio::testing {

Samples samples_of(std::vector<float> values) {
    return std::make_shared<const std::vector<float>>(std::move(values));
}

Samples constant(float value, std::size_t count) {
    return samples_of(std::vector<float>(count, value));
}

PlaySound sound_of(Samples samples, std::uint32_t sample_rate) {
    return PlaySound{
        .placement = Unplaced{},
        .samples = std::move(samples),
        .sample_rate = sample_rate,
        .volume = 1.0f,
        .pitch = 1.0f,
        .pitch_variation = 0.0f,
        .bus = SoundBus::Effects,
    };
}

}  // namespace qm::audio::testing
