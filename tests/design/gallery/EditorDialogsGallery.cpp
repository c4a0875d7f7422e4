// The editor's dialogs in an editor-sized window: the credits, export and export progress dialogs in their shared
// modal frame (a refused file and a window too small for the export surface among them), the project loading card
// in each phase and the load recovery panel.
#include "design/foundation/DarkLook.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/dialogs/CreditsHistoryDialog.h"
#include "editor/dialogs/ExportDialog.h"
#include "editor/dialogs/ExportProgressModal.h"
#include "editor/dialogs/ProjectLoadRecoveryPanel.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/progress/ExportProgressView.h"
#include "gallery/DesignGallery.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSettings>
#include <QUuid>

#include <memory>

namespace vorn {
namespace {

using DesignGallery::Entry;

// An editor window's worth of busy picture under the dialogs, so the dimming shows.
class EditorDialogsGalleryWindow : public QWidget {
 public:
  // The caller passes the object name because it becomes the first part of the picture's file
  // name. The size is fixed at once, so a dialog presented afterwards finds the window at its
  // final size.
  EditorDialogsGalleryWindow(const QString& name, QSize size) {
    setObjectName(name);
    setFixedSize(size);
    ProjectStub stub;
    stub.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000046"));
    stub.name = QStringLiteral("Harbour Trip");
    // An empty settings source: /dev/null holds no keys, so the editor starts the same on every
    // machine.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
  }
  // The body runs while m_editor is still alive, whereas the QWidget base would delete the
  // children only after the members are gone. Only direct children are listed, since each deletes
  // its own descendants; a list of all levels would hold pointers to widgets that were already
  // deleted with their parents.
  ~EditorDialogsGalleryWindow() override {
    // The dialogs follow the editor; they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  }
  // The reference is good for as long as the window lives, and the dialogs built on it are deleted
  // before it ends.
  EditorState& editor() { return *m_editor; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::background());
    painter.setPen(Palette::textSecondary());
    painter.setFont(VornTypography::headline.font());
    // Steps of 220 and 120 around tiles of 196 by 96 leave gaps of 24 both ways. A window 1100
    // wide gets columns at 24, 244, 464, 684 and 904, the last ending exactly at the right edge;
    // at a height of 760 the seventh row starts at 744 and is cut off.
    for (int y = 24; y < height(); y += 120) {
      for (int x = 24; x < width(); x += 220) {
        const QRect tile(x, y, 196, 96);
        painter.fillRect(tile, Palette::surfaceRaised());
        painter.drawText(tile, Qt::AlignCenter, QStringLiteral("Clip"));
      }
    }
  }

