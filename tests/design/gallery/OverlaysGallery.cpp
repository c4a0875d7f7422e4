#include "DesignGallery.h"

#include "design/controls/ActionButton.h"
#include "design/inputs/SearchField.h"
#include "design/overlay/PopupPicker.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/Modals.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

// A stand-in for the window content under a dialog, so the dimming shows.
class OverlayGalleryWindowContent final : public QWidget {
 public:
  // The size is kept as well as applied, because resize() sets just the present geometry. A
  // container or layout that asks for sizeHint() gets the same numbers back.
  explicit OverlayGalleryWindowContent(QSize size) : m_size(size) { resize(size); }
  QSize sizeHint() const override { return m_size; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::background());
    // Six bands, 44 apart and 30 high, leave gaps of 14. The first covers y 20 to 50; the last
    // starts at 20 + 5 * 44 = 240 and ends at 270. In the 260-high window of confirmation() the
    // last band is cut off by the bottom edge, and in the 240-high one of vornConfirmation() it
    // falls outside.
    for (int row = 0; row < 6; ++row) {
      // The band follows the widget's width with 16 left free on either side, so a window 520 wide
      // gets bands of 488.
      painter.fillRect(QRectF(16, 20 + row * 44, width() - 32, 30), Palette::surfaceRaised());
      // The accent bar is inset by 8 at the left, top and bottom of its band, and grows by 24 from
      // row to row: 50 in the first, 50 + 5 * 24 = 170 in the last.
      painter.fillRect(QRectF(24, 28 + row * 44, 50 + row * 24, 14), Palette::accent());
    }
  }

 private:
  QSize m_size;
};

// Returns the portal container and not the content or the picker, because openPicker shows the
// widget it is given and then searches below it for the picker.
QWidget* openOutputPicker() {
  auto* content = new OverlayGalleryWindowContent(QSize(320, 400));
  // The fields are given by position, so their order has to match the declaration of
  // PopupPickerOptions. The stored selection, builtin, is the key of the first option. The options
  // vary: the second has a further line of text, the third has its flag set, and the last two
  // share one group text.
  PopupPickerOptions options{QStringLiteral("Output Device"),
                             {popupOption(QStringLiteral("builtin"), QStringLiteral("Built-in Speakers"), std::nullopt,
                                          false, QStringLiteral("This Computer")),
                              popupOption(QStringLiteral("usb"), QStringLiteral("Studio Monitors"),
                                          QStringLiteral("USB audio interface"), false, QStringLiteral("External")),
                              popupOption(QStringLiteral("hdmi"), QStringLiteral("Display Audio"), std::nullopt, true,
                                          QStringLiteral("External"))},
                             popupSelection(Binding<QString>::stored(QStringLiteral("builtin"))),
                             true,
                             240,
                             {},
                             std::nullopt,
                             QStringLiteral("Search devices"),
                             std::nullopt,
                             {},
                             std::nullopt,
                             std::nullopt};
  auto* picker = new PopupPicker(options, content);
  // The content has no layout, so the picker is placed by hand: 24 in from the top left, 260 wide
  // and as tall as its own hint asks.
  picker->setGeometry(24, 24, 260, picker->sizeHint().height());
  auto* container = new PopupPortalContainer(new PopupPortal, content);
  container->setObjectName(QStringLiteral("vorn-popup-picker-output-device"));
  // Nothing lays the container out either, so it is given the content's 320 by 400 here.
  container->resize(content->size());
  return container;
}

// The open list is a window's picture: shown, so its layouts settle as they do on screen.
void openPicker(QWidget* container) {
  // With this attribute Qt treats the widget as shown, with layout and show events, but puts no
  // window on the desktop. It has to be set before show(), which would otherwise open a real
  // window.
  container->setAttribute(Qt::WA_DontShowOnScreen);
  container->show();
  // The list is opened after the container is shown, so that it opens over a tree that has been
  // laid out. If there is no picker below the container, findChild gives null and the container is
  // merely shown.
  if (auto* picker = container->findChild<PopupPicker*>()) picker->setPresented(true);
  // Qt posts layout requests instead of handling them at once. Delivering them here settles the
  // open list before this step returns, and not at some later turn of the event loop.
  QCoreApplication::sendPostedEvents();
}

