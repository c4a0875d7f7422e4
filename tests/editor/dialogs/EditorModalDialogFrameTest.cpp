/*
 * Tests the frame that the editor's dialogs share: how it sizes and centres its surface, and where
 * clicks, keys and wheel turns end up. Each test puts a sample dialog over a canvas in a window.
 * Canvas and window count the input that reaches them and the dialog counts its close requests, so
 * the counters show who got an event. A close request changes nothing but its counter, and the
 * dialog stays open for the next step.
 */
#include "WindowInput.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "editor/dialogs/EditorModalDialogFrame.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// A dialog frame over a plain surface, as the dialogs build theirs.
class SampleDialog final : public EditorModalDialogFrame {
 public:
  // The counters are initialised after the base class, so the frame may call these two callbacks
  // only once construction is over.
  SampleDialog(EditorModalDialogKind kind, QWidget* surface, QWidget* parent)
      : EditorModalDialogFrame(
            kind, [this] { ++escapes; }, [this] { ++backdropClicks; }, parent) {
    setContent(surface);
  }
  int escapes = 0;
  int backdropClicks = 0;
};

// Counts the wheel events and presses that reach it.
class Recorder final : public QWidget {
 public:
  using QWidget::QWidget;
  int wheels = 0;
  int presses = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    // An accepted event does not go on to the parent. A wheel turn over the canvas would therefore
    // count there and not on the window as well.
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

// A fixed-size card, as the progress card sizes itself.
class FixedCard final : public QWidget {
 public:
  // The progress kind has no surface size of its own, so the frame goes by this hint.
  QSize sizeHint() const override { return {420, 180}; }
};

// An editor window: the canvas underneath, the dialog over all of it.
struct EditorWindow {
  explicit EditorWindow(QSize size) {
    window = std::make_unique<Recorder>();
    window->resize(size);
    canvas = new Recorder(window.get());
    canvas->setGeometry(QRect(QPoint(), size));
  }
  SampleDialog* present(EditorModalDialogKind kind, QWidget* surface) {
    // Created after the canvas, so it is stacked above it as a later sibling. The window owns
    // both, and the raw pointers last as long as it does.
    dialog = new SampleDialog(kind, surface, window.get());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return dialog;
  }
  std::unique_ptr<Recorder> window;
  Recorder* canvas = nullptr;
  SampleDialog* dialog = nullptr;
};

struct SizeCase {
  EditorModalDialogKind kind;
  QSize offered;
  QSize surface;
};

TEST(EditorModalDialogFrameTest, SurfacesFollowTheWindowWithinTheirBoundsAndTheLowerBoundsWin) {
  using enum EditorModalDialogKind;
  // Credits leaves 128 of the window free in each direction, within 720x560 and 920x720: 1000x700
  // gives 872x572, and 800x600 is lifted to the minimum. Export stays between 980x720 and
  // 1360x820, and its minimum holds even where the window is smaller, as with a height of 720 in a
  // window of 700.
  const SizeCase cases[] = {
      {credits, {1000, 700}, {872, 572}},  {exportOptions, {1000, 700}, {980, 720}},
      {credits, {2000, 1200}, {920, 720}}, {exportOptions, {2000, 1200}, {1360, 820}},
      {credits, {800, 600}, {720, 560}},   {exportOptions, {800, 600}, {980, 720}},
      {credits, {1440, 900}, {920, 720}},  {exportOptions, {1440, 900}, {1360, 820}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " in " << c.offered.width() << "x" << c.offered.height());
    EXPECT_EQ(editorModalSurfaceSize(c.kind, c.offered), c.surface);

    // Laid out in a window of that size, centred, reaching past the edges where the window is too small.
    EditorWindow editor(c.offered);
    SampleDialog* dialog = editor.present(c.kind, new QWidget);
    EXPECT_EQ(dialog->geometry(), QRect(QPoint(), c.offered));
    // Goes negative when the surface is larger than the window: export options in 800x600 begin at
    // (-90, -60), cut off equally on opposite sides.
    const QRect expected(
        QPoint((c.offered.width() - c.surface.width()) / 2, (c.offered.height() - c.surface.height()) / 2), c.surface);
    EXPECT_EQ(dialog->surfaceGeometry(), expected);
    EXPECT_EQ(dialog->content()->size(), c.surface);
  }
  EXPECT_EQ(editorModalSurfaceSize(EditorModalDialogKind::exportProgress, {1000, 700}), std::nullopt);

  // The progress card keeps its own size, and a resized window re-centres it.
  EditorWindow editor({1000, 700});
  SampleDialog* progress = editor.present(EditorModalDialogKind::exportProgress, new FixedCard);
  // (1000 - 420) / 2 is 290 and (700 - 180) / 2 is 260. After the resize below, the same sums give
  // 390 and 310.
  EXPECT_EQ(progress->surfaceGeometry(), QRect(290, 260, 420, 180));
  editor.window->resize(1200, 800);
  EXPECT_EQ(progress->surfaceGeometry(), QRect(390, 310, 420, 180));

  // A card of fixed width with wrapping text gets that width and the height its text needs there.
  EditorWindow wrapped({1000, 700});
  auto* text =
      new QLabel(QStringLiteral("The export could not write its file because the disk is full. Free some "
                                "space, then choose the file again."));
  // With word wrap the height depends on the width, so the frame has to ask for the height at 380.
  text->setWordWrap(true);
  text->setFixedWidth(380);
  SampleDialog* card = wrapped.present(EditorModalDialogKind::exportProgress, text);
  EXPECT_EQ(card->surfaceGeometry().width(), 380);
  EXPECT_EQ(card->surfaceGeometry().height(), text->heightForWidth(380));
  EXPECT_EQ(text->size(), card->surfaceGeometry().size());
}

TEST(EditorModalDialogFrameTest, BackdropClicksCloseCreditsAndExportButNeverProgressAndSurfaceClicksStayPut) {
  using enum EditorModalDialogKind;
  const struct {
    EditorModalDialogKind kind;
    // How many close requests one backdrop click makes, 1 or 0.
    int backdropCloses;
    QString identifier;
    QString label;
  } cases[] = {
      {credits, 1, QStringLiteral("editor.dialog.credits"), QStringLiteral("Credits dialog")},
      {exportOptions, 1, QStringLiteral("editor.dialog.export"), QStringLiteral("Export dialog")},
      {exportProgress, 0, QStringLiteral("editor.dialog.exportProgress"), QStringLiteral("Export progress dialog")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier.toStdString());
    EditorWindow editor({1600, 1000});
    // An empty widget has no usable size hint, so the kind that is sized by its content needs the
    // card.
    QWidget* surface = c.kind == exportProgress ? static_cast<QWidget*>(new FixedCard) : new QWidget;
    SampleDialog* dialog = editor.present(c.kind, surface);
    EXPECT_EQ(dialog->objectName(), c.identifier);
    EXPECT_EQ(dialog->accessibleName(), c.label);

    const QRect inside = dialog->surfaceGeometry();
    test::clickAt(editor.window.get(), inside.center());
    // Far enough in from the corner to miss its rounding, unlike the click at (1, 1) further down.
    test::clickAt(editor.window.get(), inside.topLeft() + QPoint(20, 20));
    EXPECT_EQ(dialog->backdropClicks, 0) << "a click on the surface never reaches the backdrop";

    test::clickAt(editor.window.get(), QPoint(10, 10));
    EXPECT_EQ(dialog->backdropClicks, c.backdropCloses);
    // The rounded corner's outside belongs to the backdrop too.
    test::clickAt(editor.window.get(), inside.topLeft() + QPoint(1, 1));
    // This is the second backdrop click, so the count has doubled; for the progress dialog it is
    // still zero.
    EXPECT_EQ(dialog->backdropClicks, 2 * c.backdropCloses);
    EXPECT_EQ(editor.canvas->presses, 0) << "nothing reaches the editor beneath";
  }
}

TEST(EditorModalDialogFrameTest, EscapeClosesFromATextFieldAndTheAccessibilityEscapeDoesTheSame) {
  EditorWindow editor({1400, 900});
  auto* surface = new QWidget;
  auto* field = new QLineEdit(surface);
  new QVBoxLayout(surface);
  surface->layout()->addWidget(field);
  SampleDialog* dialog = editor.present(EditorModalDialogKind::exportOptions, surface);
  editor.window->activateWindow();
  field->setFocus();
  // Activation and focus can arrive later through the event loop, and the key presses below depend
  // on them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

  QTest::keyClick(field, Qt::Key_A);
  EXPECT_EQ(field->text(), QStringLiteral("a")) << "other keys still type";
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(dialog->escapes, 1);

  EXPECT_TRUE(dialog->accessibilityActionNames().contains(QStringLiteral("Escape")));
  dialog->performAccessibilityAction(QStringLiteral("Escape"));
  EXPECT_EQ(dialog->escapes, 2);

  // Once the dialog is gone its Escape no longer acts.
  dialog->hide();
  // The dialog is hidden but not deleted, and the key still goes to its field, so hiding alone
  // must end the Escape handling.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(dialog->escapes, 2);
}

TEST(EditorModalDialogFrameTest, TheBackdropSwallowsTheWheelSoTheEditorBehindNeverScrolls) {
  EditorWindow editor({1600, 1000});
  editor.present(EditorModalDialogKind::credits, new QWidget);
  // The credits surface is 920 wide and centred in 1600, so it begins at x = 340 and this point
  // lies on the backdrop. The canvas fills the whole window beneath it.
  test::scrollAt(editor.window.get(), QPoint(20, 500));
  EXPECT_EQ(editor.canvas->wheels, 0);
  EXPECT_EQ(editor.window->wheels, 0) << "the wheel does not climb to the window either";

  // Over the surface the wheel is the surface's, and it does not climb past it either.
  test::scrollAt(editor.window.get(), editor.dialog->surfaceGeometry().center());
  EXPECT_EQ(editor.canvas->wheels, 0);
  EXPECT_EQ(editor.window->wheels, 0);
}

}  // namespace
}  // namespace vorn