 private:
  std::unique_ptr<EditorState> m_editor;
};

// Stands in for the account's credits history, which the application supplies.
class CreditsHistoryStandIn final : public QWidget {
 protected:
  // Both lines are drawn rather than held in labels, so they count among the painted texts of the
  // entry's properties. Moving only the top left corner of the rectangle sets where each line
  // starts: 24 down for the title, 60 for the line below.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface());
    painter.setPen(Palette::textPrimary());
    painter.setFont(VornTypography::headline.font());
    painter.drawText(rect().adjusted(28, 24, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Credits"));
    painter.setFont(VornTypography::body.font());
    painter.setPen(Palette::textSecondary());
    painter.drawText(rect().adjusted(28, 60, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("1,240 credits left · history of the last 30 days"));
  }
};

// Returns a builder and creates nothing yet: window and dialog are made afresh each time the entry
// is built. The size is captured by copy, as the argument is gone by then.
std::function<QWidget*()> credits(QSize window) {
  return [window]() -> QWidget* {
    auto* host = new EditorDialogsGalleryWindow(QStringLiteral("editor-dialog-credits"), window);
    CreditsDialogServices services;
    // The content and the offered parent are both ignored. The view starts without a parent and is
    // handed over in the handle, whose second part stays empty.
    services.makeHistoryView = [](CreditsHistoryContent, QWidget*) {
      return CreditsHistoryViewHandle{new CreditsHistoryStandIn, {}};
    };
    // The builder returns the host instead of the dialog, so the picture includes the dimmed
    // window around it.
    CreditsHistoryDialog::present(std::move(services), host);
    return host;
  };
}

// Connects the export dialog to the real options screen by passing the dialog's content on field
// by field. A field added to the content reaches the screen only if it is also copied here.
ExportDialogServices exportServices() {
  ExportDialogServices services;
  services.makeOptionsScreen = [](ExportDialogContent content, QWidget* parent) -> QWidget* {
    ExportOptionsScreenInputs inputs;
    inputs.projectResolution = content.projectResolution;
    // Without a live frame the screen gets a null QImage, so it has to be told apart with
    // isNull().
    inputs.livePreviewFrame = content.livePreviewFrame.value_or(QImage());
    inputs.duration = content.duration;
    inputs.scope = content.scope;
    inputs.scopeDisplayName = content.scopeDisplayName;
    inputs.previewCard = content.previewCard;
    inputs.previewCardURL = content.previewCardURL;
    // The screen's two ways out lead back to the dialog through these callbacks; without them its
    // buttons could not close or confirm it.
    inputs.onCancel = content.onCancel;
    inputs.onConfirm = content.onConfirm;
    inputs.externalChannelCountHint = content.externalChannelCountHint;
    // The starting options are an argument of their own and not part of the inputs. They come from
    // the content, which is a separate object and so is unaffected by moving the inputs.
    return new ExportOptionsScreen(std::move(inputs), content.options, parent);
  };
  return services;
}

// One builder for the three export entries. The save panel is replaced in all of them, so no file
// chooser can open and hold up the run, but only the refused file entry gets as far as using it.
std::function<QWidget*()> exportDialog(const QString& name, QSize window, bool refusedFile) {
  return [=]() -> QWidget* {
    auto* host = new EditorDialogsGalleryWindow(name, window);
    // Qt draws the scroll bars of the dialog's columns; the application gives them its dark palette.
    host->setPalette(VornFoundation::darkPalette());
    ExportDialogServices services = exportServices();
    // A folder every machine has, at the same path everywhere: the refusal names it, and a temporary folder's
    // path, as long as the machine makes it, would wrap the message differently from machine to machine.
    services.runSavePanel = [](const ExportSavePanelRequest&, QWidget*) -> std::optional<QUrl> {
      return QUrl::fromLocalFile(QStringLiteral("/usr"));
    };
    ExportDialog* dialog =
        ExportDialog::present(host->editor().exports(), exportProjectSource(host->editor()), std::move(services), host);
    if (refusedFile) dialog->confirm(ExportOptions(ProjectResolution{1920, 1080}, ExportRange{}));
    return host;
  };
}

// Shows one given state of an export without running any: the state is copied into the builder,
// and the view is made from that copy.
std::function<QWidget*()> progress(const QString& name, EditorExport::ExportState state) {
  return [=]() -> QWidget* {
    auto* host = new EditorDialogsGalleryWindow(name, {1100, 720});
    ExportProgressServices services;
    // The editor's export object and the callback are ignored here, so what the view shows depends
    // on the captured state alone.
    services.makeProgressView = [state](EditorExport&, std::function<void()>, QWidget* parent) -> QWidget* {
      auto* view = new ExportProgressView(state, parent);
      // Seventy-five seconds into the export.
      view->setClock([] { return QDateTime(QDate(2026, 5, 4), QTime(10, 1, 15), Qt::UTC); });
      // The card rebuilds for the new clock; the rows it replaced go at the next turn of the loop.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return view;
    };
    ExportProgressModal::present(host->editor().exports(), std::move(services), host);
    return host;
  };
}

// The overlay is created with the window as its parent, which owns it, so the pointer is not kept.
// The width varies per entry, while the height stays at 150 and the track width is the same
// constant throughout.
std::function<QWidget*()> loading(const QString& projectName, EditorState::ProjectLoadPhase phase, int width) {
  return [=]() -> QWidget* {
    auto* area = new EditorDialogsGalleryWindow(QStringLiteral("editor-project-loading"), {width, 150});
    new ProjectLoadingOverlay(projectName, phase, ProjectLoadingOverlay::kCanvasTrackWidth, area);
    return area;
  };
}

// The panel gets the message and an empty second argument, and belongs to the window that is
// returned.
std::function<QWidget*()> recovery(const QString& message) {
  return [=]() -> QWidget* {
    auto* area = new EditorDialogsGalleryWindow(QStringLiteral("editor-project-load-recovery"), {760, 420});
    new ProjectLoadRecoveryPanel(message, {}, area);
    return area;
  };
}

// The control names here are class names, but the files are named after the windows' object names.
// The three export entries share "editor-dialog-export", so only their states keep the files
// apart, as in "editor-dialog-export--export.png".
void addEditorDialogs(QList<Entry>& list) {
  const QString frame = QStringLiteral("EditorModalDialogFrame");
  list.append({frame, QStringLiteral("credits"), credits({1100, 760}), {}});
  list.append(
      {frame, QStringLiteral("export"), exportDialog(QStringLiteral("editor-dialog-export"), {1440, 900}, false), {}});
  list.append({frame,
               QStringLiteral("export-refused-file"),
               exportDialog(QStringLiteral("editor-dialog-export"), {1440, 900}, true),
               {}});
  // The same dialog as the first export entry; only the window shrinks, from 1440 by 900 to 800 by
  // 600.
  list.append({frame,
               QStringLiteral("export-small-window"),
               exportDialog(QStringLiteral("editor-dialog-export"), {800, 600}, false),
               {}});

  using State = EditorExport::ExportState;
  ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
  // Goes with the fixed clock in progress(): 10:00:00 here and 10:01:15 there make 75 seconds
  // elapsed. Change both together, and keep this the earlier one. Both are in UTC, so the
  // machine's time zone does not alter the difference.
  const QDateTime started(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
  // The fraction 0.42 is a fixed share of the work, 42 percent, so the picture does not depend on
  // any real progress.
  list.append({frame,
               QStringLiteral("progress-exporting"),
               progress(QStringLiteral("editor-dialog-progress"), State::exporting(0.42, options, started)),
               {}});
  list.append(
      {frame,
       QStringLiteral("progress-failed"),
       progress(QStringLiteral("editor-dialog-progress"), State::failed(QStringLiteral("The disk is full."), options)),
       {}});

  using Phase = EditorState::ProjectLoadPhase;
  const QString card = QStringLiteral("ProjectLoadingOverlay");
  // The four phase entries keep the same name and width, so any difference between their pictures
  // comes from the phase.
  list.append({card, QStringLiteral("preparing"), loading(QStringLiteral("Harbour Trip"), Phase::preparing, 520), {}});
  list.append(
      {card, QStringLiteral("reading-file"), loading(QStringLiteral("Harbour Trip"), Phase::readingFile, 520), {}});
  list.append({card,
               QStringLiteral("restoring-state"),
               loading(QStringLiteral("Harbour Trip"), Phase::restoringState, 520),
               {}});
  list.append(
      {card, QStringLiteral("finalizing"), loading(QStringLiteral("Harbour Trip"), Phase::finalizing, 520), {}});
  const QString longName = QStringLiteral("A summer along the northern coast, every harbour from Bergen to Tromsø");
  // The same long name at 760 and then at 360, so the two pictures differ only in the room the
  // name has.
  list.append({card, QStringLiteral("long-name-wide"), loading(longName, Phase::readingFile, 760), {}});
  list.append({card, QStringLiteral("long-name-narrow"), loading(longName, Phase::readingFile, 360), {}});

  const QString panel = QStringLiteral("ProjectLoadRecoveryPanel");
  list.append({panel, QStringLiteral("short-message"), recovery(QStringLiteral("The project file is missing.")), {}});
  // The window stays at 760 by 420 as for the short message, so the panel has to fit this text in
  // the same space.
  list.append({panel,
               QStringLiteral("long-message"),
               recovery(QStringLiteral("The project file could not be read: it ends in the middle of a record, "
                                       "probably because the disk filled up while it was being saved. Earlier "
                                       "versions of the project are kept in its history folder.")),
               {}});
}

// Runs at start-up and adds the section; the key places it directly before "47-editor-support"
// among the sections shown here.
const bool editorDialogsRegistered = DesignGallery::addSection(QStringLiteral("46-editor-dialogs"), &addEditorDialogs);

}  // namespace
}  // namespace vorn
