/*
 * Registers gallery entries for the sliding option selector and the quality control. The two
 * builders return factories that capture their arguments and create the option list, the control
 * and its frame on each run, so entries do not share widgets. The states are chosen through these
 * arguments alone, and no entry has an action to run afterwards.
 */
#include "gallery/DesignGallery.h"

#include "design/selection/QualityControl.h"
#include "design/selection/SlidingOptionSelector.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

QWidget* selectionFrame(const QString& name, QWidget* control, QSize size) {
  auto* frame = new QWidget;
  frame->setObjectName(name);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 12, 12, 12);
  // Top alignment keeps the control at its preferred height while it still fills the width.
  // Without it the layout would stretch the control down the frame.
  layout->addWidget(control, 0, Qt::AlignTop);
  frame->setFixedSize(size);
  layout->activate();
  return frame;
}

std::function<QWidget*()> quality(const QString& selected, int width) {
  return [=]() -> QWidget* {
    QList<Segment> presets;
    for (const char* name : {"Low", "High", "Custom"})
      presets.append({QString::fromUtf8(name), QString::fromUtf8(name), std::nullopt, false, std::nullopt});
    // The selection is matched by text, so `selected` has to be one of the three names above, and
    // "Custom" must be spelled the same in the list, here and in the entries.
    auto* control = new QualityControl({presets, Binding<QVariant>::stored(selected), QStringLiteral("Custom"), 9.96,
                                        Binding<double>::stored(24), 1, 100, std::nullopt});
    // The added 24 cancels the frame's side margins, so the control is exactly `width` wide: 340
    // gives a frame of 364.
    return selectionFrame(QStringLiteral("vorn-quality-control"), control, QSize(width + 24, 100));
  };
}

std::function<QWidget*()> slidingSelector(bool withDetails, bool enabled) {
  return [=]() -> QWidget* {
    QList<SlidingOption> options;
    if (withDetails) {
      options = {{QStringLiteral("16:9"), QStringLiteral("16:9"), QStringLiteral("Widescreen"), std::nullopt},
                 {QStringLiteral("9:16"), QStringLiteral("9:16"), QStringLiteral("Vertical"), std::nullopt},
                 {QStringLiteral("1:1"), QStringLiteral("1:1"), QStringLiteral("Square"), QStringLiteral("photo")},
                 {QStringLiteral("4:5"), QStringLiteral("4:5"), QStringLiteral("Portrait"), std::nullopt},
                 {QStringLiteral("21:9"), QStringLiteral("21:9"), QStringLiteral("Cinema"), std::nullopt}};
    } else {
      // The multiplication sign is not ASCII, so these strings must be decoded as UTF-8; Latin-1
      // would turn it into two characters.
      for (const char* speed : {"0.25×", "0.5×", "1×", "2×", "4×"})
        options.append({QString::fromUtf8(speed), QString::fromUtf8(speed), std::nullopt, std::nullopt});
    }
    // The third option starts selected, 1:1 or 1× depending on the list. Both lists need at least
    // three options for this index to be valid.
    auto* control = new SlidingOptionSelector({options, Binding<QVariant>::stored(options[2].value), {}});
    control->setEnabled(enabled);
    return selectionFrame(QStringLiteral("vorn-foundation-sliding-option-selector"), control, QSize(424, 68));
  };
}

void addSelection(QList<Entry>& list) {
  list.append({QStringLiteral("SlidingOptionSelector"),
               QStringLiteral("five-options-index-2"),
               slidingSelector(false, true),
               {}});
  list.append(
      {QStringLiteral("SlidingOptionSelector"), QStringLiteral("details-and-symbol"), slidingSelector(true, true), {}});
  list.append({QStringLiteral("SlidingOptionSelector"), QStringLiteral("disabled"), slidingSelector(false, false), {}});
  list.append({QStringLiteral("QualityControl"),
               QStringLiteral("preset-side-by-side"),
               quality(QStringLiteral("High"), 340),
               {}});
  list.append({QStringLiteral("QualityControl"),
               QStringLiteral("custom-side-by-side"),
               quality(QStringLiteral("Custom"), 360),
               {}});
  list.append(
      {QStringLiteral("QualityControl"), QStringLiteral("preset-stacked"), quality(QStringLiteral("Low"), 240), {}});
  // Differs from custom-side-by-side only in width, 240 against 360, so the arrangement is left to
  // the control.
  list.append(
      {QStringLiteral("QualityControl"), QStringLiteral("custom-stacked"), quality(QStringLiteral("Custom"), 240), {}});
}

const bool selectionRegistered = addSection(QStringLiteral("39-selection"), &addSelection);

}  // namespace
}  // namespace vorn::DesignGallery
