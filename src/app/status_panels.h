#pragma once
// The status bar's five panels: the least width of each (a panel grows when its text needs
// more room, so nothing is cut off in a wider font or a longer translation).
#include <array>

namespace cs::app {

// Message, ECU identification, software version, port name, line speed.
inline constexpr std::array<int, 5> kStatusPanelWidths = {380, 100, 50, 50, 50};

}  // namespace cs::app
