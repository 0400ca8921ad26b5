#pragma once

// Flags throughout the designer keep their integer values: 100 set, 0 clear.
inline constexpr int kSet = 100;
