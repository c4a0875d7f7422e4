#pragma once

namespace vorn::test {

// How long a test waits for something that comes in moments on an idle machine before it takes it as never coming.
// A wait returns as soon as what it waits for has come, so the bound costs a passing test nothing; it is long enough
// that two cold cores shared with other test programs never reach it, and short enough that a hang fails well inside
// CTest's timeout.
inline constexpr int kHangMilliseconds = 60'000;

}  // namespace vorn::test
