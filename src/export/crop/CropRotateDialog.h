#pragma once

#include "editor/EditorState.h"
#include "export/crop/CropPreviewBody.h"
#include "modifiers/visual/CropRotateState.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class IconButton;
namespace Input {
class SelectableChip;
}
namespace Property {
class PropertySlider;
class StraighteningDial;
}  // namespace Property
namespace Surface {
class ModalOverlay;
}
}  // namespace VornFoundation

class CropRotateOutputBadge;
class CropRotateControls;

// The modal editor of one crop-and-rotate modifier: header with title and output resolution, the interactive
// preview, the aspect, straighten, flip and zoom controls in one of three arrangements chosen by width, and
// Reset, Cancel and Save. It edits its own CropRotateState; nothing reaches the project until Save hands the
// parameter bag and the output ratio to `onSave`. Cancel, the close button and the backdrop only call
// `onDismiss`. The dialog never closes itself: the presenter removes it by clearing the crop request.
//
// How the editor view wires it, while EditorState::cropRotateRequest() is set:
//   1. find the clip and its modifier by the request's ids, the clip's asset and media kind (video or image;
//      anything else, or anything not found, shows nothing);
//   2. make the state from that modifier and the asset's pixel size (1024 for a side it does not know);
//   3. onDismiss clears the request; onSave stores CropRotateState::mergedInto(the modifier's parameters), which
//      keeps keys other than the eight, through the timeline state, then clears the request (dialog.state() is
//      the edited state);
//   4. CropRotateDialog::present(dialog, editorView) shows it over the editor; delete the returned overlay when
//      the request clears.
class CropRotateDialog final : public QWidget {
  Q_OBJECT

 public:
  using SaveAction = std::function<void(const ModifierParameterBag& bag, double outputAspectRatio)>;
  enum class Arrangement { oneRow, twoRows, column };

  static constexpr double kMaximumPanelWidth = 1180;
  static constexpr double kMaximumPanelHeight = 840;
  static constexpr double kPanelInset = 16;
  static constexpr double kOneRowWidth = 1003.5;
  static constexpr double kTwoRowsWidth = 604;

  CropRotateDialog(EditorState::CropRotateEditRequest request, CropPreviewSource source,
                   std::function<void()> onDismiss, SaveAction onSave, std::unique_ptr<CropRotateState> state,
                   QWidget* parent = nullptr, CropPreviewBody::PictureLoader pictureLoader = {});
  ~CropRotateDialog() override;

  // Puts `dialog` into the dimmed modal overlay ("editor.dialog.cropRotate") filling `host`; the overlay owns it.
  static VornFoundation::Surface::ModalOverlay* present(CropRotateDialog* dialog, QWidget* host);

  // "Edit Video" or "Edit Image".
  static QString title(const CropPreviewSource& source);
  // "1920 × 1080" (swapped after an odd number of quarter turns); nothing below one pixel or when not finite.
  static std::optional<QString> outputResolutionText(const CropRotateState& state);
  // "+0°", "-12°".
  static QString straightenText(double degrees);
  // Tertiary below a hundredth of a degree, accent from there.
  static QColor straightenColour(double degrees);
  // The first arrangement whose width fits the controls' offered width.
  static Arrangement arrangementFor(double offeredWidth);

  const EditorState::CropRotateEditRequest& request() const { return m_request; }
  CropRotateState& state() const { return *m_state; }
  CropPreviewBody* previewBody() const { return m_preview; }
  Arrangement arrangement() const;
  QString titleText() const;
  // The badge's resolution text, empty while the badge is hidden.
  QString shownResolutionText() const;
  QString shownStraightenText() const;
  QColor shownStraightenColour() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  EditorState::CropRotateEditRequest m_request;
  CropPreviewSource m_source;
  std::function<void()> m_onDismiss;
  SaveAction m_onSave;
  std::unique_ptr<CropRotateState> m_state;

  QWidget* m_panel = nullptr;
  QLabel* m_title = nullptr;
  CropRotateOutputBadge* m_badge = nullptr;
  CropPreviewBody* m_preview = nullptr;
  CropRotateControls* m_controls = nullptr;
  QLabel* m_straightenValue = nullptr;
  QList<VornFoundation::Input::SelectableChip*> m_chips;
  VornFoundation::IconButton* m_flipHorizontal = nullptr;
  VornFoundation::IconButton* m_flipVertical = nullptr;
  VornFoundation::Property::StraighteningDial* m_dial = nullptr;
  VornFoundation::Property::PropertySlider* m_zoom = nullptr;
};

}  // namespace vorn
