/*
 * Checks the text made from byte counts with a table set on the rounding edges: units step by
 * 1000, and a count that rounds up to 1000 of one unit reads as 1 of the next, so 999'500 gives 1
 * MB.
 */
#include "platform/ByteCountText.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ByteCountText, DecimalUnitsWithTheirOwnPrecision) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "0 KB"},
      {0, "0 KB"},
      {1, "1 byte"},
      {2, "2 bytes"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {1500, "2 KB"},
      {999'499, "999 KB"},
      {999'500, "1 MB"},
      {1'000'000, "1 MB"},
      {1'240'000, "1.2 MB"},
      {999'960'000, "1 GB"},
      {2'000'000'000, "2 GB"},
      {1'234'567'890, "1.23 GB"},
      {1'500'000'000'000, "1.5 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCountText(bytes), QString::fromUtf8(text)) << bytes;
}

}  // namespace
}  // namespace vorn
