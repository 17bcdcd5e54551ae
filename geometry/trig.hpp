// Exact integer trigonometry. Angles are hundredths of a degree, 0..35999,
// counted from +x toward +y.
#pragma once
#include <cstdint>

namespace kavro {

constexpr int kTrigSize = 9001;

// sin(i/100 degrees) * 1,000,000 for i = 0..9000, built once from an integer
// Taylor series so every machine gets the same table.
const std::int32_t* trig_table();

// Sine of angle a (any integer), scaled by 1000. Cosine: isin(a + 9000).
std::int64_t isin(std::int64_t a);

// Angle of the vector (x, y), 0..35999; 0 for (0, 0). Note: y first.
std::int64_t iatan2(std::int64_t y, std::int64_t x);

}  // namespace kavro
