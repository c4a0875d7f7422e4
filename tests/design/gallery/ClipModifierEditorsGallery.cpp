/*
 * Adds pictures of seven clip modifier editors to the design gallery, each with default parameters
 * and in at least one other state. The constant at the end registers addClipModifierEditors, which
 * takes each modifier's default bag, overrides some values through clipBag and turns the result
 * into an entry with clipEntry. An entry carries two functions: the first builds a host widget
 * with its environment and a view on a new modifier, the second settles the layout and sizes that
 * same widget, so it has to run later. Filling the list builds no widgets.
 */
#include "DesignGallery.h"

#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/ChromaKeyModifierView.h"
#include "inspector/modifiers/clip/FPSChangeModifierView.h"
#include "inspector/modifiers/clip/FadeInOutModifierView.h"
#include "inspector/modifiers/clip/HandheldModifierView.h"
#include "inspector/modifiers/clip/LUTModifierView.h"
#include "inspector/modifiers/clip/OpacityModifierView.h"
#include "inspector/modifiers/clip/SpeedChangeModifierView.h"
#include "modifiers/clip/ChromaKeyModifier.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/clip/FadeInOutModifier.h"
#include "modifiers/clip/HandheldModifier.h"
#include "modifiers/clip/LUTModifier.h"
#include "modifiers/clip/OpacityModifier.h"
#include "modifiers/clip/SpeedChangeModifier.h"

