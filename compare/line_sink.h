#pragma once

#include <functional>
#include <string_view>

namespace posbench::compare {

// Receives one log line at a time. A line may hold CR LF pairs of its own
// (the searched text is logged whole); an empty line is a line too.
using LineSink = std::function<void(std::string_view line)>;

}  // namespace posbench::compare