// Four rows, of which the first has an icon name and a shortcut text and no flag set, while the
// other three set one flag each, a different one every time. hoverLastRow hovers whichever row is
// added last, so the order of the addWidget calls decides which row that is; at present it is
// Delete Project.
QWidget* popupRows() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("vorn-foundation-popup-row"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(0);
  layout->addWidget(new Surface::PopupRow({QStringLiteral("Duplicate"),
                                           QStringLiteral("doc.on.doc"),
                                           QImage(),
                                           QStringLiteral("Ctrl+D"),
                                           false,
                                           false,
                                           false,
                                           {}}));
  layout->addWidget(new Surface::PopupRow(
      {QStringLiteral("Sort by Name"), std::nullopt, QImage(), std::nullopt, true, false, false, {}}));
  layout->addWidget(new Surface::PopupRow(
      {QStringLiteral("Move to Folder"), QStringLiteral("folder"), QImage(), std::nullopt, false, false, true, {}}));
  layout->addWidget(new Surface::PopupRow(
      {QStringLiteral("Delete Project"), QStringLiteral("trash"), QImage(), std::nullopt, false, true, false, {}}));
  // Four rows counted as 30 high, plus the layout's margins of 6 above and 6 below, make 132. The
  // height is not read from the layout, so a row added or removed above needs the 4 changed too.
  panel->resize(240, 4 * 30 + 12);
  return panel;
}

// Puts a row in its hovered state without a real pointer, by sending it the event that Qt would
// send when the pointer comes in. findChildren lists the panel's children in the order they were
// added, so the last in the list is the bottom row.
void hoverLastRow(QWidget* panel) {
  const QList<Surface::PopupRow*> rows = panel->findChildren<Surface::PopupRow*>();
  // last() must not be called on an empty list, so a panel without rows is left as it is.
  if (rows.isEmpty()) return;
  // One point, 5 in and 5 down, serves as the local, scene and global position. The event can live
  // on the stack because sendEvent delivers it before returning and takes no ownership of it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(rows.last(), &enter);
}

// The body and the footer are made first, without a parent, and then handed to the shell together
// with the window. Callers get the window, which carries the object name.
QWidget* modalShell() {
  auto* window = new OverlayGalleryWindowContent(QSize(520, 300));
  window->setObjectName(QStringLiteral("vorn-foundation-modal-export-settings"));
  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  // Neither the body nor the footer below has margins of its own, so the space round them in the
  // picture is what the shell gives them.
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(
      new SearchField({QStringLiteral("Search presets"), Binding<QString>::stored({}), std::nullopt}));
  auto* footer = new QWidget;
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(0, 0, 0, 0);
  footerLayout->setSpacing(8);
  footerLayout->addWidget(new ActionButton({QStringLiteral("Cancel"),
                                            ActionButtonRole::secondary,
                                            std::nullopt,
                                            QImage(),
                                            ActionButtonSize::compact,
                                            true,
                                            false,
                                            0,
                                            false,
                                            std::nullopt,
                                            std::nullopt,
                                            {}}));
  footerLayout->addWidget(new ActionButton({QStringLiteral("Export"),
                                            ActionButtonRole::primary,
                                            std::nullopt,
                                            QImage(),
                                            ActionButtonSize::compact,
                                            true,
                                            false,
                                            0,
                                            false,
                                            std::nullopt,
                                            std::nullopt,
                                            {}}));
  auto* shell = new Surface::ModalShell({QStringLiteral("Export Settings"),
                                         QStringLiteral("Choose a preset to start from"),
                                         QStringLiteral("arrow.up.right"),
                                         true,
                                         {},
                                         420},
                                        body, footer, window);
  // The shell is stretched over the full 520 by 300 of the window, since no layout does it. The
  // 420 above is one of the shell's options and has no part in this size.
  shell->resize(window->size());
  return window;
}

