/*
 * Registers gallery entries for the property controls. Each entry has a control name, a state
 * name, a factory that builds the control in a frame, and an optional action to run on that frame.
 * The lambdas in addPropertyControls return these factories and capture by value, because the
 * stored callables outlive the call. Drag states come from holdDrag, which finds the control
 * through the frame's layout and sends it synthetic mouse events. This works without a visible
 * window because propertyFrame has already laid the control out.
 */
#include "gallery/DesignGallery.h"

#include "design/property/AngleDial.h"
#include "design/property/ClipFadeEnvelope.h"
#include "design/property/CompactVerticalFader.h"
#include "design/property/EnvironmentDecayPreview.h"
#include "design/property/PositionPad.h"
#include "design/property/PropertySlider.h"
#include "design/property/ScrubbableValue.h"
#include "design/property/StraighteningDial.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;
using namespace VornFoundation::Property;

// A frame with room above the control for the pieces that float outside it (swatch, value label, tooltip).
QWidget* propertyFrame(const QString& name, QWidget* control, QSize size) {
  // The frame has no parent, so it belongs to whoever runs the factory. Adding the control to the
  // layout makes it a child of the frame, and it is deleted along with it.
  auto* frame = new QWidget;
  frame->setObjectName(name);
  auto* layout = new QVBoxLayout(frame);
  // The margins take 32 from the width and 48 from the height, so a 360 by 110 frame leaves a 328
  // by 62 cell. Changing them resizes the controls, and the fixed drag points used below may then
  // miss their targets.
  layout->setContentsMargins(16, 36, 16, 12);
  layout->addWidget(control);
  frame->setFixedSize(size);
  // A layout that was never shown has not placed its widgets. Activating it once the size is fixed
  // gives the control its real geometry, which the drag actions and railRect() depend on.
  layout->activate();
  return frame;
}

