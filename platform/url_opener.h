#pragma once

#include <string_view>

namespace posbench::platform {

// Asks the desktop to show a web address in the default browser. Whether that
// worked is not reported: there is nothing the caller could do about it.
void openUrl(std::string_view address);

}  // namespace posbench::platform
