#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace posbench::bench {

// Exactly `size` bytes of English-like prose: common words with a Zipf-like
// frequency, blanks, commas and full stops, the same for every run.
std::string englishText(std::size_t size);

// `size` bytes of that prose ending in `subStr`, its only occurrence; a
// substring the prose happens to hold ends the program with a message.
std::string englishEndingIn(std::size_t size, std::string_view subStr);

}  // namespace posbench::bench
