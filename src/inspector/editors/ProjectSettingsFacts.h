#pragma once

#include "editor/EditorState.h"
#include "model/CanvasCard.h"
#include "model/Project.h"
#include "model/ProjectResolution.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The texts and choices of the project settings page, worked out from the editor's values so the views only lay
// them out.
namespace vorn::inspector::ProjectSettingsFacts {

// "Square", "Landscape" or "Portrait".
QString orientationWord(qint64 width, qint64 height);
// "1920 × 1080".
QString sizeText(qint64 width, qint64 height);
// "16:9 Landscape".
QString ratioAndOrientation(qint64 width, qint64 height);
// Abbreviated date and short time in `locale`; when absent, the default locale, which is the system's unless the
// application set another.
QString dateTimeText(const QDateTime& when, const std::optional<QLocale>& locale = std::nullopt);
// The first group of the revision id, upper-cased.
QString revisionText(const QUuid& revision);
QString schemaText(int schemaVersion);

struct ToneAppearance {
  QString name;
  QColor color;
};
ToneAppearance toneAppearance(Project::ProjectTone tone);

struct StatusFacts {
  QString value;
  QString detail;
  QString systemImage;
  QColor tint;
};
StatusFacts loadStatus(const std::optional<QString>& loadError, bool isLoading, EditorState::ProjectLoadPhase phase);

// ---- Output size choices ----------------------------------------------------------------------------------------
struct AspectChoice {
  RatioFamily family = RatioFamily::sixteenNine;
  bool isLandscape = true;
  friend bool operator==(const AspectChoice&, const AspectChoice&) = default;
};
AspectChoice choiceOf(AspectRatioPreset preset);
AspectRatioPreset presetOf(const AspectChoice& choice);
QString optionLabel(AspectRatioPreset preset);
QString segmentLabel(ResolutionTier tier);
// The preset whose known sizes list the size exactly; otherwise 16:9, portrait only when narrower than high.
AspectChoice aspectChoiceFor(qint64 width, qint64 height);
// The size the aspect picker asks for: the preset at the tier nearest the current size.
ProjectResolution sizeForAspect(AspectRatioPreset preset, const ProjectResolution& current);
// The size the export-size control asks for: the tier for the preset nearest the current shape.
ProjectResolution sizeForTier(ResolutionTier tier, const ProjectResolution& current);

// ---- AI context ----------------------------------------------------------------------------------------------------
struct AIContextFacts {
  QString countSummary;
  QString outputTitle;
  QString outputDetail;
};
AIContextFacts aiContext(const QList<CanvasCard>& cards, const std::function<QString(const QString&)>& modelName,
                         const std::optional<QLocale>& locale = std::nullopt);

}  // namespace vorn::inspector::ProjectSettingsFacts
