/*
 * Turns the id of a modifier kind into a newly built editor widget, and tells whether there is one
 * without building it. Ids are compared whole and with case, one after another, and the first
 * match receives the binding and the parent. Both functions spell out the same 21 ids and share no
 * table, so a new kind has to be added to both. An id known only to hasEditor() would promise an
 * editor that make() answers with null, and one known only to make() would be reported as having
 * none.
 */
#include "inspector/modifiers/ModifierEditorFactory.h"

#include "inspector/modifiers/audio/AudioEQModifierView.h"
#include "inspector/modifiers/audio/AudioEnvironmentModifierView.h"
#include "inspector/modifiers/audio/AudioGainModifierView.h"
#include "inspector/modifiers/audio/AudioSpeedModifierView.h"
#include "inspector/modifiers/audio/AudioVolumeModifierView.h"
#include "inspector/modifiers/clip/ChromaKeyModifierView.h"
#include "inspector/modifiers/clip/FPSChangeModifierView.h"
#include "inspector/modifiers/clip/FadeInOutModifierView.h"
#include "inspector/modifiers/clip/HandheldModifierView.h"
#include "inspector/modifiers/clip/LUTModifierView.h"
#include "inspector/modifiers/clip/OpacityModifierView.h"
#include "inspector/modifiers/clip/SpeedChangeModifierView.h"
#include "inspector/modifiers/text/CaptionStyleModifierView.h"
#include "inspector/modifiers/text/TextStyleModifierView.h"
#include "inspector/modifiers/visual/BlurModifierView.h"
#include "inspector/modifiers/visual/ColorAdjustModifierView.h"
#include "inspector/modifiers/visual/CropRotateModifierView.h"
#include "inspector/modifiers/visual/CurvesModifierView.h"
#include "inspector/modifiers/visual/FilmGrainModifierView.h"
#include "inspector/modifiers/visual/SpatialConformModifierView.h"
#include "inspector/modifiers/visual/TransformModifierView.h"

#include <QWidget>

namespace vorn::inspector {

// Each branch returns at once, so the binding is moved into one view at most. With a null parent
// no widget owns the result, and the caller has to delete it or give it a parent.
QWidget* ModifierEditorFactory::make(const QString& kindID, VornFoundation::Binding<Modifier> modifier,
                                     QWidget* parent) {
  if (kindID == QLatin1String("audio.eq")) return new AudioEQModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("audio.environment"))
    return new AudioEnvironmentModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("audio.gain")) return new AudioGainModifierView(std::move(modifier), parent);
  // The prefix is part of the match: this id and "video.speed" lead to different views although
  // both end in "speed".
  if (kindID == QLatin1String("audio.speed")) return new AudioSpeedModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("audio.volume")) return new AudioVolumeModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("caption.style")) return new CaptionStyleModifierView(std::move(modifier), parent);
  // This view takes two extra numbers between the binding and the parent, so the line can't simply
  // be copied for another kind.
  if (kindID == QLatin1String("text.style")) return new TextStyleModifierView(std::move(modifier), 32, 76, parent);
  if (kindID == QLatin1String("filter.blur")) return new BlurModifierView(std::move(modifier), parent);
  // The ids do not follow the class names or the include folders, as here, where
  // brightnessContrast opens the colour adjustment view. Renaming a class leaves its id as it is.
  if (kindID == QLatin1String("image.brightnessContrast"))
    return new ColorAdjustModifierView(std::move(modifier), parent);
  // This id is all lower case, unlike "video.spatialConform". The comparison is case-sensitive, so
  // "image.cropRotate" would match nothing and give null.
  if (kindID == QLatin1String("image.croprotate")) return new CropRotateModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("image.curves")) return new CurvesModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("filter.filmGrain")) return new FilmGrainModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("video.spatialConform"))
    return new SpatialConformModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("transform.2d")) return new TransformModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("filter.chromaKey")) return new ChromaKeyModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("video.fps")) return new FPSChangeModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("transition.fade")) return new FadeInOutModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("video.handheld")) return new HandheldModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("video.lut")) return new LUTModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("video.opacity")) return new OpacityModifierView(std::move(modifier), parent);
  if (kindID == QLatin1String("video.speed")) return new SpeedChangeModifierView(std::move(modifier), parent);
  // An unknown or empty id ends here. The binding is dropped unused and nothing is allocated, so
  // callers have to test the result before adding it to a layout.
  return nullptr;
}

// Constructs no widget and needs no binding, so it can be asked before a modifier is at hand.
// "video.lut" gives true and "video.LUT" false, just as make() would decide.
bool ModifierEditorFactory::hasEditor(const QString& kindID) {
  return kindID == QLatin1String("audio.eq") || kindID == QLatin1String("audio.environment") ||
         kindID == QLatin1String("audio.gain") || kindID == QLatin1String("audio.speed") ||
         kindID == QLatin1String("audio.volume") || kindID == QLatin1String("caption.style") ||
         kindID == QLatin1String("text.style") || kindID == QLatin1String("filter.blur") ||
         kindID == QLatin1String("image.brightnessContrast") || kindID == QLatin1String("image.croprotate") ||
         kindID == QLatin1String("image.curves") || kindID == QLatin1String("filter.filmGrain") ||
         kindID == QLatin1String("video.spatialConform") || kindID == QLatin1String("transform.2d") ||
         kindID == QLatin1String("filter.chromaKey") || kindID == QLatin1String("video.fps") ||
         kindID == QLatin1String("transition.fade") || kindID == QLatin1String("video.handheld") ||
         kindID == QLatin1String("video.lut") || kindID == QLatin1String("video.opacity") ||
         kindID == QLatin1String("video.speed");
}

}  // namespace vorn::inspector
