#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/Modifier.h"
#include "model/Timeline.h"
#include "modifiers/InspectorKind.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class ModifierDescriptor;
class TimelineState;

// The facts the inspector's subject content works out from the editor's state before it places its sections.
namespace InspectorSubjectFacts {

// The asset's metadata "fps" as a number; the whole text must be one ("29.97fps", " 29.97" and "" give none).
std::optional<double> assetFrameRate(const std::optional<Asset>& asset);

// Which modifier kinds several clips carry: on all of them (shared) or only some (mixed), as kind identifiers and
// as display names sorted case-insensitively; and the one inspector kind of all of them (generic when they
// differ or none is found).
struct MultiClipCoverage {
  InspectorKind kind = InspectorKind::generic;
  QSet<QString> shared;
  QSet<QString> present;  // on at least one clip
  QSet<QString> mixed;
  QStringList sharedNames;
  QStringList mixedNames;
};
MultiClipCoverage multiClipCoverage(const TimelineState& timeline, const QList<QUuid>& clipIDs);

// Appends a new modifier of the kind to every listed clip that may take it (single-instance kinds only where
// absent), each with its own id and as its own timeline commit, so every changed clip is one undo step.
// `sourceFrameRate` gives a clip's source frame rate for kinds that track it. Returns the ids of the new modifiers.
QList<QUuid> addModifierToAll(TimelineState& timeline, const ModifierDescriptor& descriptor,
                              const QList<QUuid>& clipIDs,
                              const std::function<std::optional<double>(const QUuid& assetID)>& sourceFrameRate);

// Whether a transition controls the clip's fade in (a junction into it) and fade out (a junction out of it). Only
// video lanes suppress fades; on other lanes both are false.
struct FadeSuppression {
  bool fadeIn = false;
  bool fadeOut = false;
  friend bool operator==(const FadeSuppression&, const FadeSuppression&) = default;
};
FadeSuppression fadeSuppression(const Track& track, const QUuid& clipID);

// One labelled value of a summary; two facts are equal when label and value are.
struct SummaryFact {
  QString label;
  QString value;
  std::optional<QString> systemImage;
  friend bool operator==(const SummaryFact& a, const SummaryFact& b) {
    return a.label == b.label && a.value == b.value;
  }
};

// A duration fact: negative or not a number counts as 0; under 60 whole seconds "12.3s", else "m:ss" ("62:05").
QString summaryDurationText(double seconds);
// The "Media" and "Duration" facts of several clips: one kind name or "Mixed"; one duration (within 0.0001 s of
// the first clip's) or "Mixed", "--" when none is found.
QList<SummaryFact> selectionFacts(const Timeline& timeline, const QList<QUuid>& clipIDs);

// Where one card's media comes from: Source (the asset's name when the label differs), Format, Resolution,
// Duration (timed kinds only) and Created, each only when it has a value; Format always. A card whose file is gone
// (`missing`) shows "Missing media" in place of Format, Resolution and Duration, which were those of the file.
QList<SummaryFact> cardSourceFacts(const CanvasCard& card, const std::optional<Asset>& asset, bool missing = false);

}  // namespace InspectorSubjectFacts
}  // namespace vorn
