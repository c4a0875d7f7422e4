/*
 * Checks which name and symbol a clip's source is shown under, and how the section presents them.
 * The naming rules are static functions, so tables of inputs cover them without a widget. The last
 * test hands finished identities to the section and looks at its tag and its accessibility value.
 */
#include "inspector/sections/InspectorSourceSection.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

Clip sourceClip(ClipKind kind, std::optional<CardKind> mediaKind) {
  return test::clipAt(0, 0).ofKind(kind).showing(mediaKind);
}

// The rows put the limit at 24 hex digits: 24 pass with or without hyphens, in ASCII or full-width
// characters, while 23 fail, and so do 24 characters with a g among them.
TEST(InspectorSourceIdentity, IdentifierLikeNamesAreRecognised) {
  const struct {
    QString name;
    bool identifier;
  } rows[] = {
      {QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), true},
      {QStringLiteral("0123456789abcdef01234567"), true},
      {QStringLiteral("0123-4567-89ab-cdef-0123-4567"), true},
      {QStringLiteral("０１２３４５６７８９ａｂｃｄｅｆ０１２３４５６７"), true},
      {QStringLiteral("0123456789abcdef0123456"), false},
      {QStringLiteral("0123456789abcdef0123456g"), false},
      {QStringLiteral("Beach.mov"), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(InspectorSourceIdentity::looksLikeIdentifier(row.name), row.identifier) << row.name.toStdString();
  }
}

// The trimmed asset name wins unless it is blank or looks like an identifier. A generated source
// then falls back to its card's label, and without one to "Generated" and a word for the media
// kind; a source that is not generated gets no identity. The name " " with an empty label and
// music thus gives "Generated music".
TEST(InspectorSourceIdentity, NamesComeFromTheAssetThenTheGeneratedCard) {
  // Absent: no generated source card; present but empty: a generated card with a blank label.
  using Label = std::optional<std::optional<QString>>;
  const QString uuidName = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  const struct {
    const char* name;
    ClipKind kind;
    std::optional<CardKind> mediaKind;
    std::optional<QString> assetName;  // none: no asset
    bool generated;
    // Label(std::in_place) is a present outer optional around an empty inner one; a plain
    // std::nullopt would empty the outer one instead.
    Label label;
    std::optional<InspectorSourceIdentity> identity;
  } rows[] = {
      {"asset name", ClipKind::media, CardKind::video, QStringLiteral("  Beach.mov "), false, std::nullopt,
       InspectorSourceIdentity{QStringLiteral("Beach.mov"), QStringLiteral("film"), false}},
      {"card label over an identifier", ClipKind::media, CardKind::image, uuidName, true,
       Label(QStringLiteral("Sunset")),
       InspectorSourceIdentity{QStringLiteral("Sunset"), QStringLiteral("photo"), true}},
      {"generated kind word", ClipKind::media, CardKind::music, QStringLiteral(" "), true, Label(std::in_place),
       InspectorSourceIdentity{QStringLiteral("Generated music"), QStringLiteral("music.note"), true}},
      {"generated without media kind", ClipKind::media, std::nullopt, uuidName, true, Label(std::in_place),
       InspectorSourceIdentity{QStringLiteral("Generated media"), QStringLiteral("doc"), true}},
      {"asset named, generated", ClipKind::media, CardKind::audio, QStringLiteral("Voice"), true,
       Label(QStringLiteral("Take")),
       InspectorSourceIdentity{QStringLiteral("Voice"), QStringLiteral("waveform"), true}},
      {"identifier, not generated", ClipKind::media, CardKind::video, uuidName, false, std::nullopt, std::nullopt},
      {"no asset", ClipKind::media, CardKind::video, std::nullopt, true, Label(QStringLiteral("Card")), std::nullopt},
      {"not media", ClipKind::caption, CardKind::video, QStringLiteral("Beach.mov"), false, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    // Stays empty for a row without a name, which differs from an asset with a blank name: the
    // blank name can still fall back to the card, while no asset gives no identity even with a
    // label at hand.
    std::optional<Asset> asset;
    if (row.assetName) {
      asset = Asset{};
      asset->name = *row.assetName;
    }
    EXPECT_EQ(InspectorSourceIdentity::make(sourceClip(row.kind, row.mediaKind), asset, row.generated, row.label),
              row.identity)
        << row.name;
  }
}

// For a plain source the tag does not exist at all, rather than being hidden, and the
// accessibility value is the bare name.
TEST(InspectorSourceSection, OnlyAGeneratedSourceShowsTheTag) {
  InspectorSourceSection plain({QStringLiteral("Beach.mov"), QStringLiteral("film"), false});
  EXPECT_EQ(plain.generatedTag(), nullptr);
  EXPECT_EQ(plain.accessibilityValue(), QStringLiteral("Beach.mov"));
  InspectorSourceSection generated({QStringLiteral("Sunset"), QStringLiteral("photo"), true});
  EXPECT_NE(generated.generatedTag(), nullptr);
  EXPECT_EQ(generated.accessibilityValue(), QStringLiteral("Sunset, generated"));
}

}  // namespace
}  // namespace vorn
