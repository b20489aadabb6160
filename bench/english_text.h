#pragma once

#include <cstddef>
#include <string>

namespace posbench::bench {

// Exactly `size` bytes of English-like prose: common words with a Zipf-like
// frequency, blanks, commas and full stops, the same for every run.
std::string englishText(std::size_t size);

}  // namespace posbench::bench
