#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

#include <QFont>

namespace vorn {

struct CanvasCard;

// Styles the text of text clips, text cards and sticky notes: size, font, alignment, bold, italic
// and an optional colour.
class TextStyleModifier final : public BuiltInModifierDescriptor {
 public:
  struct ResolvedStyle {
    enum class Alignment { left, center, right };

    double fontSize = 15;
    QString fontName = QStringLiteral("System");
    Alignment alignment = Alignment::left;
    bool isBold = false;
    bool isItalic = false;
    std::optional<ModifierColor> color;

    // The style's font: size (fontSize + sizeDelta held to 8...96) × scale, bold when the style is,
    // else the given weight, italic when the style is.
    QFont font(double scale, QFont::Weight weight, double sizeDelta) const;
    // The style's alignment as Qt's horizontal alignment flag.
    Qt::Alignment qtAlignment() const;

    friend bool operator==(const ResolvedStyle&, const ResolvedStyle&) = default;
  };

  struct ColorPreset {
    QString id;
    ModifierColor color;
  };

  static const TextStyleModifier& shared();

  static QString toString(ResolvedStyle::Alignment alignment);
  static std::optional<ResolvedStyle::Alignment> alignmentFromString(QStringView text);
  static const QList<ColorPreset>& colorPresets();

  static ResolvedStyle resolve(const Modifier& modifier);
  // The last enabled text style of the card, resolved; nothing without one.
  static std::optional<ResolvedStyle> resolvedStyle(const CanvasCard& card);
  // The last enabled text style of a modifier list, or the default style (timeline text clips).
  static ResolvedStyle effectiveStyle(const QList<Modifier>& modifiers);

 private:
  TextStyleModifier();
};

std::size_t qHash(const TextStyleModifier::ResolvedStyle& style, std::size_t seed = 0);

}  // namespace vorn
