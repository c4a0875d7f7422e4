#pragma once

#include "model/ProjectResolution.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportScope.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace vorn {

namespace VornFoundation {
class PopupPicker;
class QualityControl;
struct PopupOption;
namespace Input {
class Switch;
}
}  // namespace VornFoundation

// What the details column knows of the export besides its settings.
struct ExportDetailsContext {
  ExportScope scope = ExportScope::project();
  ProjectResolution projectResolution;
  // Length in seconds of what the export covers, for the estimates and the custom range bounds.
  double duration = 0;
  // The output type a card or clip export is fixed to, whatever the record says.
  std::optional<ExportOutputType> lockedOutputType;
};

// The right column of the export options screen: a compatibility notice while the settings have a
// problem, the details of the current output type (video, audio or image) under a header with Reset,
// and the estimated output. It edits its own copy of the settings; every control writes one field
// (or the few fields its choice implies) and never normalises, except the notice's fix.
class ExportDetailsColumn final : public QWidget {
  Q_OBJECT

 public:
  ExportDetailsColumn(ExportOptions options, ExportDetailsContext context, QWidget* parent = nullptr);
  ~ExportDetailsColumn() override;

  const ExportOptions& options() const { return m_options; }
  // Takes a record written elsewhere (a preset, the output type) and shows it.
  void setOptions(const ExportOptions& options);
  const ExportDetailsContext& context() const { return m_context; }
  ExportOutputType effectiveOutputType() const;

  // The choices behind the controls, in the order the column shows them.
  void applyCompatibleSettings();
  void resetSection(const QString& title);
  void setRangeKind(ExportRangeKind kind);
  void commitRangeStart(double seconds);
  void commitRangeEnd(double seconds);
  // "native" or a resolution raw value; anything else changes nothing.
  void selectResolution(const QString& value);
  void setAspectRatio(ExportAspectRatio aspect);
  void setEncoding(ExportEncoding encoding);
  void setContainer(ExportContainer container);
  void setQuality(ExportQuality quality);
  void setColorSpace(ExportColorSpace space);
  void setImageFormat(ExportImageFormat format);

  // The resolution choices: "Native" first for a card of known size, then the four tiers.
  QList<VornFoundation::PopupOption> resolutionOptions() const;
  // The still frame's time as minutes and seconds ("01:15").
  static QString stillFrameTimeText(double seconds);

 Q_SIGNALS:
  void optionsChanged();

 protected:
  // The frame-rate picker and the quality column sit side by side when the column is wide enough.
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Controls;

  void store(const ExportOptions& options);
  void refresh();
  void markCustomised(ExportOptions& options) const;

  ExportOptions m_options;
  ExportDetailsContext m_context;
  Controls* m_controls;
};

}  // namespace vorn
