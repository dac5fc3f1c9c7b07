/*
 * Hands the text to the JSON reader, which follows PlaceLabel's Record.
 */
#include "qm_formats/places.hpp"

namespace qm::formats {

json::Result<std::vector<PlaceLabel>> read_places(std::string_view text) {
    return json::read<std::vector<PlaceLabel>>(text);
}

}  // namespace qm::formats
