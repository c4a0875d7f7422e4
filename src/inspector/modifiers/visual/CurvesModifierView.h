#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/CurveModel.h"
#include "model/Modifier.h"

#include <QWidget>

namespace vorn::VornFoundation::Property {
class CurveEditor;
struct CurveEditorOptions;
}  // namespace vorn::VornFoundation::Property

namespace vorn::inspector {

// The inspector editor of a curves modifier: the design system's curve editor over the four stored curves, with
// a channel choice kept in the view, and a line of help. Every edit stores all four curves.
class CurvesModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit CurvesModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  // The stored curves as the control edits them (missing or of another case: identity), and back.
  static VornFoundation::Property::CurveChannels channels(const CurveData& data);
  static CurveData curveData(const VornFoundation::Property::CurveChannels& channels);

  void refresh();
  VornFoundation::Property::CurveChannel selectedChannel() const { return m_channel; }
  VornFoundation::Property::CurveEditor* editor() const { return m_editor; }

 private:
  VornFoundation::Property::CurveEditorOptions editorOptions();

  VornFoundation::Binding<Modifier> m_modifier;
  VornFoundation::Property::CurveChannel m_channel = VornFoundation::Property::CurveChannel::all;
  VornFoundation::Property::CurveEditor* m_editor = nullptr;
};

}  // namespace vorn::inspector
