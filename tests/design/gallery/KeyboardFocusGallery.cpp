/*
 * Draws the keyboard focus ring on one control at a time, in four pictures of the same frame.
 * focusEntry pairs a state name with an object name, and focusFrame builds the controls, looks
 * that name up and puts the ring on the widget it finds. The names set in focusFrame and those
 * listed in addKeyboardFocus must therefore agree.
 */
#include "gallery/DesignGallery.h"

#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/overlay/PopupPicker.h"
#include "design/playback/SeekTransportBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

// A row of the controls the keyboard reaches by Tab, one of them wearing the focus ring as the keyboard leaves it.
// The ring belongs to an indicator of the frame's own, as the application's belongs to the application.
QWidget* focusFrame(const std::function<QWidget*(QWidget* frame)>& ringed) {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("vorn-foundation-keyboard-focus"));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  ActionButtonOptions create;
  create.title = QStringLiteral("Create New Project");
  create.role = ActionButtonRole::primary;
  auto* action = new ActionButton(create, frame);
  action->setObjectName(QStringLiteral("gallery.focus.action"));
  row->addWidget(action);
  GlyphButtonOptions add;
  add.systemImage = QStringLiteral("plus");
  add.accessibilityLabel = QStringLiteral("Add Track");
  auto* glyph = new GlyphButton(add, frame);
  glyph->setObjectName(QStringLiteral("gallery.focus.glyph"));
  row->addWidget(glyph);
  PopupPickerOptions speed;
  speed.label = QStringLiteral("Speed");
  speed.options = {{QVariant(1.0), QStringLiteral("1×"), std::nullopt, false, std::nullopt}};
  // The selection always reads 1.0, the value of the only option, and the setter ignores what it
  // is given, so the picker keeps showing the same speed.
  speed.selection = Binding<QVariant>([] { return QVariant(1.0); }, [](const QVariant&) {});
  auto* picker = new PopupPicker(speed, frame);
  picker->setFixedWidth(120);
  // The name goes on the picker's trigger and not on the picker itself, so the ring is drawn
  // around the trigger.
  picker->trigger()->setObjectName(QStringLiteral("gallery.focus.picker"));
  row->addWidget(picker);
  row->addStretch(1);
  column->addLayout(row);
  auto* transport = new Playback::SeekTransportBar({Playback::SeekTransportStyle::exportDialog,
                                                    12,
                                                    48,
                                                    false,
                                                    QStringLiteral("gallery.focus.transport"),
                                                    {},
                                                    {},
                                                    {},
                                                    {},
                                                    {},
                                                    {},
                                                    {}},
                                                   frame);
  column->addWidget(transport);
  frame->setFixedSize(520, 150);
  // Applies the layout at once, after the frame has its final size, so the controls are in place
  // before the ring is put on one of them.
  column->activate();
  auto* indicator = new KeyboardFocusIndicator(frame);
  // The lookup runs last because it searches the frame's children by name, and they must all exist
  // by then.
  indicator->showRingOn(ringed(frame));
  return frame;
}

Entry focusEntry(const char* state, const char* objectName) {
  // The builder captures this QString by value, so it doesn't depend on the caller's character
  // pointer.
  const QString name = QString::fromLatin1(objectName);
  return {QStringLiteral("KeyboardFocus"),
          QString::fromLatin1(state),
          [name] { return focusFrame([name](QWidget* frame) { return frame->findChild<QWidget*>(name); }); },
          {}};
}

void addKeyboardFocus(QList<Entry>& list) {
  list.append(focusEntry("action-button", "gallery.focus.action"));
  list.append(focusEntry("glyph-button", "gallery.focus.glyph"));
  list.append(focusEntry("picker", "gallery.focus.picker"));
  // This widget isn't named in focusFrame: the transport bar gets "gallery.focus.transport", and
  // the lookup expects a descendant with ".seekBar" added to that.
  list.append(focusEntry("seek-bar", "gallery.focus.transport.seekBar"));
}

const bool keyboardFocusRegistered = addSection(QStringLiteral("21-keyboard-focus"), &addKeyboardFocus);

}  // namespace
}  // namespace vorn::DesignGallery
