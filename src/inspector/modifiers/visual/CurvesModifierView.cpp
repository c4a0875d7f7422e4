/*
 * Connects a curve editor control to the curves stored in a modifier, converting between the
 * stored points and the control's anchors in both directions. The control reads and writes through
 * bindings made by editorOptions(), so an edit goes straight into the modifier. The selected
 * channel lives in the view and is not stored. A change of channel and refresh() both work by
 * handing the control a newly built set of options.
 */
#include "inspector/modifiers/visual/CurvesModifierView.h"

#include "design/property/CurveEditor.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/visual/CurvesModifier.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::Property::CurveChannel;
using VornFoundation::Property::CurveChannels;
using VornFoundation::Property::CurveEditor;
using VornFoundation::Property::EaseCurve;
using namespace VisualEditorStyle;

namespace {

// Keeps the order of the points and copies x and y unscaled; curvePointsOf() is the way back.
EaseCurve easeCurveOf(const QList<CurvePoint>& points) {
  QList<QPointF> anchors;
  anchors.reserve(points.size());
  for (const CurvePoint& point : points) anchors.append(QPointF(point.x, point.y));
  return EaseCurve(std::move(anchors));
}

QList<CurvePoint> curvePointsOf(const EaseCurve& curve) {
  QList<CurvePoint> points;
  points.reserve(curve.anchors().size());
  for (const QPointF& anchor : curve.anchors()) points.append(CurvePoint{anchor.x(), anchor.y()});
  return points;
}

}  // namespace

// The values are matched by position, so their order has to follow the members of CurveChannels.
// The stored master curve becomes the control's "all" channel.
CurveChannels CurvesModifierView::channels(const CurveData& data) {
  return {easeCurveOf(data.master), easeCurveOf(data.red), easeCurveOf(data.green), easeCurveOf(data.blue)};
}

CurveData CurvesModifierView::curveData(const CurveChannels& channels) {
  return {curvePointsOf(channels.all), curvePointsOf(channels.red), curvePointsOf(channels.green),
          curvePointsOf(channels.blue)};
}

CurvesModifierView::CurvesModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(4);
  // The options are built while m_editor is still null. That works because their callbacks touch
  // m_editor just when another channel is chosen.
  m_editor = new CurveEditor(editorOptions(), this);
  // The plot is as tall as it is wide: the editor's own fixed height would follow its narrowest width.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  m_editor->setSizePolicy(policy);
  column->addWidget(m_editor);
  auto* help = makeLabel(QStringLiteral("Click empty space to add a point · drag to shape · double-click to remove."),
                         smallFont(), mutedText(), this);
  help->setObjectName(QStringLiteral("inspector-curves-help"));
  help->setWordWrap(true);
  // Lets clicks on the help text pass through to the widget beneath.
  help->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(help);
  column->addStretch(1);
}

VornFoundation::Property::CurveEditorOptions CurvesModifierView::editorOptions() {
  const Binding<CurveChannels> stored([this] { return channels(CurvesModifier::curves(m_modifier.get())); },
                                      [this](const CurveChannels& next) {
                                        // Starts from the current modifier so that parameters
                                        // other than "curves" survive the write.
                                        Modifier modifier = m_modifier.get();
                                        modifier.parameters.setValue(QStringLiteral("curves"),
                                                                     ModifierValue::makeCurve(curveData(next)));
                                        m_modifier.set(modifier);
                                      });
  const Binding<CurveChannel> channel([this] { return m_channel; },
                                      [this](const CurveChannel& next) {
                                        // Choosing the current channel again would otherwise
                                        // rebuild the control's options for nothing.
                                        if (next == m_channel) return;
                                        // Has to be stored before the options are rebuilt, since
                                        // their channel getter reads it.
                                        m_channel = next;
                                        // The control follows the channel only through new options.
                                        m_editor->setOptions(editorOptions());
                                      });
  return CurveEditor::channelOptions(stored, channel, 140, std::nullopt);
}

// The channel choice survives a refresh, because the new options read it from m_channel.
void CurvesModifierView::refresh() { m_editor->setOptions(editorOptions()); }

}  // namespace vorn::inspector
