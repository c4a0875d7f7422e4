/*
 * Builds the gallery pictures of the inspector's modifier editors, from a single slider row to the
 * audio, text and caption editors. An editor's factory puts a modifier in a stored binding, hands
 * it to the view, brings the view into the wanted look through a filled parameter bag or the
 * view's own controls, and sizes it last. Some audio pictures first receive a made-up take through
 * a waveform cache that they share. Caption samples are held still by a fixed clock. The section
 * registers itself while static objects are initialised.
 */
#include "DesignGallery.h"

#include "design/property/PropertySlider.h"
#include "editor/WaveformCache.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/audio/AudioEQModifierView.h"
#include "inspector/modifiers/audio/AudioEnvironmentModifierView.h"
#include "inspector/modifiers/audio/AudioGainModifierView.h"
#include "inspector/modifiers/audio/AudioSpeedModifierView.h"
#include "inspector/modifiers/audio/AudioVolumeModifierView.h"
#include "inspector/modifiers/text/CaptionStyleModifierView.h"
#include "inspector/modifiers/text/CaptionStylePreview.h"
#include "inspector/modifiers/text/TextStyleModifierView.h"
#include "modifiers/audio/AudioEnvironmentModifier.h"
#include "modifiers/text/CaptionStyleModifier.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {
namespace {

using VornFoundation::Binding;

// A modifier the editor owns for the length of the picture.
Binding<Modifier> galleryModifier(const QString& kindID, ModifierParameterBag parameters = {}) {
  // The "defaults" entries for gain, volume, speed and text style pass no parameters, so those
  // editors start from an empty bag, with no stored values to read. The binding keeps its own
  // modifier, so edits made through a view stay within that one picture.
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = kindID;
  modifier.parameters = std::move(parameters);
  return Binding<Modifier>::stored(modifier);
}

QWidget* sized(QWidget* widget, int width) {
  // `heightForWidth` returns -1 for a widget whose height does not depend on its width, and the
  // maximum then falls back to the size hint. Call this after the view has been put in its final
  // state, because both heights can change with what it shows.
  widget->resize(width, std::max(widget->heightForWidth(width), widget->sizeHint().height()));
  return widget;
}

// The picture at `width`, tall enough for the layout's minimum: a slider row that falls back to its stacked
// arrangement needs more than its height for the width says.
void fitToMinimum(QWidget* widget, int width) {
  // Used as the fourth member of the environment and caption entries, where it works on the widget
  // that the factory has already built and sized. The width stays as given and only the height can
  // grow beyond what `sized` chose.
  widget->resize(width, std::max({widget->heightForWidth(width), widget->sizeHint().height(),
                                  widget->minimumSizeHint().height()}));
}

// A caption editor whose live sample stands at 0.6 s of its loop, so the picture is the same on every run.
QWidget* sizedCaption(inspector::CaptionStyleModifierView* view, int width) {
  // The clock is replaced before the view is sized and returned, so the sample has its fixed time
  // before the first paint.
  view->livePreview()->setClock([] { return 0.6; });
  return sized(view, width);
}

// A waveform cache holding one loud take, and that take as the edited clip's sound, in `editor`'s environment.
QWidget* withWaveform(QWidget* editor) {
  class LoudTake final : public WaveformEnvelopeSource {
   public:
    // Ignores the path and calls `done` before returning, so no file has to exist and no thread is
    // involved. It fills exactly as many peaks as were asked for.
    void load(const QString&, int targetCount, Done done) override {
      WaveformEnvelope envelope;
      for (int i = 0; i < targetCount; ++i) {
        // A cubed sine gives narrow swells about 150 points apart, between 0.15 and 0.60, and a
        // faster ripple adds up to 0.08 to the upper peaks. At i = 0 the upper peak is 0.15 and
        // the lower one 0.1275; at i = 75 they are about 0.62 and 0.51.
        const float beat = 0.15f + 0.45f * float(std::pow(std::abs(std::sin(i * 0.021)), 3.0));
        envelope.maxPeaks.append(beat + 0.08f * float(std::sin(i * 0.37) * std::sin(i * 0.37)));
        envelope.minPeaks.append(beat * 0.85f);
      }
      envelope.duration = 20;
      done(envelope);
    }
  };
  // One cache serves every picture that calls this and lives until the program ends. It has to
  // outlive the editors, because they are handed only a QPointer, which does not keep it alive.
  static const std::shared_ptr<WaveformCache> cache =
      WaveformCache::create({nullptr, std::make_shared<LoudTake>(), {}, nullptr});
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/gallery/take.wav"));
  // Asks for the envelope ahead of the editor so that the cache already knows the take. The result
  // itself is not needed here, hence the empty callback.
  cache->envelope(url, 2000, nullptr, [](std::optional<WaveformEnvelope>) {});
  // Lets any delivery that the cache has queued on the event loop arrive now, before the editor is
  // drawn.
  QCoreApplication::processEvents();
  VornFoundation::ViewEnvironment::set(editor, inspector::InspectorEnvironment::waveformCache,
                                       QPointer<WaveformCache>(cache.get()));
  // Must carry the same url as the request above, since that is what ties the edited clip to the
  // envelope in the cache.
  VornFoundation::ViewEnvironment::set(editor, inspector::InspectorEnvironment::editingClipAudioSource,
                                       std::optional<inspector::EditingClipAudioSource>({url, 2, 12}));
  return editor;
}

// An entry is a component name, a state name, a factory and an optional function that is given the
// built widget. Factories whose view needs a waveform or a changed control follow one order: build
// the view, install the waveform, change the control, then size.
void addModifierEditors(QList<DesignGallery::Entry>& entries) {
  entries.append({"modifier slider row",
                  "defaults",
                  [] {
                    return sized(
                        new inspector::ModifierSliderRow({QStringLiteral("Intensity"), Binding<double>::stored(0.6), 0,
                                                          1, 1.0, 0.05, true, inspector::percentLabel}),
                        280);
                  },
                  {}});
  entries.append({"audio gain editor",
                  "defaults",
                  [] { return sized(new inspector::AudioGainModifierView(galleryModifier("audio.gain")), 300); },
                  {}});
  entries.append({"audio gain editor",
                  "boosted and clipping",
                  [] {
                    // The take's upper peaks reach at most 0.68, so a gain factor above about 1.47
                    // (1 / 0.68) is what pushes them past 1.0.
                    auto* view = new inspector::AudioGainModifierView(galleryModifier("audio.gain"));
                    withWaveform(view);
                    view->applyQuickGain(6.0);
                    return sized(view, 300);
                  },
                  {}});
  entries.append({"audio gain editor",
                  "cut",
                  [] {
                    auto* view = new inspector::AudioGainModifierView(galleryModifier("audio.gain"));
                    withWaveform(view);
                    // Goes through the same quick-gain call as the boosted picture, with the sign
                    // turned, so the two differ only in the gain applied.
                    view->applyQuickGain(-12.0);
                    return sized(view, 300);
                  },
                  {}});
  entries.append({"audio eq editor",
                  "flat",
                  [] { return sized(new inspector::AudioEQModifierView(galleryModifier("audio.eq")), 280); },
                  {}});
  entries.append(
      {"audio eq editor",
       "shaped",
       [] {
         ModifierParameterBag bag;
         // Raised and lowered bands alternate in strength, from -9 to 6, so the picture shows both
         // sides of the flat line next to the "flat" entry. The text after `band_` is part of the
         // parameter key and has to match what the editor reads.
         const std::pair<const char*, double> gains[] = {
             {"band_80", 4.5}, {"band_250", -3.0}, {"band_1000", 6.0}, {"band_4000", 1.5}, {"band_12000", -9.0}};
         for (const auto& [key, gain] : gains) bag.setValue(QString::fromLatin1(key), ModifierValue::makeDouble(gain));
         return sized(new inspector::AudioEQModifierView(galleryModifier("audio.eq", bag)), 280);
       },
       {}});
  entries.append({"audio environment editor", "small room",
                  [] {
                    // Unlike the gain and volume defaults, this starts from the modifier's own
                    // default parameters, so the bag already holds a full set of values.
                    return sized(new inspector::AudioEnvironmentModifierView(galleryModifier(
                                     "audio.environment", AudioEnvironmentModifier::shared().defaultParameters())),
                                 300);
                  },
                  [](QWidget* widget) { fitToMinimum(widget, 300); }});
  entries.append({"audio environment editor", "custom with the eq open",
                  [] {
                    // The order counts: the defaults fill the bag, the preset is laid over them,
                    // and the single diffusion change comes last so that the preset cannot
                    // overwrite it. That last value is what takes the settings off the preset.
                    ModifierParameterBag bag = AudioEnvironmentModifier::shared().defaultParameters();
                    AudioEnvironmentModifier::apply(AudioEnvironmentModifier::preset("cathedral"), bag);
                    bag.setValue("diffusion", ModifierValue::makeDouble(55));
                    auto* view = new inspector::AudioEnvironmentModifierView(galleryModifier("audio.environment", bag));
                    // Opened before sizing, so that the measured height includes the EQ part.
                    view->toggleEQ();
                    return sized(view, 300);
                  },
                  [](QWidget* widget) { fitToMinimum(widget, 300); }});
  entries.append({"audio volume editor",
                  "defaults",
                  [] { return sized(new inspector::AudioVolumeModifierView(galleryModifier("audio.volume")), 300); },
                  {}});
  entries.append({"audio volume editor",
                  "at half",
                  [] {
                    auto* view = new inspector::AudioVolumeModifierView(galleryModifier("audio.volume"));
                    withWaveform(view);
                    // Writes through the slider's own binding instead of preparing a parameter
                    // bag, so the value takes the path that the control itself uses.
                    view->slider()->options().value.set(50);
                    return sized(view, 300);
                  },
                  {}});
  entries.append({"audio volume editor",
                  "muted at half",
                  [] {
                    auto* view = new inspector::AudioVolumeModifierView(galleryModifier("audio.volume"));
                    withWaveform(view);
                    view->slider()->options().value.set(50);
                    // Mutes only after the level has been set, so the picture shows a muted editor
                    // that still has 50 behind it. As a toggle it relies on the fresh modifier
                    // starting out unmuted.
                    view->toggleMute();
                    return sized(view, 300);
                  },
                  {}});
  entries.append({"text style editor",
                  "defaults",
                  [] { return sized(new inspector::TextStyleModifierView(galleryModifier("text.style")), 320); },
                  {}});
  entries.append({"text style editor",
                  "bold vorn centred",
                  [] {
                    // Only these four parameters are stored; any other style setting is left to
                    // the editor's fallback. The colour components run from 0 to 1, so 0.639,
                    // 0.227 and 0.322 stand for about 163, 58 and 82 out of 255.
                    ModifierParameterBag bag;
                    bag.setValue("bold", ModifierValue::makeBool(true));
                    bag.setValue("alignment", ModifierValue::makeString("Center"));
                    bag.setValue("fontSize", ModifierValue::makeDouble(28));
                    bag.setValue("color", ModifierValue::makeColor({0.639, 0.227, 0.322, 1}));
                    return sized(new inspector::TextStyleModifierView(galleryModifier("text.style", bag)), 320);
                  },
                  {}});
  entries.append({"caption style editor", "bold pop",
                  [] {
                    return sizedCaption(
                        new inspector::CaptionStyleModifierView(galleryModifier(
                            "caption.style", CaptionStyleModifier::parameters(CaptionStyleModifier::Preset::boldPop))),
                        320);
                  },
                  [](QWidget* widget) { fitToMinimum(widget, 320); }});
  entries.append({"caption style editor", "custom karaoke with a background",
                  [] {
                    // Starts from the full karaoke set and then changes two values, so the result
                    // no longer equals the preset.
                    ModifierParameterBag bag = CaptionStyleModifier::parameters(CaptionStyleModifier::Preset::karaoke);
                    bag.setValue("backgroundEnabled", ModifierValue::makeBool(true));
                    bag.setValue("fontWeight", ModifierValue::makeString("semibold"));
                    return sizedCaption(new inspector::CaptionStyleModifierView(galleryModifier("caption.style", bag)),
                                        320);
                  },
                  [](QWidget* widget) { fitToMinimum(widget, 320); }});
  entries.append({"audio speed editor",
                  "defaults",
                  [] { return sized(new inspector::AudioSpeedModifierView(galleryModifier("audio.speed")), 300); },
                  {}});
  entries.append({"audio speed editor",
                  "custom rate",
                  [] {
                    auto* view = new inspector::AudioSpeedModifierView(galleryModifier("audio.speed"));
                    // Set on the custom slider's binding, as the volume entries do, so the rate is
                    // in place before the view is measured.
                    view->customSlider()->options().value.set(1.35);
                    return sized(view, 300);
                  },
                  {}});
}

// The initialiser does the registering; the constant only gives it a place to run.
const bool modifierEditorsRegistered =
    DesignGallery::addSection(QStringLiteral("60-modifier-editors"), &addModifierEditors);

}  // namespace
}  // namespace vorn
