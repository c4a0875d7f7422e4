#include "gallery/DesignGallery.h"

#include "design/property/CurveChannelSelector.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;
using namespace VornFoundation::Property;

std::function<QWidget*()> channelSelector(CurveChannel chosen, bool enabled) {
  return [=]() -> QWidget* {
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("vorn-foundation-curve-channel-selector"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* selector = new CurveChannelSelector({Binding<CurveChannel>::stored(chosen), 44, 3, 34});
    selector->setEnabled(enabled);
    layout->addWidget(selector);
    frame->setFixedSize(230, 58);
    layout->activate();
    return frame;
  };
}

void addCurves(QList<Entry>& list) {
  list.append(
      {QStringLiteral("CurveChannelSelector"), QStringLiteral("all"), channelSelector(CurveChannel::all, true), {}});
  list.append(
      {QStringLiteral("CurveChannelSelector"), QStringLiteral("red"), channelSelector(CurveChannel::red, true), {}});
  list.append({QStringLiteral("CurveChannelSelector"),
               QStringLiteral("blue-disabled"),
               channelSelector(CurveChannel::blue, false),
               {}});
}

const bool curvesRegistered = addSection(QStringLiteral("38-curves"), &addCurves);

}  // namespace
}  // namespace vorn::DesignGallery
