#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierRegistry.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(VornIcon, EverySymbolTheDesignLayerAndModifiersNameIsDrawn) {
  for (const QString& name : VornIcon::designSymbolNames()) EXPECT_TRUE(VornIcon::exists(name)) << name.toStdString();
  ModifierRegistry::registerBuiltIns();
  ASSERT_FALSE(ModifierRegistry::builtInKinds().isEmpty());
  for (const ModifierDescriptor* descriptor : ModifierRegistry::builtInKinds()) {
    EXPECT_TRUE(VornIcon::exists(descriptor->iconName()))
        << descriptor->iconName().toStdString() << " of " << descriptor->kindID().toStdString();
  }
  EXPECT_FALSE(VornIcon::exists(QStringLiteral("no.such.symbol")));
}

QImage drawIcon(const VornIcon& icon) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  icon.paint(painter, QPointF(20, 20));
  return image;
}

TEST(VornIcon, ColourChangesOnlyTheColourAndSizeTheBox) {
  const QImage red = drawIcon(VornIcon(QStringLiteral("info.circle"), 20, Palette::danger()));
  const QImage blue = drawIcon(VornIcon(QStringLiteral("info.circle"), 20, Palette::info()));
  int inked = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(qAlpha(red.pixel(x, y)), qAlpha(blue.pixel(x, y)));
      if (qAlpha(red.pixel(x, y)) == 255) {
        ++inked;
        EXPECT_EQ(red.pixelColor(x, y).rgb(), Palette::danger().rgb());
      }
    }
  }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(VornIcon(QStringLiteral("xmark"), 10, Qt::white).sizeHint(), QSizeF(12, 12));
  // Nothing outside the box of a 20-point symbol.
  EXPECT_EQ(qAlpha(red.pixel(2, 2)), 0);
}

}  // namespace
}  // namespace vorn