#include <QCoreApplication>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vorn {
namespace {

using VornFoundation::Binding;

// The environment a gallery host gives its editor: the inspector's values for the clip being edited.
struct ClipGalleryEnvironment {
  // Left empty for the "no timeline" picture; clipEntry still writes the empty value into the
  // host's environment.
  std::optional<double> timelineRate;
  std::optional<double> clipDuration;
  bool fadeInSuppressed = false;
};

// Takes the bag by value and changes that copy, so the default bag a caller passes in can serve
// several entries unchanged. If a key were listed twice, the later value would be set last.
ModifierParameterBag clipBag(ModifierParameterBag bag,
                             std::initializer_list<std::pair<const char*, ModifierValue>> set) {
  for (const auto& [key, value] : set) bag.setValue(QString::fromLatin1(key), value);
  return bag;
}

// View appears only inside the type of edit, so it can't be deduced from a lambda and callers name
// it explicitly. The lambda captures copies of all its inputs, which lets it run long after the
// caller's bags are gone.
template <typename View>
DesignGallery::Entry clipEntry(const char* control, const char* state, const char* kind, ModifierParameterBag bag,
                               ClipGalleryEnvironment environment = {}, std::function<void(View*)> edit = {}) {
  const QString name = QString::fromLatin1(control);
  return {
      name, QString::fromLatin1(state),
      [name, kind = QString::fromLatin1(kind), bag, environment, edit]() -> QWidget* {
        using namespace inspector;
        // Created without a parent, so whoever receives the widget owns it; the view goes with it
        // as its child.
        auto* host = new QWidget;
        // Names the picture.
        host->setObjectName(QStringLiteral("inspector-") + name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        using VornFoundation::ViewEnvironment;
        // The environment is set before the view is constructed, so the values are already on the
        // host if the view reads them in its constructor.
        ViewEnvironment::set(host, InspectorEnvironment::projectFrameRate, environment.timelineRate);
        ViewEnvironment::set(host, InspectorEnvironment::editingClipDuration, environment.clipDuration);
        ViewEnvironment::set(host, InspectorEnvironment::editingClipFadeInSuppressed, environment.fadeInSuppressed);
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        Modifier modifier;
        modifier.id = QUuid::createUuid();
        modifier.kindID = kind;
        modifier.parameters = bag;
        auto* view = new View(Binding<Modifier>::stored(modifier), host);
        layout->addWidget(view);
        // Runs last, on a complete view inside its layout, for states that are set by a call on
        // the view and not by a parameter, such as the matte.
        if (edit) edit(view);
        return host;
      },
      [](QWidget* widget) {
        // Wrapped texts measure their height only once polished.
        widget->ensurePolished();
        // A null receiver means pending layout requests are delivered for all widgets, nested ones
        // included, so the heights read below are current.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int width = 300;
        // heightForWidth is -1 when a widget has no width-dependent height, so the hints take over
        // then. With 220 from it, 180 from the size hint and 200 from the minimum, the widget
        // becomes 300 by 220.
        widget->resize(width, std::max({widget->heightForWidth(width), widget->sizeHint().height(),
                                        widget->minimumSizeHint().height()}));
      }};
}

ModifierValue clipDouble(double value) { return ModifierValue::makeDouble(value); }

void addClipModifierEditors(QList<DesignGallery::Entry>& entries) {
  using namespace inspector;
  const ModifierParameterBag key = ChromaKeyModifier::shared().defaultParameters();
  entries.append(clipEntry<ChromaKeyModifierView>("chroma key editor", "defaults", "filter.chromaKey", key));
  entries.append(clipEntry<ChromaKeyModifierView>(
      "chroma key editor", "keyed, matte", "filter.chromaKey",
      clipBag(key, {{"keyColor", ModifierValue::makeColor(ModifierColor{0.1, 0.85, 0.25, 1})},
                    {"tolerance", clipDouble(0.42)}}),
      {}, [](ChromaKeyModifierView* view) { view->showMatte(true); }));

  const ModifierParameterBag fps = FPSChangeModifier::shared().defaultParameters();
  entries.append(clipEntry<FPSChangeModifierView>("frame rate editor", "no timeline", "video.fps", fps));
  entries.append(clipEntry<FPSChangeModifierView>("frame rate editor", "30 on a 24 fps timeline", "video.fps", fps,
                                                  {24.0, std::nullopt, false}));
  // Sets the modifier's rate to 24, equal to the timeline's 24, while the entry before keeps the
  // default rate on the same timeline.
  entries.append(clipEntry<FPSChangeModifierView>("frame rate editor", "cinematic on a 24 fps timeline", "video.fps",
                                                  clipBag(fps, {{"fps", clipDouble(24)}}),
                                                  {24.0, std::nullopt, false}));

  const ModifierParameterBag handheld = HandheldModifier::shared().defaultParameters();
  entries.append(clipEntry<HandheldModifierView>("handheld editor", "defaults", "video.handheld", handheld));
  entries.append(clipEntry<HandheldModifierView>("handheld editor", "custom", "video.handheld",
                                                 clipBag(handheld, {{"amount", clipDouble(40)}})));

  const ModifierParameterBag lut = LUTModifier::shared().defaultParameters();
  entries.append(clipEntry<LUTModifierView>("lut editor", "defaults", "video.lut", lut));
  entries.append(clipEntry<LUTModifierView>(
      "lut editor", "warm shift", "video.lut",
      clipBag(lut,
              {{"lutName", ModifierValue::makeString(QStringLiteral("Warm Shift"))}, {"strength", clipDouble(0.7)}})));

  const ModifierParameterBag fade = FadeInOutModifier::shared().defaultParameters();
  entries.append(
      clipEntry<FadeInOutModifierView>("fade editor", "defaults", "transition.fade", fade, {std::nullopt, 4.0, false}));
  // The fades take 1.2 and 0.8 of a duration of 4.0, so they add up to 2.0 and don't meet. The
  // final true marks the fade in as suppressed although the bag still holds a value for it.
  entries.append(clipEntry<FadeInOutModifierView>(
      "fade editor", "ease in out, fade in by transition", "transition.fade",
      clipBag(fade, {{"fadeIn", clipDouble(1.2)},
                     {"fadeOut", clipDouble(0.8)},
                     {"fadeCurve", ModifierValue::makeString(QStringLiteral("easeInOut"))}}),
      {std::nullopt, 4.0, true}));

  const ModifierParameterBag opacity = OpacityModifier::shared().defaultParameters();
  entries.append(clipEntry<OpacityModifierView>("opacity editor", "defaults", "video.opacity", opacity));
  entries.append(clipEntry<OpacityModifierView>("opacity editor", "45%", "video.opacity",
                                                clipBag(opacity, {{"opacity", clipDouble(0.45)}})));

  const ModifierParameterBag speed = SpeedChangeModifier::shared().defaultParameters();
  entries.append(clipEntry<SpeedChangeModifierView>("speed editor", "defaults", "video.speed", speed));
  entries.append(clipEntry<SpeedChangeModifierView>("speed editor", "2x", "video.speed",
                                                    clipBag(speed, {{"speed", clipDouble(2)}})));
}

// Exists for its initialiser, which makes the registration during static initialisation. The
// language leaves the order between source files open, so this section can't count on another one
// being registered first.
const bool clipModifierEditorsRegistered =
    DesignGallery::addSection(QStringLiteral("61-clip-modifier-editors"), &addClipModifierEditors);

}  // namespace
}  // namespace vorn
