#include "gallery/DesignGallery.h"

#include "design/selection/QualityControl.h"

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
    auto* control = new QualityControl({presets, Binding<QVariant>::stored(selected), QStringLiteral("Custom"), 9.96,
                                        Binding<double>::stored(24), 1, 100, std::nullopt});
    return selectionFrame(QStringLiteral("vorn-quality-control"), control, QSize(width + 24, 100));
  };
}

void addSelection(QList<Entry>& list) {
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
  list.append(
      {QStringLiteral("QualityControl"), QStringLiteral("custom-stacked"), quality(QStringLiteral("Custom"), 240), {}});
}

const bool selectionRegistered = addSection(QStringLiteral("39-selection"), &addSelection);

}  // namespace
}  // namespace vorn::DesignGallery
