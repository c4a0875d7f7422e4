/*
 * Builds sample states of the property tile grid, the single property tile and the property
 * editor, and registers them as one gallery section. Small helpers make the field descriptions,
 * wrap them in a view with callbacks that do nothing, and put the view in a panel-coloured frame.
 * That frame function lies outside the unnamed namespace because other galleries use it too. The
 * entries capture their fields by value, so the builders can run after the registering function
 * has returned.
 */
#include "DesignGallery.h"
#include "GenerationGalleryFrame.h"

#include "design/tokens/Palette.h"
#include "generation/views/PropertyEditorOverlay.h"
#include "generation/views/PropertyTileGrid.h"
#include "generation/views/PropertyValueTile.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

#include <memory>

namespace vorn {

// A panel-coloured frame of a fixed width around one view, as high as the view needs.
QWidget* generationGalleryFrame(const QString& name, int width, QWidget* content) {
  // The frame has no parent, so whoever receives it owns it; adding the content to its layout
  // makes the content its child.
  auto* frame = new QWidget;
  frame->setObjectName(name);
  // Without this a plain child widget would not paint the palette's window colour by itself.
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Palette::background());
  frame->setPalette(palette);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(content);
  frame->setFixedWidth(width);
  // The height is taken once, from the content as it is now: a view asking for 100 gets a frame of
  // 124 with the two margins of 12. Content that grows later does not enlarge the frame.
  frame->setFixedHeight(layout->sizeHint().height());
  // Applies the geometry right away, as the frame may not have been shown yet.
  layout->activate();
  return frame;
}

