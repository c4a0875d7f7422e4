#pragma once

#include "design/foundation/ControlConventions.h"
#include "generation/views/GenerationRecipeRules.h"
#include "model/ModelDisplayName.h"

#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class ImageThumbnailCache;

// Finds the file of a project asset; none when it has none.
using GenerationAssetURLResolver = std::function<std::optional<QUrl>(const QUuid& assetID)>;

// What the generation views read from the widgets around them.
namespace GenerationViewEnvironment {
// The name shown for a model id. The editor view installs one backed by the model catalog; elsewhere the name is
// made from the id.
inline const VornFoundation::EnvironmentKey<ModelDisplayNameResolver> modelDisplayNameResolver{
    "modelDisplayNameResolver", [](const QString& modelID) { return fallbackModelDisplayName(modelID); }};
// The files of the project's assets, for reference thumbnails; resolves nothing unless a view installs one.
inline const VornFoundation::EnvironmentKey<GenerationAssetURLResolver> assetURLResolver{
    "generationAssetURLResolver", [](const QUuid&) { return std::optional<QUrl>(); }};
// The image thumbnail cache reference pictures decode through; none: the process's cache.
inline const VornFoundation::EnvironmentKey<ImageThumbnailCache*> imageThumbnails{"generationImageThumbnails", nullptr};
}  // namespace GenerationViewEnvironment

}  // namespace vorn
