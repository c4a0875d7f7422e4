/*
 * Shows the conform mode of one modifier as a segmented control and writes each pick back through
 * the modifier binding. A segment is known by its position in one fixed mode list, which the
 * labels, the selection and the writes share. The view holds no copy of the mode itself.
 */
#include "inspector/modifiers/visual/SpatialConformModifierView.h"

#include "design/controls/SegmentedControl.h"
#include "model/SpatialConformMode.h"
#include "modifiers/visual/SpatialConformModifier.h"

#include <QVBoxLayout>

namespace vorn::inspector {

using VornFoundation::Binding;

namespace {

// Positions in this list stay inside the view: what gets written is the mode, so a new order moves
// segments without changing stored data.
const QList<SpatialConformMode>& conformModes() {
  static const QList<SpatialConformMode> modes = {SpatialConformMode::fit, SpatialConformMode::fill,
                                                  SpatialConformMode::stretch};
  return modes;
}

}  // namespace

SpatialConformModifierView::SpatialConformModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("inspector-modifier-spatial-conform"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  VornFoundation::SegmentedControlOptions options;
  for (qsizetype i = 0; i < conformModes().size(); ++i)
    options.segments.append(
        {int(i), SpatialConformModifier::label(conformModes()[i]), std::nullopt, false, std::nullopt});
  options.selection = Binding<QVariant>(
      [this] { return QVariant(int(conformModes().indexOf(SpatialConformModifier::mode(m_modifier.get())))); },
      [this](const QVariant& value) {
        // toInt() gives 0 for a value it can't convert, which picks the first mode, fit.
        const int index = value.toInt();
        // Guards the list access below, as -1 is what the getter reports for an unlisted mode.
        if (index < 0 || index >= conformModes().size()) return;
        m_modifier.set(SpatialConformModifier::settingMode(m_modifier.get(), conformModes()[index]));
        refresh();
      });
  options.segmentWidth = 76;
  options.fillWidth = true;
  options.height = 34;
  options.minSegmentWidth = 48;
  m_control = new VornFoundation::SegmentedControl(std::move(options), this);
  column->addWidget(m_control);
  column->addStretch(1);
}

void SpatialConformModifierView::refresh() { m_control->refresh(); }

}  // namespace vorn::inspector
