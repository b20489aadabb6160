#pragma once

namespace posbench::app {

// The maker's home page, opened from the credit line at the bottom of the window.
inline constexpr char kMakerWebAddress[] = "https://tavro.example/";

inline constexpr char kCreditPrefix[] = "Tavro, 2005-2026  -  ";

}  // namespace posbench::app
