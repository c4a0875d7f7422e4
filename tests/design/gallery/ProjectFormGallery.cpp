// The project form: a new project, one with an error line and a square frame, and an edit of a project with a
// cover, a removed cover and a picked picture.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "projects/ProjectFormSheet.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

namespace vorn {
namespace {

// Shows the project form in create and edit modes, with every service it needs answered on the
// spot. A fixed-size window paints the background, a form state is built with fake picker and
// preview services, and the sheet is laid over the window. An optional callback then drives the
// state the way a user would, by submitting, removing a cover or picking one. Since the form is
// never shown, a settling step afterwards activates the layouts and sends the resize events by
// hand.
class ProjectFormGalleryWindow final : public QWidget {
 public:
  explicit ProjectFormGalleryWindow(QSize size = {560, 700}) : m_size(size) { resize(size); }
  QSize sizeHint() const override { return m_size; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::background());
  }

 private:
  QSize m_size;
};

// A preview picture drawn in place of a decoded file, so the gallery reads no files.
QImage galleryCoverPicture() {
  // Premultiplied ARGB is a format QPainter draws into directly; the gradient runs corner to
  // corner and fills the whole image, so no uninitialised pixel is left.
  QImage image(96, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 96, 64);
  gradient.setColorAt(0, Palette::srgb(0.85, 0.55, 0.35));
  gradient.setColorAt(1, Palette::srgb(0.2, 0.3, 0.5));
  painter.fillRect(image.rect(), gradient);
  return image;
}

QWidget* galleryProjectForm(const QString& name, ProjectFormState::Mode mode,
                            const std::function<void(ProjectFormState&)>& arrange, QSize size = {560, 700}) {
  auto* window = new ProjectFormGalleryWindow(size);
  window->setObjectName(QStringLiteral("project-form"));
  ProjectFormState::Services services;
  // Answers at once with a fixed path, so picking a picture opens no dialog. The path need not
  // exist, because the preview service below ignores the URL it is given.
  services.runImagePanel = [] { return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/pictures/a.png"))); };
  services.loadPreview = [](const QUrl&, const QUuid&, const QString&, int) {
    // The future is already finished when it is returned, so no worker thread is involved and
    // processing events is enough for a waiting continuation to be delivered.
    return QtFuture::makeReadyFuture(std::optional<QImage>(galleryCoverPicture()));
  };
  auto* state = new ProjectFormState(std::move(mode), nullptr, services, {}, {});
  auto* sheet = new ProjectFormSheet(state, {}, window);
  // An empty name leaves whatever the mode put in the state. The test is for emptiness, not
  // blankness, so a name of two spaces is still set.
  if (!name.isEmpty()) state->setName(name);
  // Runs once the sheet exists, so the changes reach a form that is already built. The check
  // matters because calling an empty std::function throws, and several entries pass {}.
  if (arrange) arrange(*state);
  // The window has no layout of its own, so the sheet would not follow its size unless told.
  sheet->resize(window->size());
  return window;
}

ProjectStub galleryEditedProject(bool withCover) {
  ProjectStub stub;
  stub.name = QStringLiteral("Harbour at Dusk");
  stub.resolution = {1080, 1920};
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour at Dusk.vornproj"));
  // Without this line the stub has no cover URL, which is the starting point of
  // "edit-picture-picked".
  if (withCover) stub.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour at Dusk.vornproj/t.jpg"));
  return stub;
}

// Lays the never-shown form out and lets the ready preview land.
void settleProjectForm(QWidget* window) {
  // Activating one layout can resize widgets whose own layouts then need another turn, so the work
  // is repeated for a few passes instead of once.
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::processEvents();
    for (QLayout* layout : window->findChildren<QLayout*>()) layout->activate();
    for (QWidget* child : window->findChildren<QWidget*>()) {
      // Qt holds back resize events for widgets that are not visible, so each child gets one here.
      // Old and new size are equal: the aim is to run the resize handlers, not to change the
      // geometry.
      QResizeEvent resize(child->size(), child->size());
      QCoreApplication::sendEvent(child, &resize);
    }
  }
}

void addProjectForm(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("project-form"), QStringLiteral("create"),
                  [] { return galleryProjectForm({}, ProjectFormState::Create{}, {}); }, &settleProjectForm});
  // Over a laptop window, as the project list opens it.
  entries.append({QStringLiteral("project-form"), QStringLiteral("create-1440x900"),
                  [] { return galleryProjectForm({}, ProjectFormState::Create{}, {}, QSize(1440, 900)); },
                  &settleProjectForm});
  entries.append({QStringLiteral("project-form"), QStringLiteral("create-square-name-required"),
                  [] {
                    // Two spaces get past the isEmpty check in galleryProjectForm, so submit runs
                    // on a name that is set but blank.
                    return galleryProjectForm(QStringLiteral("  "), ProjectFormState::Create{},
                                              [](ProjectFormState& s) {
                                                s.setSelectedFamily(RatioFamily::square);
                                                s.submit();
                                              });
                  },
                  &settleProjectForm});
  entries.append({QStringLiteral("project-form"), QStringLiteral("edit-with-cover"),
                  [] { return galleryProjectForm({}, ProjectFormState::Edit{galleryEditedProject(true)}, {}); },
                  &settleProjectForm});
  entries.append({QStringLiteral("project-form"), QStringLiteral("edit-cover-removed"),
                  [] {
                    return galleryProjectForm({}, ProjectFormState::Edit{galleryEditedProject(true)},
                                              [](ProjectFormState& s) { s.removeThumbnail(); });
                  },
                  &settleProjectForm});
  entries.append({QStringLiteral("project-form"), QStringLiteral("edit-picture-picked"),
                  [] {
                    // Starts from a project without a cover, so a picture in this entry comes from
                    // choosing one and not from the project.
                    return galleryProjectForm({}, ProjectFormState::Edit{galleryEditedProject(false)},
                                              [](ProjectFormState& s) { s.chooseThumbnail(); });
                  },
                  &settleProjectForm});
}

// The constant exists for its initialiser, which registers the section before the gallery asks for
// its entries.
const bool projectFormRegistered = DesignGallery::addSection(QStringLiteral("66-project-form"), &addProjectForm);

}  // namespace
}  // namespace vorn