namespace {

using V = GenerationPropertyValue;

// Sets just the three basics; range, unit, options and default are added by the callers where a
// state needs them.
CanonicalField galleryField(const char* key, const char* label, CanonicalFieldType type) {
  CanonicalField field;
  field.key = QString::fromLatin1(key);
  field.label = QString::fromLatin1(label);
  field.type = type;
  return field;
}

// The order is relied on below, where single fields are taken by index: style is 0, quality 3,
// seed 4 and negativePrompt 5. A field inserted in between would shift them.
QList<CanonicalField> draftFields() {
  CanonicalField style = galleryField("style", "Style", CanonicalFieldType::enum_);
  style.options = QList<QString>{"vivid", "natural", "cinematic"};
  CanonicalField duration = galleryField("duration", "Duration", CanonicalFieldType::number);
  duration.min = 2;
  duration.max = 12;
  duration.unit = QStringLiteral("seconds");
  duration.defaultValue = V::number(5);
  CanonicalField audio = galleryField("generateAudio", "Generate Audio", CanonicalFieldType::boolean);
  CanonicalField quality = galleryField("quality", "Quality", CanonicalFieldType::enum_);
  // A required field with a single option leaves nothing to choose; the "fixed" editor entry is
  // built from it.
  quality.options = QList<QString>{"standard"};
  quality.required = true;
  CanonicalField seed = galleryField("seed", "Seed", CanonicalFieldType::number);
  CanonicalField negative = galleryField("negativePrompt", "Negative Prompt", CanonicalFieldType::text);
  return {style, duration, audio, quality, seed, negative};
}

// The open menu is given as a stored binding, which carries its own value, so no outside state has
// to be kept alive for the grid. With nullopt no menu is open.
QWidget* draftGrid(std::optional<GenerationPromptMenuID> menu, QList<CanonicalField> fields, QMap<QString, V> values) {
  return new PropertyTileGrid({std::move(fields),
                               std::move(values),
                               VornFoundation::Binding<std::optional<GenerationPromptMenuID>>::stored(menu),
                               {},
                               {},
                               {}});
}

// A single tile in one state, hovered when asked.
QWidget* tileFrame(CanonicalField field, std::optional<V> value, bool open, bool invalid, bool removable) {
  PropertyValueTileOptions options;
  // The shape is worked out before the field is moved into the options on the next line;
  // afterwards the parameter can no longer be relied on.
  options.shape = GenerationPropertyShape::of(field);
  options.field = std::move(field);
  options.value = std::move(value);
  options.isOpen = open;
  options.isInvalid = invalid;
  options.onTap = [] {};
  // Removal is offered through the presence of this callback, not through a flag, so it stays
  // unset for a tile that is not removable.
  if (removable) options.onRemove = [] {};
  // A switch needs a callback of its own besides the tap.
  if (options.shape.kind() == GenerationPropertyShape::Kind::toggle) options.onToggle = [](bool) {};
  auto* tile = new PropertyValueTile(std::move(options));
  return generationGalleryFrame(QStringLiteral("generation-property-tile"), 220, tile);
}

void hoverTile(QWidget* frame) {
  auto* tile = frame->findChild<PropertyValueTile*>();
  // Simulates the pointer entering the tile, so the hover does not depend on where the real cursor
  // is. sendEvent delivers at once and does not take ownership, which is why the event can live on
  // the stack.
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
  QCoreApplication::sendEvent(tile, &enter);
}

QWidget* editorFrame(CanonicalField field, std::optional<V> value) {
  QMap<QString, V> values;
  // No value means no key in the map at all, which is how the editor is told that the property is
  // unset.
  if (value) values.insert(field.key, *value);
  auto* overlay = new PropertyEditorOverlay({field, values, 300, {}, {}, {}, {}});
  // The width is the editor's 300 plus the frame's two margins of 12.
  return generationGalleryFrame(QStringLiteral("generation-property-editor"), 324, overlay);
}

void addGenerationPropertyTiles(QList<DesignGallery::Entry>& entries) {
  using DesignGallery::Entry;
  entries.append({QStringLiteral("PropertyTileGrid"),
                  QStringLiteral("draft"),
                  [] {
                    // The open menu belongs to style, which has no value, like quality; the other
                    // four fields have one. Duration is set to 8, unlike its default of 5.
                    return generationGalleryFrame(
                        QStringLiteral("generation-property-tiles"), 400,
                        draftGrid(GenerationPromptMenuID::propertyEditor("style"), draftFields(),
                                  {{"duration", V::number(8)},
                                   {"generateAudio", V::boolean(true)},
                                   {"seed", V::number(1234567890)},
                                   {"negativePrompt", V::string("blurry hands, text overlays, watermark")}}));
                  },
                  {}});
  entries.append({QStringLiteral("PropertyTileGrid"),
                  QStringLiteral("empty"),
                  [] {
                    return generationGalleryFrame(QStringLiteral("generation-property-tiles"), 400,
                                                  draftGrid(std::nullopt, {}, {}));
                  },
                  {}});

  // Runs from 10 to 50 in steps of 5 with a default of 30. The tiles below use 30, the default
  // itself, and 35, which is 10 plus five steps.
  CanonicalField steps = galleryField("steps", "Steps", CanonicalFieldType::number);
  steps.min = 10;
  steps.max = 50;
  steps.step = 5;
  steps.defaultValue = V::number(30);
  CanonicalField loop = galleryField("loop", "Loop", CanonicalFieldType::boolean);
  entries.append({QStringLiteral("PropertyValueTile"),
                  QStringLiteral("rest-removable"),
                  [=] { return tileFrame(steps, V::number(35), false, false, true); },
                  {}});
  entries.append({QStringLiteral("PropertyValueTile"), QStringLiteral("hovered"),
                  [=] { return tileFrame(steps, V::number(30), false, false, true); }, &hoverTile});
  entries.append({QStringLiteral("PropertyValueTile"),
                  QStringLiteral("open"),
                  [=] { return tileFrame(steps, std::nullopt, true, false, false); },
                  {}});
  // 35 is in range and on a step, so the invalid look comes purely from the flag handed in, not
  // from the value.
  entries.append({QStringLiteral("PropertyValueTile"),
                  QStringLiteral("invalid"),
                  [=] { return tileFrame(steps, V::number(35), true, true, false); },
                  {}});
  entries.append({QStringLiteral("PropertyValueTile"),
                  QStringLiteral("switch-off"),
                  [=] { return tileFrame(loop, V::boolean(false), false, false, true); },
                  {}});

  CanonicalField style = draftFields().at(0);
  CanonicalField ratio = galleryField("aspectRatio", "Aspect Ratio", CanonicalFieldType::enum_);
  ratio.options = QList<QString>{"16:9", "9:16", "1:1", "4:3", "21:9"};
  ratio.defaultValue = V::string("16:9");
  // Allows just the four values 5, 10, 15 and 20.
  CanonicalField clip = galleryField("duration", "Duration", CanonicalFieldType::number);
  clip.min = 5;
  clip.max = 20;
  clip.step = 5;
  clip.unit = QStringLiteral("seconds");
  // Shares its key with the field above but spans 0 to 600 with no step. Its editor entry uses 95
  // seconds, which is 1 minute 35.
  CanonicalField length = galleryField("duration", "Duration", CanonicalFieldType::number);
  length.min = 0;
  length.max = 600;
  length.unit = QStringLiteral("seconds");
  CanonicalField seed = draftFields().at(4);
  CanonicalField voice = galleryField("voice", "Voice", CanonicalFieldType::text);
  CanonicalField negative = draftFields().at(5);
  CanonicalField quality = draftFields().at(3);
  // One row per editor variant. The field and the value together decide what is shown; the row's
  // name is just the label of the state.
  const std::pair<const char*, std::function<QWidget*()>> editors[] = {
      {"options", [=] { return editorFrame(style, V::string("natural")); }},
      {"ratios", [=] { return editorFrame(ratio, V::string("9:16")); }},
      {"discrete-numbers", [=] { return editorFrame(clip, V::integer(10)); }},
      {"slider", [=] { return editorFrame(steps, V::number(35)); }},
      {"clock-number", [=] { return editorFrame(length, V::number(95)); }},
      {"seed", [=] { return editorFrame(seed, V::number(421337)); }},
      {"line", [=] { return editorFrame(voice, V::string("en-GB")); }},
      {"text-area", [=] { return editorFrame(negative, std::nullopt); }},
      {"fixed", [=] { return editorFrame(quality, std::nullopt); }},
  };
  for (const auto& [state, build] : editors) {
    // Copies the builder into the entry, since the table ends with this function.
    entries.append({QStringLiteral("PropertyTileEditor"), QString::fromLatin1(state), build, {}});
  }
}

// Initialising the constant performs the registration.
const bool registered =
    DesignGallery::addSection(QStringLiteral("51-generation-property-tiles"), &addGenerationPropertyTiles);

}  // namespace
}  // namespace vorn
