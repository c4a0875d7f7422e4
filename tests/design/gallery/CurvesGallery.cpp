/*
 * Adds the curve editor and the channel selector to the gallery. The editor appears once built
 * from hand-written options, and twice through channelOptions() with a set of channel curves, the
 * second time with an anchor selected by simulated mouse events. Each builder fixes its frame's
 * size and activates the layout at once, because the editor and selector entries run no event loop
 * before they are drawn.
 */
#include "gallery/DesignGallery.h"

#include "design/property/CurveChannelSelector.h"
#include "design/property/CurveEditor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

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
    // With margins of 12 on each side, 58 leaves a height of 34 for the selector, the same number
    // as its last option.
    frame->setFixedSize(230, 58);
    // Places the child now. A layout otherwise waits for an event or for the widget to be shown,
    // and this frame is not shown here.
    layout->activate();
    return frame;
  };
}

QWidget* shapedRedCurve() {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("vorn-foundation-curve-editor"));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 12, 12, 12);
  // The curves drawn behind the edited red one. All four curves repeat the values in
  // shapedChannels(), so change both places to keep the entries comparable.
  const QList<CurveEditorBackgroundCurve> others{
      {CurveChannel::all, EaseCurve({{0, 0}, {0.5, 0.56}, {1, 1}}), channelTint(CurveChannel::all)},
      {CurveChannel::green, EaseCurve({{0, 0.05}, {1, 0.95}}), channelTint(CurveChannel::green)},
      {CurveChannel::blue, EaseCurve({{0, 0}, {0.4, 0.3}, {1, 1}}), channelTint(CurveChannel::blue)}};
  auto* editor =
      new CurveEditor({Binding<EaseCurve>::stored(EaseCurve({{0, 0.08}, {0.3, 0.22}, {0.62, 0.78}, {1, 0.94}})),
                       channelTint(CurveChannel::red), others, std::nullopt, 160, std::nullopt});
  layout->addWidget(editor);
  // 184 is the 160 passed to the editor plus a margin of 12 on either side.
  frame->setFixedSize(184, 184);
  layout->activate();
  return frame;
}

CurveChannels shapedChannels() {
  CurveChannels channels;
  channels.all = EaseCurve({{0, 0}, {0.5, 0.56}, {1, 1}});
  channels.red = EaseCurve({{0, 0.08}, {0.3, 0.22}, {0.62, 0.78}, {1, 0.94}});
  channels.green = EaseCurve({{0, 0.05}, {1, 0.95}});
  channels.blue = EaseCurve({{0, 0}, {0.4, 0.3}, {1, 1}});
  return channels;
}

QWidget* fullRedEditor() {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("vorn-foundation-curve-editor-full"));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 12, 12, 12);
  auto* editor =
      new CurveEditor(CurveEditor::channelOptions(Binding<CurveChannels>::stored(shapedChannels()),
                                                  Binding<CurveChannel>::stored(CurveChannel::red), 140, std::nullopt));
  layout->addWidget(editor);
  // At least 240, or more if the editor's minimum is wider. The height is then asked for that
  // exact width, and 24 adds the two margins: a minimum of 200 gives width 240 and a frame 264
  // wide.
  const int width = std::max(240, editor->minimumSizeHint().width());
  frame->setFixedSize(24 + width, 24 + editor->heightForWidth(width));
  layout->activate();
  return frame;
}

// Presses and releases the handle of the red curve's third anchor in place, which selects it.
void selectThirdAnchor(QWidget* frame) {
  auto* editor = frame->findChild<CurveEditor*>();
  // Index 2 is the anchor at (0.62, 0.78) in the red curve, so the curve must keep at least three
  // anchors. pointFor() depends on the editor's final geometry, which is why this runs as the
  // prepare step, after sizing.
  const QPointF at = editor->pointFor(editor->displayedCurve().anchors()[2]);
  // The button state differs between the two events: the left button is held during the press and
  // no longer held at the release. sendEvent() delivers before it returns, so events on the stack
  // are enough.
  QMouseEvent press(QEvent::MouseButtonPress, at, editor->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(editor, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, editor->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(editor, &release);
}

void addCurves(QList<Entry>& list) {
  list.append({QStringLiteral("CurveEditor"), QStringLiteral("shaped-red"), &shapedRedCurve, {}});
  list.append({QStringLiteral("CurveEditor"), QStringLiteral("full-red"), &fullRedEditor, {}});
  // Same builder and object name as the entry above; the state string alone separates their files.
  list.append({QStringLiteral("CurveEditor"), QStringLiteral("full-red-selected"), &fullRedEditor, &selectThirdAnchor});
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
