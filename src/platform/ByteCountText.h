#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// A byte count as the shell, the project list and the cloud views show it: decimal units (1 KB is
// 1000 bytes), whole kilobytes, one decimal for megabytes and two from gigabytes up, trailing zeros
// dropped ("1 byte", "999 bytes", "12 KB", "1.5 MB", "2.25 GB"). Nothing (or less) reads "0 KB".
// Independent of the process locale.
QString byteCountText(std::int64_t bytes);

}  // namespace vorn
