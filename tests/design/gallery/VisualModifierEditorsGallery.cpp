/*
 * Adds gallery entries for the inspector's visual modifier editors, mostly one with default
 * parameters and one with a changed look. Each entry stores a kind id, a parameter bag and an
 * optional edit step, and nothing is built until its builder runs. The builder wraps the bag in a
 * new modifier, hands the editor a binding to it and then applies the edit. A separate prepare
 * step sizes the finished view. States are reached either by changing the bag beforehand or by
 * calling the view's own methods afterwards.
 */
#include "DesignGallery.h"

#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/visual/BlurModifierView.h"
#include "inspector/modifiers/visual/ColorAdjustModifierView.h"
#include "inspector/modifiers/visual/CropRotateModifierView.h"
#include "inspector/modifiers/visual/CurvesModifierView.h"
#include "inspector/modifiers/visual/FilmGrainModifierView.h"
#include "inspector/modifiers/visual/SpatialConformModifierView.h"
#include "inspector/modifiers/visual/TransformModifierView.h"
#include "modifiers/visual/BlurModifier.h"
#include "modifiers/visual/ColorAdjustModifier.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CurvesModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"
#include "modifiers/visual/SpatialConformModifier.h"
#include "modifiers/visual/TransformModifier.h"

#include <QUuid>
#include <QWidget>

#include <algorithm>

