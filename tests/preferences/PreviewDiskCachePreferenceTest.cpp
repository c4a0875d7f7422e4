/*
 * Checks how the size limit of the preview disk cache is read from and written to its stored text.
 * One table feeds good and bad strings to fromStoredRaw, and a second pins the order of the
 * choices with their stored text, label and byte cap. Text that cannot be read gives gb5, the same
 * value as a default-constructed preference.
 */
#include "preferences/PreviewDiskCachePreference.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vorn {
namespace {

using Case = PreviewDiskCachePreference::Case;

TEST(PreviewDiskCachePreference, ReadsOnlyWhatItWritesAndDefaultsTheRest) {
  // What follows gb is read as a whole number that must then match a choice: gb010 reads as 10 and
  // gives gb10, while gb3 is a number without a choice and falls back to gb5. The two longest
  // entries try a number too big for 64 bits and the lowest signed 64-bit value.
  const std::vector<std::pair<QString, Case>> cases = {
      {"off", Case::off},
      {"gb1", Case::gb1},
      {"gb2", Case::gb2},
      {"gb5", Case::gb5},
      {"gb10", Case::gb10},
      {"gb20", Case::gb20},
      {"gb50", Case::gb50},
      // Leading zeros and a plus sign are still one number.
      {"gb010", Case::gb10},
      {"gb+20", Case::gb20},
      // Anything else is the default.
      {"Off", Case::gb5},
      {"OFF", Case::gb5},
      {"", Case::gb5},
      {"gb-1", Case::gb5},
      {"gb 10", Case::gb5},
      {"gb10 ", Case::gb5},
      {"gb", Case::gb5},
      {"gb+", Case::gb5},
      {"gb3", Case::gb5},
      {"gb100", Case::gb5},
      {"GB10", Case::gb5},
      {"gb:10", Case::gb5},
      {"gb99999999999999999999", Case::gb5},
      {"gb-9223372036854775808", Case::gb5},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(PreviewDiskCachePreference::fromStoredRaw(stored).value(), expected) << stored.toStdString();
  }
}

TEST(PreviewDiskCachePreference, EveryChoiceRoundTripsWithItsLabelAndCap) {
  struct Row {
    Case value;
    const char* stored;
    const char* label;
    // A GB here is 1024 * 1024 * 1024 bytes, so gb5 is 5 * 1073741824 = 5368709120, more than 32
    // bits can hold.
    std::int64_t cap;
  };
  const std::vector<Row> rows = {
      {Case::off, "off", "Off", 0},
      {Case::gb1, "gb1", "1 GB", 1073741824LL},
      {Case::gb2, "gb2", "2 GB", 2147483648LL},
      {Case::gb5, "gb5", "5 GB", 5368709120LL},
      {Case::gb10, "gb10", "10 GB", 10737418240LL},
      {Case::gb20, "gb20", "20 GB", 21474836480LL},
      {Case::gb50, "gb50", "50 GB", 53687091200LL},
  };
  const QList<PreviewDiskCachePreference> all = PreviewDiskCachePreference::allCases();
  // Stops on a mismatch, since the loop uses positions in rows to index all.
  ASSERT_EQ(all.size(), static_cast<qsizetype>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PreviewDiskCachePreference choice = all[static_cast<qsizetype>(i)];
    EXPECT_EQ(choice.value(), rows[i].value);
    EXPECT_EQ(choice.storedRaw(), rows[i].stored);
    EXPECT_EQ(choice.label(), rows[i].label);
    EXPECT_EQ(choice.capBytes(), rows[i].cap);
    EXPECT_EQ(PreviewDiskCachePreference::fromStoredRaw(choice.storedRaw()), choice);
  }
  EXPECT_EQ(PreviewDiskCachePreference().value(), Case::gb5);
}

}  // namespace
}  // namespace vorn
