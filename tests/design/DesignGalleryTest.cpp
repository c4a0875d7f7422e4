#include "gallery/DesignGallery.h"

#include "design/tokens/Palette.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vorn::DesignGallery {
namespace {

TEST(DesignGallery, EveryEntryRendersSizedNotBlankAndUniquelyNamed) {
  QSet<QString> names;
  const QRgb ground = Palette::panel().rgba();
  for (const Entry& entry : entries()) {
    const Rendering rendering = render(entry, 2.0);
    const std::string label = (entry.control + u' ' + entry.state).toStdString();
    EXPECT_TRUE(rendering.fileName.endsWith(QStringLiteral("--") + entry.state + QStringLiteral(".png"))) << label;
    EXPECT_FALSE(rendering.fileName.startsWith(QStringLiteral("--"))) << label << ": unnamed control";
    EXPECT_FALSE(names.contains(rendering.fileName)) << rendering.fileName.toStdString();
    names.insert(rendering.fileName);
    ASSERT_GE(rendering.image.width(), 20) << label;
    ASSERT_GE(rendering.image.height(), 20) << label;
    EXPECT_EQ(rendering.image.width() % 2, 0) << label << ": drawn at twice the logical size";
    int differing = 0;
    for (int y = 0; y < rendering.image.height(); y += 2) {
      for (int x = 0; x < rendering.image.width(); x += 2) differing += rendering.image.pixel(x, y) != ground;
    }
    EXPECT_GT(differing, 10) << label << " is blank";
  }
  EXPECT_TRUE(names.contains(QStringLiteral("vorn-foundation-action-primary-regular--hovered.png")));
  EXPECT_TRUE(names.contains(QStringLiteral("vorn-foundation-palette-sheet--sheet.png")));
  EXPECT_TRUE(names.contains(QStringLiteral("vorn-foundation-type-sheet--sheet.png")));
}

}  // namespace
}  // namespace vorn::DesignGallery
