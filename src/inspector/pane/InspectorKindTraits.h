#pragma once

#include "modifiers/InspectorKind.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

struct Clip;
struct Track;

// What the inspector shows for a kind of subject (its name and symbol), the stored texts that name the kinds, and
// how a timeline clip gets its kind. The header, the modifier catalogue and the pane's selection model use it.
namespace InspectorKindTraits {

// Every kind, in declaration order.
const QList<InspectorKind>& allKinds();
// Only the ten stored texts, matched exactly ("Video" is no kind).
std::optional<InspectorKind> fromRawValue(const QString& text);
QString displayName(InspectorKind kind);
QString systemImage(InspectorKind kind);
// The kind of a clip on `track`: captions first, then adjustment layers by the lane's type, then media and text
// clips by the lane (video lanes also for image media; audio lanes give music only for music media).
InspectorKind forClip(const Clip& clip, const Track& track);

}  // namespace InspectorKindTraits
}  // namespace vorn
