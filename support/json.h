// JSON vocabulary: nlohmann's ordered variant everywhere, since the order of
// keys in answered records is part of the page contract.
#pragma once

#include <nlohmann/json.hpp>

namespace kavro {

using Json = nlohmann::ordered_json;

}  // namespace kavro