namespace vorn {
namespace {

using VornFoundation::Binding;

// Each call makes a modifier with a new id and its own stored binding, so editors built from the
// same bag do not write into each other.
Binding<Modifier> visualGalleryModifier(const QString& kindID, ModifierParameterBag parameters) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = kindID;
  modifier.parameters = std::move(parameters);
  return Binding<Modifier>::stored(modifier);
}

void visualGallerySize(QWidget* widget) {
  const int width = 300;
  // The tallest of three answers wins. heightForWidth returns -1 for a widget whose height does
  // not depend on its width, so the size hints are needed to keep the height usable.
  widget->resize(width, std::max({widget->heightForWidth(width), widget->sizeHint().height(),
                                  widget->minimumSizeHint().height()}));
}

// The bag is taken by value, so the defaults passed in stay unchanged and can serve several
// entries. Keys not listed keep the value they had.
ModifierParameterBag with(ModifierParameterBag bag, std::initializer_list<std::pair<const char*, ModifierValue>> set) {
  for (const auto& [key, value] : set) bag.setValue(QString::fromLatin1(key), value);
  return bag;
}

// View has to be named at the call, since it cannot be deduced from a lambda passed as `edit`. The
// builder captures the bag and the edit by value because it runs after this function has returned.
template <typename View>
DesignGallery::Entry visualEntry(const char* control, const char* state, const char* kind, ModifierParameterBag bag,
                                 std::function<void(View*)> edit = {}) {
  return {QString::fromLatin1(control), QString::fromLatin1(state),
          [kind = QString::fromLatin1(kind), bag, edit]() -> QWidget* {
            auto* view = new View(visualGalleryModifier(kind, bag));
            // An empty std::function would throw if called, hence the test. The edit sees a fully
            // constructed view that has not yet been sized.
            if (edit) edit(view);
            return view;
          },
          [](QWidget* widget) { visualGallerySize(widget); }};
}

void addVisualModifierEditors(QList<DesignGallery::Entry>& entries) {
  using namespace inspector;
  const ModifierParameterBag blur = BlurModifier::shared().defaultParameters();
  entries.append(visualEntry<BlurModifierView>("blur editor", "defaults", "filter.blur", blur));
  // Only these three values change; the rest of the blur bag stays at its defaults.
  entries.append(visualEntry<BlurModifierView>("blur editor", "zoom", "filter.blur",
                                               with(blur, {{"type", ModifierValue::makeString(QStringLiteral("zoom"))},
                                                           {"radius", ModifierValue::makeDouble(18)},
                                                           {"centerX", ModifierValue::makeDouble(0.3)}})));

  const ModifierParameterBag color = ColorAdjustModifier::shared().defaultParameters();
  entries.append(
      visualEntry<ColorAdjustModifierView>("color adjust editor", "defaults", "image.brightnessContrast", color));
  entries.append(visualEntry<ColorAdjustModifierView>("color adjust editor", "grade open", "image.brightnessContrast",
                                                      with(color, {{"brightness", ModifierValue::makeDouble(0.12)},
                                                                   {"temperature", ModifierValue::makeDouble(24)},
                                                                   {"shadows", ModifierValue::makeDouble(-15)}})));

  const ModifierParameterBag crop = CropRotateModifier::shared().defaultParameters();
  entries.append(visualEntry<CropRotateModifierView>("crop rotate editor", "defaults", "image.croprotate", crop));
  entries.append(visualEntry<CropRotateModifierView>(
      "crop rotate editor", "16 by 9 flipped", "image.croprotate", crop, [](CropRotateModifierView* view) {
        // These calls act on the view, not the bag, so the entry starts from the crop defaults and
        // shows what the preset, the flip and the turn leave, in that order.
        view->selectAspectPreset(CropRotateGeometry::AspectPreset::landscape16x9);
        view->toggleFlip(true);
        view->rotateOrientation(1);
      }));

  const ModifierParameterBag curves = CurvesModifier::shared().defaultParameters();
  auto named = [](CurvesModifierView* view) { view->setObjectName(QStringLiteral("inspector-curves")); };
  entries.append(visualEntry<CurvesModifierView>("curves editor", "identity", "image.curves", curves, named));
  // Starting from identity leaves the curves not set here unchanged. The master curve is an S
  // shape: 0.3 drops to 0.22 and 0.7 rises to 0.82, while the ends move in to 0.05 and 0.96. Blue
  // has two points only, which squeezes its range to 0.1 to 0.9.
  CurveData shaped = CurveData::identity();
  shaped.master = {{0, 0.05}, {0.3, 0.22}, {0.7, 0.82}, {1, 0.96}};
  shaped.blue = {{0, 0.1}, {1, 0.9}};
  // This bag is built from scratch and holds just the curves value, unlike the entries that change
  // a copy of the defaults.
  entries.append(visualEntry<CurvesModifierView>("curves editor", "shaped", "image.curves",
                                                 {{{QStringLiteral("curves"), ModifierValue::makeCurve(shaped)}}},
                                                 named));

  const ModifierParameterBag grain = FilmGrainModifier::shared().defaultParameters();
  entries.append(visualEntry<FilmGrainModifierView>("film grain editor", "defaults", "filter.filmGrain", grain));
  entries.append(visualEntry<FilmGrainModifierView>(
      "film grain editor", "color", "filter.filmGrain",
      with(grain, {{"monochrome", ModifierValue::makeBool(false)}, {"redBalance", ModifierValue::makeDouble(1.2)}})));

  const ModifierParameterBag transform = TransformModifier::shared().defaultParameters();
  entries.append(visualEntry<TransformModifierView>("transform editor", "defaults", "transform.2d", transform));
  // Both scales are 1.5, so the picture keeps its proportions while the rotation is 90.
  entries.append(visualEntry<TransformModifierView>("transform editor", "scaled", "transform.2d",
                                                    with(transform, {{"scaleX", ModifierValue::makeDouble(1.5)},
                                                                     {"scaleY", ModifierValue::makeDouble(1.5)},
                                                                     {"rotation", ModifierValue::makeDouble(90)}})));

  entries.append(visualEntry<SpatialConformModifierView>("fit editor", "fit", "video.spatialConform",
                                                         SpatialConformModifier::shared().defaultParameters()));
  // The bag holds only the mode, so the view has to cope with the other parameters being absent.
  entries.append(visualEntry<SpatialConformModifierView>(
      "fit editor", "fill", "video.spatialConform",
      {{{QStringLiteral("mode"), ModifierValue::makeString(QStringLiteral("fill"))}}}));
}

// Only the function's address is handed over here, during static initialisation; the default bags
// are fetched when addVisualModifierEditors itself is called.
const bool visualModifierEditorsRegistered =
    DesignGallery::addSection(QStringLiteral("60-visual-modifier-editors"), &addVisualModifierEditors);

}  // namespace
}  // namespace vorn
