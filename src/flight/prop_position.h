#pragma once

#include <cstdint>

/// Which of the four propellers.
enum class PropPosition : std::int32_t { ForwardRight = 0, ForwardLeft = 1, BackRight = 2, BackLeft = 3 };
