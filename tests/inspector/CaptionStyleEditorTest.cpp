/*
 * Tests the caption style editor's preset tiles, chips, switch, steppers, colour swatches and
 * animated preview against a bag of stored parameters. A preset is recognised by the whole bag, so
 * one edited value or one extra key turns the header to Custom, and a preset tile then replaces
 * the bag as a whole. Controls differ in what they record: tiles, chips, the switch and swatches
 * give began and write, while a value set through a stepper's binding gives write alone. The later
 * tests check when the preview ticks and what its renderer draws.
 */
#include "ModifierEditorTestSupport.h"

#include "design/controls/NumberStepper.h"
#include "design/controls/SelectableChip.h"
#include "design/controls/Switch.h"
#include "design/property/PropertySlider.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/ModifierEditorFactory.h"
#include "inspector/modifiers/text/CaptionStyleModifierView.h"
#include "inspector/modifiers/text/CaptionStylePreview.h"
#include "inspector/modifiers/text/TextStyleModifierView.h"
#include "modifiers/ModifierParameterReading.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagWith;
using testing::CountingModifier;
using CaptionPreset = CaptionStyleModifier::Preset;
using VornFoundation::Input::SelectableChip;

// The modifier is declared before the window so that it outlives the view, whose binding writes to
// it. The window owns the view through Qt parenting. There is no default bag, so each test states
// its starting parameters.
struct CaptionFixture {
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  CaptionStyleModifierView* view = nullptr;

