#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"
#include "modifiers/text/CaptionEffect.h"

namespace vorn {

// How the words of a caption clip look and move: effect, font, size, weight, words per line,
// stroke, background box, animation intensity and four colours, with six presets.
class CaptionStyleModifier final : public BuiltInModifierDescriptor {
 public:
  enum class FontWeight { regular, medium, semibold, bold, heavy };
  enum class Preset { boldPop, karaoke, minimal, podcast, pill, editorial };

  struct ResolvedStyle {
    CaptionEffect effect = CaptionEffect::pop;
    QString fontName = QStringLiteral("System");
    double fontSize = 36;
    FontWeight fontWeight = FontWeight::heavy;
    qint64 maxWordsPerLine = 4;
    double strokeWidth = 5;
    bool backgroundEnabled = false;
    double intensity = 1;
    ModifierColor fillColor{1, 1, 1, 1};
    ModifierColor activeFillColor{1, 0.835, 0.129, 1};
    ModifierColor strokeColor{0, 0, 0, 1};
    ModifierColor backgroundColor{0, 0, 0, 0.6};

    friend bool operator==(const ResolvedStyle&, const ResolvedStyle&) = default;
  };

  static const CaptionStyleModifier& shared();

  static const QList<FontWeight>& allFontWeights();
  static QString toString(FontWeight weight);
  static std::optional<FontWeight> fontWeightFromString(QStringView text);

  static const QList<Preset>& allPresets();
  static QString rawValue(Preset preset);
  static std::optional<Preset> presetFromRawValue(QStringView text);
  static QString displayName(Preset preset);
  // The preset's complete twelve-key bag.
  static ModifierParameterBag parameters(Preset preset);
  // The first preset whose bag equals this one exactly; nothing after any other edit.
  static std::optional<Preset> activePreset(const ModifierParameterBag& bag);

  ModifierParameterBag defaultParameters() const override { return parameters(Preset::boldPop); }

  static ResolvedStyle resolve(const ModifierParameterBag& bag);
  // The last enabled caption style of a clip's modifiers, resolved; the default style without one.
  static ResolvedStyle effectiveStyle(const QList<Modifier>& modifiers);

 private:
  CaptionStyleModifier();
};

std::size_t qHash(const CaptionStyleModifier::ResolvedStyle& style, std::size_t seed = 0);

}  // namespace vorn
