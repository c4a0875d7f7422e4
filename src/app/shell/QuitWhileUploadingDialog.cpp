#include "app/shell/QuitWhileUploadingDialog.h"

#include "app/QuitUploadCoordinator.h"
#include "platform/ByteCountText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {
namespace {

const QColor kPrimaryText = QColor::fromRgbF(0.725f, 0.694f, 0.655f);
const QColor kSecondaryText = QColor::fromRgbF(0.51f, 0.478f, 0.447f);
const QColor kProgressText = QColor::fromRgbF(0.929f, 0.91f, 0.878f);

QLabel* makeText(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace

QuitWhileUploadingDialog::QuitWhileUploadingDialog(QuitUploadCoordinator* coordinator, QWidget* parent,
                                                   Presentation presentation)
    : QDialog(parent), m_coordinator(coordinator), m_presentation(presentation) {
  setObjectName(QStringLiteral("quit-while-uploading-dialog"));
  if (presentation == Presentation::embedded) {
    setWindowFlags(Qt::Widget);
  } else {
    setWindowModality(Qt::WindowModal);
  }
  setMaximumWidth(kMaximumWidth);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.118f, 0.114f, 0.11f));
  setPalette(palette);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(12);
  m_title = makeText({}, 15, QFont::DemiBold, kProgressText, this);
  m_title->setObjectName(QStringLiteral("quit-while-uploading-title"));
  m_title->setWordWrap(true);
  layout->addWidget(m_title);
  m_contentLayout = new QVBoxLayout;
  m_contentLayout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(m_contentLayout);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  footer->addStretch(1);
  auto* quitAnyway = new QPushButton(QStringLiteral("Quit Anyway"), this);
  quitAnyway->setObjectName(QStringLiteral("quit-while-uploading-quit-anyway-button"));
  quitAnyway->setFlat(true);
  quitAnyway->setAutoDefault(false);
  auto* finish = new QPushButton(QStringLiteral("Finish Uploading"), this);
  finish->setObjectName(QStringLiteral("quit-while-uploading-finish-button"));
  finish->setAutoDefault(false);
  footer->addWidget(quitAnyway);
  footer->addWidget(finish);
  layout->addLayout(footer);
  connect(quitAnyway, &QPushButton::clicked, m_coordinator, &QuitUploadCoordinator::quitAnyway);
  connect(finish, &QPushButton::clicked, m_coordinator, &QuitUploadCoordinator::finishUploading);

  connect(m_coordinator, &QuitUploadCoordinator::stageChanged, this, &QuitWhileUploadingDialog::followStage);
  connect(m_coordinator, &QuitUploadCoordinator::uploadsChanged, this, &QuitWhileUploadingDialog::rebuildContent);
  followStage();
}

void QuitWhileUploadingDialog::reject() {
  // Dismissing the question cancels the quit; the coordinator's cleared stage then hides the dialog.
  if (m_coordinator->stage()) {
    m_coordinator->cancelQuit();
  } else {
    QDialog::reject();
  }
}

void QuitWhileUploadingDialog::followStage() {
  rebuildContent();
  if (m_presentation == Presentation::embedded) return;
  if (!m_coordinator->stage()) {
    hide();
    return;
  }
  if (!isVisible()) open();
}

void QuitWhileUploadingDialog::rebuildContent() {
  delete m_content;
  m_content = nullptr;
  const auto& stage = m_coordinator->stage();
  if (!stage) {
    m_title->clear();
    return;
  }
  m_content = new QWidget(this);
  auto* layout = new QVBoxLayout(m_content);
  layout->setContentsMargins(0, 0, 0, 0);
  if (stage->kind == QuitUploadCoordinator::Stage::Kind::confirm) {
    m_title->setText(stage->prompt.title);
    layout->addWidget(makeParagraphList(stage->prompt.paragraphs));
  } else {
    m_title->setText(QStringLiteral("Finishing the upload…"));
    layout->setSpacing(12);
    layout->addWidget(makeParagraphList({QStringLiteral(
        "Vorn will quit on its own when this is done. You can still leave now — you'd just be starting this upload "
        "over later.")}));
    auto* rows = new QWidget(m_content);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    for (const auto& upload : m_coordinator->uploads()) {
      rowsLayout->addWidget(makeUploadRow(
          upload.name, byteCountText(upload.sentBytes) + QStringLiteral(" of ") + byteCountText(upload.totalBytes)));
    }
    layout->addWidget(rows);
  }
  m_contentLayout->addWidget(m_content);
}

QWidget* QuitWhileUploadingDialog::makeParagraphList(const QStringList& paragraphs) {
  auto* list = new QWidget(m_content);
  list->setObjectName(QStringLiteral("quit-while-uploading-paragraphs"));
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (qsizetype index = 0; index < paragraphs.size(); ++index) {
    QLabel* text = makeText(paragraphs[index], 13, QFont::Normal, index == 0 ? kPrimaryText : kSecondaryText, list);
    text->setWordWrap(true);
    layout->addWidget(text);
  }
  return list;
}

QWidget* QuitWhileUploadingDialog::makeUploadRow(const QString& name, const QString& progress) {
  auto* row = new QWidget(m_content);
  row->setObjectName(QStringLiteral("quit-while-uploading-upload-row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(makeText(name, 11, QFont::Normal, kPrimaryText, row));
  layout->addSpacing(12);
  layout->addStretch(1);
  QLabel* progressText = makeText(progress, 11, QFont::Medium, kProgressText, row);
  progressText->setObjectName(QStringLiteral("quit-while-uploading-progress"));
  layout->addWidget(progressText);
  return row;
}

}  // namespace vorn