  explicit CaptionFixture(ModifierParameterBag bag) : stored(QStringLiteral("caption.style"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new CaptionStyleModifierView(stored.binding(), window.get());
    layout->addWidget(view);
    window->resize(320, 1100);
    window->show();
  }

  template <typename T>
  T* find(const QString& name) const {
    T* child = window->findChild<T*>(name);
    // The failure names the missing widget but does not stop the test, and the null is returned.
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }
  QStringList selectedChips() const {
    QStringList names;
    // Chips from every group in the window are collected together, so a normal state gives two
    // names, one effect and one weight. Sorting makes the result independent of the order in which
    // the children were created.
    for (auto* chip : window->findChildren<SelectableChip*>())
      if (chip->options().isSelected) names << chip->objectName();
    names.sort();
    return names;
  }
  QStringList selectedTiles() const {
    QStringList names;
    // Tiles come in the view's own order and are not sorted; tests expect one name or none.
    for (auto* tile : view->presetTiles())
      if (tile->isSelected()) names << tile->objectName();
    return names;
  }
  VornFoundation::Property::PropertySlider* slider(const QString& name) const {
    // The object name belongs to the row, not to the slider inside it, so the lookup goes through
    // the row.
    return find<ModifierSliderRow>(name)->slider();
  }
  QString header() const { return view->presetNameLabel()->text(); }
  // Clicks the widget's centre. Tests that need another spot, as for the switch and the swatches,
  // call QTest themselves.
  void click(const QString& name) { QTest::mouseClick(find<QWidget>(name), Qt::LeftButton); }
};

TEST(CaptionStyleEditorTest, TheBoldPopStateAndItsSilentTile) {
  CaptionFixture fixture(CaptionStyleModifier::parameters(CaptionPreset::boldPop));
  EXPECT_EQ(fixture.header(), QStringLiteral("Bold Pop"));
  EXPECT_EQ(fixture.selectedTiles(), QStringList{"inspector-caption-style-preset-boldpop"});
  EXPECT_EQ(fixture.selectedChips(),
            (QStringList{"inspector-caption-style-effect-pop", "inspector-caption-style-weight-heavy"}));
  auto* intensity = fixture.slider(QStringLiteral("inspector-modifier-slider-intensity"));
  // Intensity is stored as a fraction and shown as a percentage, so 1 reads as 100%.
  EXPECT_EQ(intensity->valueText(), QStringLiteral("100%"));
  EXPECT_EQ(fixture.slider("inspector-modifier-slider-stroke-width")->valueText(), QStringLiteral("5.0pt"));
  EXPECT_FALSE(fixture.find<VornFoundation::Input::Switch>("inspector-caption-style-background-enabled")->isOn());

  // The bag already equals the preset, so the tile has nothing to write.
  fixture.click("inspector-caption-style-preset-boldpop");
  EXPECT_TRUE(fixture.stored.events.isEmpty());
}

TEST(CaptionStyleEditorTest, AnIntensityEditGivesCustomAndTheTileRestoresThePreset) {
  CaptionFixture fixture(CaptionStyleModifier::parameters(CaptionPreset::boldPop));
  auto* intensity = fixture.slider(QStringLiteral("inspector-modifier-slider-intensity"));
  // One step is 0.05, so intensity goes from 1 to 0.95 and the bag no longer equals any preset.
  intensity->accessibilityDecrement();
  EXPECT_DOUBLE_EQ(readDouble(fixture.stored.modifier.parameters, "intensity", 0), 0.95);
  EXPECT_EQ(fixture.header(), QStringLiteral("Custom"));
  EXPECT_TRUE(fixture.selectedTiles().isEmpty());

  // Drops the slider's own events so that only the tile's edit is counted.
  fixture.stored.events.clear();
  fixture.click("inspector-caption-style-preset-boldpop");
  EXPECT_EQ(fixture.stored.events, (QStringList{"began", "write"}));
  // Compares the whole bag, not just intensity: the tile must restore the exact preset for the
  // header to recognise it again.
  EXPECT_EQ(fixture.stored.modifier.parameters, CaptionStyleModifier::parameters(CaptionPreset::boldPop));
  EXPECT_EQ(fixture.header(), QStringLiteral("Bold Pop"));
}

TEST(CaptionStyleEditorTest, ChipsWriteOnlyARealChange) {
  // Each row gives a starting bag, the chip to click, the events expected and the string that the
  // key should then read as.
  struct Case {
    const char* name;
    ModifierParameterBag bag;
    const char* chip;
    QStringList events;
    const char* key;
    const char* stored;
  };
  // A chip compares with what is shown, not with what is stored. With an empty bag Pop is shown as
  // the fallback, so clicking it writes nothing. An unknown weight "black" shows as Heavy, so
  // clicking Heavy leaves "black" in the bag. Highlight and semibold differ from what is shown and
  // are written.
  const Case cases[] = {
      {"empty bag, Pop is the fallback", {}, "inspector-caption-style-effect-pop", {}, "effect", ""},
      {"empty bag, Highlight",
       {},
       "inspector-caption-style-effect-highlight",
       {"began", "write"},
       "effect",
       "highlight"},
      {"an unknown weight shows Heavy and stays",
       bagWith("fontWeight", ModifierValue::makeString("black")),
       "inspector-caption-style-weight-heavy",
       {},
       "fontWeight",
       "black"},
      {"a weight", {}, "inspector-caption-style-weight-semibold", {"began", "write"}, "fontWeight", "semibold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionFixture fixture(c.bag);
    fixture.click(QString::fromLatin1(c.chip));
    EXPECT_EQ(fixture.stored.events, c.events);
    EXPECT_EQ(readString(fixture.stored.modifier.parameters, c.key, QString()), QString::fromLatin1(c.stored));
  }
  CaptionFixture empty({});
  // The chips fall back to Pop and Heavy, but an empty bag equals no preset, so the header says
  // Custom even though those two chips are the ones Bold Pop selects.
  EXPECT_EQ(empty.header(), QStringLiteral("Custom"));
  EXPECT_EQ(empty.selectedChips(),
            (QStringList{"inspector-caption-style-effect-pop", "inspector-caption-style-weight-heavy"}));
}

TEST(CaptionStyleEditorTest, KaraokeDropsAnExtraKey) {
  ModifierParameterBag bag = CaptionStyleModifier::parameters(CaptionPreset::karaoke);
  // No control shows this key, yet it is enough to break the match with Karaoke.
  bag.setValue(QStringLiteral("extra"), ModifierValue::makeBool(true));
  CaptionFixture fixture(bag);
  EXPECT_EQ(fixture.header(), QStringLiteral("Custom"));
  fixture.click("inspector-caption-style-preset-karaoke");
  // The tile replaces the bag instead of merging into it; a merge would leave "extra" behind and
  // the header would stay on Custom.
  EXPECT_EQ(fixture.stored.modifier.parameters, CaptionStyleModifier::parameters(CaptionPreset::karaoke));
  EXPECT_FALSE(fixture.stored.modifier.parameters.value("extra").has_value());
}

TEST(CaptionStyleEditorTest, WordsPerLineStoredAsADoubleReadsFourAndWritesAnInt) {
  // The key is read as an integer only. A double 6 is not converted but ignored, and the stepper
  // shows the default 4.
  CaptionFixture fixture(bagWith("maxWordsPerLine", ModifierValue::makeDouble(6)));
  const auto steppers = fixture.window->findChildren<VornFoundation::NumberStepper*>();
  VornFoundation::NumberStepper* words = nullptr;
  // The window holds several steppers, so the right one is picked by its label. The ASSERT guards
  // the dereferences below.
  for (auto* stepper : steppers)
    if (stepper->options().label == QStringLiteral("Words per Line")) words = stepper;
  ASSERT_NE(words, nullptr);
  EXPECT_DOUBLE_EQ(words->options().value.get(), 4);
  // Setting the binding directly skips the widget's input handling. The value goes in as a number
  // and must be stored as an integer, so the next read accepts it instead of falling back to 4.
  words->options().value.set(5);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("maxWordsPerLine")->intValue(), std::optional<qint64>(5));
  EXPECT_EQ(fixture.stored.events, QStringList{"write"});
}

TEST(CaptionStyleEditorTest, TheSwitchAnnouncesItsChangeAndTheSizeStepperDoesNot) {
  CaptionFixture fixture(CaptionStyleModifier::parameters(CaptionPreset::boldPop));
  auto* background = fixture.find<VornFoundation::Input::Switch>("inspector-caption-style-background-enabled");
  // Aims 12 pixels in from the bottom right corner instead of at the centre, where QTest clicks by
  // default.
  QTest::mouseClick(background, Qt::LeftButton, {}, background->rect().bottomRight() - QPoint(12, 12));
  EXPECT_EQ(fixture.stored.events, (QStringList{"began", "write"}));
  EXPECT_TRUE(readBool(fixture.stored.modifier.parameters, "backgroundEnabled", false));

  fixture.stored.events.clear();
  VornFoundation::NumberStepper* size = nullptr;
  for (auto* stepper : fixture.window->findChildren<VornFoundation::NumberStepper*>())
    if (stepper->options().label == QStringLiteral("Size")) size = stepper;
  ASSERT_NE(size, nullptr);
  // The write reaches the bag with no began before it, unlike the switch above.
  size->options().value.set(40);
  EXPECT_EQ(fixture.stored.events, QStringList{"write"});
  EXPECT_DOUBLE_EQ(readDouble(fixture.stored.modifier.parameters, "fontSize", 0), 40);
}

TEST(CaptionStyleEditorTest, ColourSwatchesMatchExactlyAndAlwaysWrite) {
  ModifierParameterBag bag = CaptionStyleModifier::parameters(CaptionPreset::boldPop);
  // The stroke colour is off black by 0.0001 in one component. There is no tolerance, so the black
  // swatch must not show as selected.
  bag.setValue("strokeColor", ModifierValue::makeColor({0, 0, 0.0001, 1}));
  CaptionFixture fixture(bag);
  // Called only for the check inside find: the swatch for the current colour has to exist.
  fixture.find<QWidget>("inspector-caption-style-color-strokecolor-current");
  auto* black = fixture.find<TextColorPresetButton>("inspector-caption-style-color-strokecolor-black");
  EXPECT_FALSE(black->isSelected());
  QTest::mouseClick(black, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_TRUE(black->isSelected());
  // The second click lands on a swatch that is already selected and still writes, which gives two
  // pairs of events. Tiles and chips stay silent in the same situation.
  QTest::mouseClick(black, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(fixture.stored.events, (QStringList{"began", "write", "began", "write"}));
  auto* linen = fixture.find<TextColorPresetButton>("inspector-caption-style-color-activefillcolor-linen");
  QTest::mouseClick(linen, Qt::LeftButton, {}, QPoint(12, 12));
  // Compares with the button's own colour, so the palette can change without breaking the test.
  EXPECT_EQ(fixture.stored.modifier.parameters.value("activeFillColor")->colorValue(),
            std::optional<ModifierColor>(linen->color()));
  // The background colour stays editable while the background is off.
  QTest::mouseClick(fixture.find<QWidget>("inspector-caption-style-color-backgroundcolor-ink"), Qt::LeftButton, {},
                    QPoint(12, 12));
  EXPECT_TRUE(fixture.stored.modifier.parameters.value("backgroundColor").has_value());
}

TEST(CaptionStyleEditorTest, ThePreviewTicksOnlyWhileShownAndAnimating) {
  struct Case {
    const char* name;
    ModifierParameterBag bag;
    bool animates;
  };
  // Motion can be switched off in two ways, by choosing no effect or by setting intensity to zero,
  // and each gets its own row.
  ModifierParameterBag still = CaptionStyleModifier::parameters(CaptionPreset::boldPop);
  still.setValue("effect", ModifierValue::makeString("none"));
  ModifierParameterBag quiet = CaptionStyleModifier::parameters(CaptionPreset::boldPop);
  quiet.setValue("intensity", ModifierValue::makeDouble(0));
  for (const Case& c : {Case{"pop", CaptionStyleModifier::parameters(CaptionPreset::boldPop), true},
                        Case{"no effect", still, false}, Case{"no intensity", quiet, false}}) {
    SCOPED_TRACE(c.name);
    CaptionFixture fixture(c.bag);
    CaptionStyleLivePreview* preview = fixture.view->livePreview();
    // A fixed clock makes the sample time predictable. The preview loops every 1.9 seconds, so
    // 1000 full loops plus 0.3 leave 0.3. A preview that does not animate ignores the clock and
    // stays at 0.85.
    preview->setClock([] { return 1000.0 * 1.9 + 0.3; });
    EXPECT_EQ(preview->animates(), c.animates);
    EXPECT_EQ(preview->isTicking(), c.animates);
    EXPECT_NEAR(preview->sampleTime(), c.animates ? 0.3 : 0.85, 1e-6);
    // Hiding must stop the ticking even in the row that animates, so a closed editor does no
    // repainting work.
    fixture.window->hide();
    EXPECT_FALSE(preview->isTicking());
  }
}

// The share of opaque pixels in each quarter of an image, left to right.
QList<double> inkByQuarter(const QImage& image) {
  QList<double> shares;
  for (int q = 0; q < 4; ++q) {
    int ink = 0, total = 0;
    // Integer bounds make the quarters meet without gap or overlap when the width is not a
    // multiple of four: a width of 10 splits at 2, 5 and 7. A pixel counts as ink when its alpha
    // is above 128, roughly half opaque.
    for (int x = image.width() * q / 4; x < image.width() * (q + 1) / 4; ++x)
      for (int y = 0; y < image.height(); ++y, ++total) ink += qAlpha(image.pixel(x, y)) > 128;
    // The lower limit of 1 avoids dividing by zero when a quarter has no pixels.
    shares << double(ink) / std::max(total, 1);
  }
  return shares;
}

TEST(CaptionStyleEditorTest, StillsOfTheSampleLine) {
  // Without an effect the line is drawn at rest, and 0.85 is the moment that the live preview also
  // shows when it is not animating.
  ModifierParameterBag none = CaptionStyleModifier::parameters(CaptionPreset::boldPop);
  none.setValue("effect", ModifierValue::makeString("none"));
  const QImage still = renderCaptionPreviewImage(none, captionLivePreviewClipID(), 0.85);
  ASSERT_FALSE(still.isNull());
  const auto crop = captionPreviewCropRect(makeCaptionPreviewClip(none, captionLivePreviewClipID()));
  ASSERT_TRUE(crop.has_value());
  // The image is cropped to the caption, and the fractional crop is widened outwards to whole
  // pixels, so the two sizes must match exactly.
  EXPECT_EQ(still.size(), crop->toAlignedRect().size());
  // Ink in each quarter shows that the line spans the image rather than only its first words being
  // drawn.
  for (double share : inkByQuarter(still)) EXPECT_GT(share, 0.02);
  // After the last word no line is active.
  EXPECT_TRUE(renderCaptionPreviewImage(CaptionStyleModifier::parameters(CaptionPreset::boldPop),
                                        captionLivePreviewClipID(), 1.6)
                  .isNull());

  const QImage karaoke = captionPresetThumbnail(CaptionPreset::karaoke);
  ASSERT_FALSE(karaoke.isNull());
  EXPECT_DOUBLE_EQ(karaoke.devicePixelRatio(), 2);
  // QImage copies that share pixel data have the same cache key, so equal keys mean that the
  // second call returned the stored thumbnail and did not render a new one.
  EXPECT_EQ(captionPresetThumbnail(CaptionPreset::karaoke).cacheKey(), karaoke.cacheKey());
  // Pinning the id to a literal keeps it the same on every run; a freshly generated id would fail.
  EXPECT_EQ(captionPresetTileClipID(CaptionPreset::pill), QUuid("{CA970000-0000-0000-0000-000000001004}"));
}

TEST(CaptionStyleEditorTest, TheFactoryMakesIt) {
  CountingModifier stored(QStringLiteral("caption.style"));
  QWidget parent;
  EXPECT_TRUE(ModifierEditorFactory::hasEditor("caption.style"));
  // Checking for the concrete class catches a factory that returns a different editor under this
  // id.
  EXPECT_NE(
      qobject_cast<CaptionStyleModifierView*>(ModifierEditorFactory::make("caption.style", stored.binding(), &parent)),
      nullptr);
}

}  // namespace
}  // namespace vorn::inspector