// Delivers one left-button event to the widget before returning, so the event can live on the
// stack. The point is in the widget's own coordinates. As in real Qt input, a move names no button
// as its cause but reports the left one as held, while a release names the left button and reports
// none held. Without the held button, a move would look like plain hovering.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF point) {
  QMouseEvent event(type, point, widget->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// Presses on the frame's control at `from` and drags to `to` without releasing.
std::function<void(QWidget*)> holdDrag(QPointF from, QPointF to) {
  // The frame must have a layout whose first item is the control, as propertyFrame builds it.
  return [from, to](QWidget* frame) {
    QWidget* control = frame->layout()->itemAt(0)->widget();
    sendMouse(control, QEvent::MouseButtonPress, from);
    // Going through the halfway point gives the control two moves instead of one jump: (120, 22)
    // to (200, 22) passes (160, 22). With equal points the offset is zero and both moves repeat
    // the press position.
    sendMouse(control, QEvent::MouseMove, from + QPointF(from == to ? 0 : (to - from).x() / 2, (to - from).y() / 2));
    sendMouse(control, QEvent::MouseMove, to);
  };
}

void addPropertyControls(QList<Entry>& list) {
  // Returns a factory instead of a widget, since a QWidget can only be created once the
  // application object exists. Each run stores a new 0.35, so dragging one entry's control does
  // not alter where another starts.
  const auto slider = [](PropertySliderDensity density, PropertySliderTrackStyle style, int width) {
    return [=]() -> QWidget* {
      auto* control = new PropertySlider({QStringLiteral("Intensity"),
                                          Binding<double>::stored(0.35),
                                          0,
                                          1,
                                          0.25,
                                          QStringLiteral("%"),
                                          0.5,
                                          QStringLiteral("Soft"),
                                          QStringLiteral("Hard"),
                                          style,
                                          2,
                                          {},
                                          true,
                                          density,
                                          PropertySliderLayout::automatic,
                                          std::nullopt});
      return propertyFrame(QStringLiteral("vorn-foundation-property-slider"), control, QSize(width, 110));
    };
  };
  list.append({QStringLiteral("PropertySlider"),
               QStringLiteral("rest"),
               slider(PropertySliderDensity::regular, PropertySliderTrackStyle::centered, 360),
               {}});
  // The drag points suit this width: the control gets 328 of the 360, and x 120 and 200 both lie
  // inside it. Check them again if the frame is made narrower.
  list.append({QStringLiteral("PropertySlider"), QStringLiteral("stepped-mid-drag"),
               slider(PropertySliderDensity::regular, PropertySliderTrackStyle::stepped, 360),
               holdDrag(QPointF(120, 22), QPointF(200, 22))});
  // The shared factory leaves the layout automatic, so stacking is not requested directly. This
  // entry only passes the compact density, another track style and a frame of 200, which leaves
  // the control 168 wide.
  list.append({QStringLiteral("PropertySlider"),
               QStringLiteral("compact-stacked"),
               slider(PropertySliderDensity::modifierCompact, PropertySliderTrackStyle::unipolar, 200),
               {}});

  // Gradient stops are positions from 0 to 1, while the value runs from -1 to 1. The neutral
  // colour at 0.5 is the middle of the gradient just as 0 is the middle of the value range, so
  // keep the two in step if the bounds change.
  const auto gradient = [](double value) {
    return [value]() -> QWidget* {
      auto* control = new GradientTrackSlider(
          {QStringLiteral("Temperature"),
           Binding<double>::stored(value),
           -1,
           1,
           QGradientStops{{0.0, QColor(80, 140, 255)}, {0.5, QColor(235, 232, 224)}, {1.0, QColor(255, 170, 60)}},
           0.01,
           0.0,
           PropertySliderTrackStyle::centered,
           2,
           {},
           true,
           PropertySliderDensity::regular,
           QStringLiteral("Cool"),
           QStringLiteral("Warm"),
           std::nullopt,
           std::nullopt,
           std::nullopt,
           GradientTrackSliderOptions::HeaderVisibility::labelAndValue,
           0.0});
      return propertyFrame(QStringLiteral("vorn-foundation-gradient-slider"), control, QSize(360, 120));
    };
  };
  list.append({QStringLiteral("GradientTrackSlider"), QStringLiteral("rest"), gradient(0.25), {}});
  list.append({QStringLiteral("GradientTrackSlider"), QStringLiteral("mid-drag"), gradient(0.25),
               holdDrag(QPointF(150, 22), QPointF(210, 22))});

  const auto scrub = []() -> QWidget* {
    auto* control = new ScrubbableValue({Binding<double>::stored(0.42), -1, 1, 0.005, QStringLiteral("x"), 2,
                                         QStringLiteral("Offset"), true, std::nullopt});
    return propertyFrame(QStringLiteral("vorn-foundation-scrubbable-value"), control, QSize(140, 80));
  };
  list.append({QStringLiteral("ScrubbableValue"), QStringLiteral("rest"), scrub, {}});
  // The cell here is only 108 by 32, hence the short drag of 30 to the right at y 13.
  list.append({QStringLiteral("ScrubbableValue"), QStringLiteral("mid-drag"), scrub,
               holdDrag(QPointF(10, 13), QPointF(40, 13))});

  const auto pad = []() -> QWidget* {
    auto* control = new PositionPad(
        {Binding<double>::stored(0.5), Binding<double>::stored(0.5), -1, 1, 0, 0, {}, true, std::nullopt});
    // The frame is exactly this size plus the margins: 200 + 32 = 232 and 100 + 48 = 148. Change
    // one and the other has to follow.
    control->setFixedSize(200, 100);
    return propertyFrame(QStringLiteral("vorn-foundation-position-pad"), control, QSize(232, 148));
  };
  list.append({QStringLiteral("PositionPad"), QStringLiteral("rest"), pad, {}});
  // The press matches the stored pair on a 200 by 100 area: 0.5 in -1 to 1 is (0.5 + 1) / 2 =
  // 0.75, which is x 150, and 0.75 up from the bottom is y 25. The drag ends to the left and lower
  // down.
  list.append(
      {QStringLiteral("PositionPad"), QStringLiteral("mid-drag"), pad, holdDrag(QPointF(150, 25), QPointF(60, 70))});

  const auto angle = [](double value) {
    return [value]() -> QWidget* {
      auto* control = new AngleDial({Binding<double>::stored(value),
                                     QStringLiteral("Rotation"),
                                     -180,
                                     180,
                                     1,
                                     0,
                                     [](double v) { return QString::asprintf("%.0f°", v); },
                                     {},
                                     true,
                                     std::nullopt});
      auto* frame = propertyFrame(QStringLiteral("vorn-foundation-angle-dial"), control, QSize(300, 150));
      // With an alignment set, the dial is no longer stretched across the cell but takes at most
      // its hinted width at the right edge. That invalidates the placement propertyFrame made, so
      // the layout has to be activated a second time before the frame is returned.
      frame->layout()->setAlignment(control, Qt::AlignRight);
      frame->layout()->activate();
      return frame;
    };
  };
  list.append({QStringLiteral("AngleDial"), QStringLiteral("rest"), angle(-30), {}});
  // Starts from a dial at 0 and moves straight up by 30, through (46, 17), with x unchanged.
  list.append({QStringLiteral("AngleDial"), QStringLiteral("mid-drag-90"), angle(0),
               holdDrag(QPointF(46, 32), QPointF(46, 2))});

  const auto straighten = []() -> QWidget* {
    auto* control =
        new StraighteningDial({Binding<double>::stored(7), -45, 45, 1, 0, true, 6, 1.2, {}, {}, std::nullopt});
    return propertyFrame(QStringLiteral("vorn-foundation-straightening-dial"), control, QSize(300, 90));
  };
  list.append({QStringLiteral("StraighteningDial"), QStringLiteral("rest"), straighten, {}});
  list.append({QStringLiteral("StraighteningDial"), QStringLiteral("mid-drag"), straighten,
               holdDrag(QPointF(130, 17), QPointF(100, 17))});

  const auto fader = []() -> QWidget* {
    // The formatter prints the sign for positive values too: -4 reads "-4.0" and 3 reads "+3.0".
    auto* control = new CompactVerticalFader({Binding<double>::stored(-4), QStringLiteral("Low"), -12, 12, 0.1, 0.0,
                                              0.0, [](double v) { return QString::asprintf("%+.1f", v); }, std::nullopt,
                                              36, 88, CompactVerticalFaderOptions::FillStyle::bySign, true});
    auto* frame = propertyFrame(QStringLiteral("vorn-compact-vertical-fader"), control, QSize(80, 200));
    return frame;
  };
  list.append({QStringLiteral("CompactVerticalFader"), QStringLiteral("rest"), fader, {}});
  // −4 sits at 2/3 of the rail from the top; +3 at 3/8.
  list.append({QStringLiteral("CompactVerticalFader"), QStringLiteral("mid-drag-plus-3"), fader, [](QWidget* frame) {
                 // The rail is asked for when the action runs, not when the entry is added,
                 // because its position is known only after the control exists and has been laid
                 // out. The cast holds as long as this entry uses the fader factory.
                 auto* control = static_cast<CompactVerticalFader*>(frame->layout()->itemAt(0)->widget());
                 const QRectF rail = control->railRect();
                 // On a range of -12 to 12 with the top as 12, -4 lies (12 + 4) / 24 = 2/3 of the
                 // way down. The target +3 is 15 above the bottom, so it lies 1 - 15/24 = 3/8
                 // down.
                 holdDrag(QPointF(rail.center().x(), rail.top() + rail.height() * (2.0 / 3)),
                          QPointF(rail.center().x(), rail.top() + rail.height() * (1 - 15.0 / 24)))(frame);
               }});

  // With a length of 5, fades of 1 and 2 take up 3 and leave 2 between them, so the two do not
  // meet.
  const auto envelope = [](double in, double out) {
    return [in, out]() -> QWidget* {
      auto* control = new ClipFadeEnvelope({Binding<double>::stored(in),
                                            Binding<double>::stored(out),
                                            Binding<FadeCurve>::stored(FadeCurve::easeInOut),
                                            5,
                                            true,
                                            {},
                                            true,
                                            std::nullopt});
      return propertyFrame(QStringLiteral("vorn-foundation-clip-fade-envelope"), control, QSize(360, 210));
    };
  };
  list.append({QStringLiteral("ClipFadeEnvelope"), QStringLiteral("rest-1s-2s"), envelope(1, 2), {}});
  // The fade-in handle at 1 s is 10 + 300 × 0.2 = 70 points in; dragged to 1.5 s.
  list.append({QStringLiteral("ClipFadeEnvelope"), QStringLiteral("mid-drag"), envelope(1, 2),
               holdDrag(QPointF(70, 42 + 60), QPointF(100, 42 + 60))});

  list.append(
      {QStringLiteral("EnvironmentDecayPreview"),
       QStringLiteral("default"),
       [] {
         auto* control = new EnvironmentDecayPreview({3.5, 0.3, 30, 20, QStringLiteral("Reverb decay preview")});
         // The cell is 62 high, so the fixed height stops the layout from stretching the preview
         // to fill it.
         control->setFixedHeight(54);
         return propertyFrame(QStringLiteral("vorn-foundation-environment-decay-preview"), control, QSize(300, 110));
       },
       {}});
  list.append({QStringLiteral("EnvironmentDecayPreview"),
               QStringLiteral("long-wet"),
               [] {
                 // Height and frame match the default entry, so only the four numbers tell the two
                 // renders apart.
                 auto* control = new EnvironmentDecayPreview({40, 4, 90, 80, QStringLiteral("Reverb decay preview")});
                 control->setFixedHeight(54);
                 return propertyFrame(QStringLiteral("vorn-foundation-environment-decay-preview"), control,
                                      QSize(300, 110));
               },
               {}});
}

}  // namespace

// Initializing this constant is what runs addSection, before main in an ordinary program. Only a
// name and a function pointer are passed, so no widget is created that early. The constant is
// local to this file and nothing here reads it, so an object file pulled from a static library
// could be dropped by the linker.
const bool propertyControlsRegistered = addSection(QStringLiteral("38-property-controls"), &addPropertyControls);

}  // namespace vorn::DesignGallery
