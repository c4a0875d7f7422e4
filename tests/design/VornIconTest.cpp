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

// A filled symbol's inner mark is a hole in the tint, not ink of the same colour: the dot of the "i" shows what
// is beneath, the disc around it is the colour.
TEST(VornIcon, TheMarkInsideAFilledSymbolStaysOpen) {
  for (const char* name : {"info.circle.fill", "checkmark.circle.fill", "xmark.circle.fill"}) {
    const QImage image = drawIcon(VornIcon(QString::fromLatin1(name), 20, Palette::danger()));
    int open = 0;
    int inked = 0;
    // The disc's inside: a 24-unit symbol drawn in a 20-point box centred at (20, 20).
    for (int y = 14; y < 26; ++y) {
      for (int x = 14; x < 26; ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        open += alpha == 0 ? 1 : 0;
        inked += alpha == 255 ? 1 : 0;
      }
    }
    EXPECT_GT(open, 4) << name << ": the mark is painted over";
    EXPECT_GT(inked, 40) << name;
  }
}

}  // namespace
}  // namespace vorn