// One builder serves two states, and the flag picks the object name, the texts, the button role
// and the icon. With true it is Delete Project? with the destructive role and the trash icon; with
// false it is Replace Media? with the primary role and no icon.
QWidget* confirmation(bool destructive) {
  auto* window = new OverlayGalleryWindowContent(QSize(520, 260));
  window->setObjectName(destructive ? QStringLiteral("vorn-foundation-modal-delete-project")
                                    : QStringLiteral("vorn-foundation-modal-replace-media"));
  // The icon name is wrapped in std::optional<QString> because both arms of a ?: need a common
  // type, and a QString and std::nullopt have none.
  auto* modal = new Surface::ConfirmationModal(
      {destructive ? QStringLiteral("Delete Project?") : QStringLiteral("Replace Media?"),
       destructive
           ? QStringLiteral("The project and its edits will be removed from this computer. This cannot be undone.")
           : QStringLiteral("The clip keeps its edits and takes the new file."),
       destructive ? QStringLiteral("Delete") : QStringLiteral("Replace"),
       QStringLiteral("Cancel"),
       destructive ? ActionButtonRole::destructive : ActionButtonRole::primary,
       destructive ? std::optional<QString>(QStringLiteral("trash")) : std::nullopt,
       {},
       {}},
      window);
  modal->resize(window->size());
  return window;
}

// The same pattern as confirmation(), for a different dialog type: this one is given a Style where
// the other is given a button role, and it gets no icon. The window is 20 lower, at 240.
QWidget* vornConfirmation(bool destructive) {
  auto* window = new OverlayGalleryWindowContent(QSize(520, 240));
  window->setObjectName(destructive ? QStringLiteral("vorn-confirmation-modal-discard")
                                    : QStringLiteral("vorn-confirmation-modal-sign-out"));
  auto* modal = new VornConfirmationModal(
      {destructive ? QStringLiteral("Discard changes?") : QStringLiteral("Sign out?"),
       destructive ? QStringLiteral("Edits since the last save will be lost.")
                   : QStringLiteral("Your projects stay on this computer."),
       destructive ? QStringLiteral("Discard") : QStringLiteral("Sign Out"),
       QStringLiteral("Cancel"),
       destructive ? VornConfirmationModal::Style::destructive : VornConfirmationModal::Style::standard,
       {},
       {}},
      window);
  modal->resize(window->size());
  return window;
}

// A step looks for widgets by their type in the tree it is given, so an entry has to pair it with
// a builder that makes that type. With popupRows, for example, openPicker would find no picker and
// open nothing.
void addOverlays(QList<Entry>& list) {
  list.append({QStringLiteral("PopupPicker"), QStringLiteral("open"), &openOutputPicker, &openPicker});
  list.append({QStringLiteral("PopupRow"), QStringLiteral("rows-last-hovered"), &popupRows, &hoverLastRow});
  // The empty last field leaves this entry without a step; the dialog is complete as soon as it is
  // built.
  list.append({QStringLiteral("ModalShell"), QStringLiteral("standard"), &modalShell, {}});
  // An entry takes a builder without arguments, so a lambda fixes the flag.
  list.append(
      {QStringLiteral("ConfirmationModal"), QStringLiteral("standard"), [] { return confirmation(false); }, {}});
  list.append(
      {QStringLiteral("ConfirmationModal"), QStringLiteral("destructive"), [] { return confirmation(true); }, {}});
  list.append({QStringLiteral("VornConfirmationModal"),
               QStringLiteral("standard"),
               [] { return vornConfirmation(false); },
               {}});
  list.append({QStringLiteral("VornConfirmationModal"),
               QStringLiteral("destructive"),
               [] { return vornConfirmation(true); },
               {}});
}

// The constant exists so that a call can stand at namespace scope: setting its value is what
// registers the section. C++ fixes no order between such constants in different source files, so
// nothing here may count on another section being registered already.
const bool overlaysRegistered = addSection(QStringLiteral("37-overlays-popups-modals"), &addOverlays);

}  // namespace
}  // namespace vorn::DesignGallery
