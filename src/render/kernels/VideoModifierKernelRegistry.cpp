/*
 * Maps a modifier's kind to the kernel that draws it and runs that kernel. Lookups, application
 * and the sets of kinds all read one table, so a kernel added there shows up in each of them. The
 * still and live playback sets are filtered by what each kernel reports in capabilities(), with no
 * separate lists to keep in step.
 */
#include "render/kernels/VideoModifierKernelRegistry.h"

#include "render/kernels/VideoModifierKernels.h"

#include <QHash>

#include <memory>

namespace vorn {

namespace {

using KernelTable = QHash<QString, std::shared_ptr<const VideoModifierKernel>>;

// Built once under the static-initialisation guard, read-only afterwards.
const KernelTable& table() {
  static const KernelTable kernels = [] {
    KernelTable t;
    // Keys must match the modifiers' kindID exactly, or the lookup misses and the picture passes
    // through unmodified. Inserting a key twice would silently keep only the later kernel.
    t.insert(QStringLiteral("image.brightnessContrast"), std::make_shared<ColorAdjustKernel>());
    t.insert(QStringLiteral("image.curves"), std::make_shared<CurvesKernel>());
    t.insert(QStringLiteral("video.lut"), std::make_shared<LUTKernel>());
    t.insert(QStringLiteral("filter.blur"), std::make_shared<BlurKernel>());
    t.insert(QStringLiteral("filter.filmGrain"), std::make_shared<FilmGrainKernel>());
    t.insert(QStringLiteral("video.opacity"), std::make_shared<OpacityKernel>());
    t.insert(QStringLiteral("transform.2d"), std::make_shared<TransformKernel>());
    t.insert(QStringLiteral("image.croprotate"), std::make_shared<CropRotateKernel>());
    t.insert(QStringLiteral("transition.fade"), std::make_shared<FadeInOutKernel>());
    t.insert(QStringLiteral("video.handheld"), std::make_shared<HandheldKernel>());
    t.insert(QStringLiteral("filter.chromaKey"), std::make_shared<ChromaKeyKernel>());
    return t;
  }();
  return kernels;
}

}  // namespace

const VideoModifierKernel* VideoModifierKernelRegistry::kernel(const QString& kindID) {
  const auto it = table().constFind(kindID);
  // The table keeps ownership, so callers must not delete the pointer.
  return it == table().constEnd() ? nullptr : it->get();
}

Image VideoModifierKernelRegistry::apply(const Modifier& modifier, const VideoModifierKernelContext& context) {
  // Checked before the lookup, so a disabled modifier never reaches its kernel, and kernels need
  // not test the flag themselves.
  if (!modifier.isEnabled) return context.image;
  const VideoModifierKernel* found = kernel(modifier.kindID);
  return found ? found->apply(modifier, context) : context.image;
}

QSet<QString> VideoModifierKernelRegistry::stillKindIDs() {
  QSet<QString> kinds;
  for (auto it = table().constBegin(); it != table().constEnd(); ++it)
    if (it.value()->capabilities().appliesToStills) kinds.insert(it.key());
  return kinds;
}

// Can differ from the still set: the handheld kernel reports live playback only, so its kind is
// here and not there.
QSet<QString> VideoModifierKernelRegistry::livePlaybackKindIDs() {
  QSet<QString> kinds;
  for (auto it = table().constBegin(); it != table().constEnd(); ++it)
    if (it.value()->capabilities().appliesToLivePlayback) kinds.insert(it.key());
  return kinds;
}

QSet<QString> VideoModifierKernelRegistry::kindIDs() {
  QSet<QString> kinds;
  // Takes in kinds with neither capability, such as the fade and crop and rotate, which both
  // filtered sets leave out.
  for (auto it = table().constBegin(); it != table().constEnd(); ++it) kinds.insert(it.key());
  return kinds;
}

}  // namespace vorn
