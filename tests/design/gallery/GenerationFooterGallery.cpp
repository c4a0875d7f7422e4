// The generation panel's footer (the Generate button priced, estimating and refused, the plans notice idle and
// loading) and its audio pieces (the voice row with a preview, the Single / Multi switch, the speaker rows and the
// preview button's faces).
#include "gallery/DesignGallery.h"
#include "generation/views/GenerationFooterViews.h"
#include "generation/views/GenerationPanelLook.h"
#include "generation/views/GenerationVoiceViews.h"
#include "generation/views/VoicePreviewButton.h"

#include <QVBoxLayout>

namespace vorn {
namespace {

using DesignGallery::Entry;

// A footer-wide piece on the panel's footer ground.
QWidget* footerGround(const QString& name, int height, const std::function<void(QWidget*, QVBoxLayout*)>& fill) {
  // The ground has no parent, so the caller of the factory owns it along with all that is placed
  // in it. With margins of 20 on both sides, the 428 wide frame leaves 388 for the pieces.
  auto* ground = new QWidget;
  ground->setObjectName(name);
  ground->setFixedSize(428, height);
  // A plain child-less QWidget does not paint its palette's Window colour by itself once it sits
  // inside another widget; the auto fill makes sure the footer colour shows there too.
  ground->setAutoFillBackground(true);
  QPalette palette = ground->palette();
  palette.setColor(QPalette::Window, GenerationPanelLook::raisedSurface());
  ground->setPalette(palette);
  auto* layout = new QVBoxLayout(ground);
  layout->setContentsMargins(20, 16, 20, 20);
  layout->setSpacing(8);
  // The callback runs right here, before this function returns, so it may hold references to the
  // caller's locals. The stretch is added after it and takes up the spare height, which keeps the
  // pieces at the top.
  fill(ground, layout);
  layout->addStretch(1);
  return ground;
}

// The height depends on the message: 84 less the margins of 16 and 20 leaves 48 for the button
// alone, while 120 leaves 84 for the button, a spacing of 8 and the message row. A larger button
// or row needs these numbers raised, as the frame's height is fixed.
QWidget* submitArea(const QString& name, const GenerateDraftSubmitFields& fields,
                    const std::optional<QString>& message) {
  // Capturing by reference is fine only because footerGround calls the lambda at once and does not
  // keep it.
  return footerGround(name, message ? 120 : 84, [&](QWidget* ground, QVBoxLayout* layout) {
    auto* button = new GenerateDraftSubmitButton(ground);
    button->setFields(fields);
    layout->addWidget(button);
    if (message) {
      auto* row = new GenerationReadinessRow(ground);
      row->setMessage(*message);
      layout->addWidget(row);
    }
  });
}

// A binding that reads as no open menu and discards what is written to it. A click that tries to
// open a menu therefore has no effect, and the rows are drawn with their menus closed.
VornFoundation::Binding<std::optional<GenerationPromptMenuID>> closedMenu() {
  return {[] { return std::optional<GenerationPromptMenuID>(); }, [](const std::optional<GenerationPromptMenuID>&) {}};
}

// The factories capture nothing but plain values and create their widgets when called, so filling
// the list builds no widgets.
void addGenerationFooter(QList<Entry>& entries) {
  entries.append({QStringLiteral("generation-footer"), QStringLiteral("paid-quoted"),
                  [] {
                    // The submit fields are filled by position, so reordering the struct's members
                    // would silently swap the two flags. Among these entries the first flag is
                    // true only here and the second only in the estimating one.
                    return submitArea(QStringLiteral("generation-footer-quoted"),
                                      {QStringLiteral("Generate Image"), QStringLiteral("1,250 credits"), true, false,
                                       QStringLiteral("1,250 credits")},
                                      std::nullopt);
                  },
                  {}});
  entries.append({QStringLiteral("generation-footer"), QStringLiteral("estimating"),
                  [] {
                    return submitArea(QStringLiteral("generation-footer-estimating"),
                                      {QStringLiteral("Generate Video"), QStringLiteral("Estimating"), false, true,
                                       QStringLiteral("Loading credit estimate")},
                                      std::nullopt);
                  },
                  {}});
  entries.append({QStringLiteral("generation-footer"), QStringLiteral("missing-input"),
                  [] {
                    // There is no price in this state, and the reason is given twice: once as the
                    // last field of the button and once as the message row below it, which also
                    // selects the taller frame.
                    return submitArea(QStringLiteral("generation-footer-missing"),
                                      {QStringLiteral("Generate Audio"), std::nullopt, false, false,
                                       QStringLiteral("Add a title and a script to generate")},
                                      QStringLiteral("Add a title and a script to generate"));
                  },
                  {}});
  entries.append({QStringLiteral("generation-footer"), QStringLiteral("reference-limit"),
                  [] {
                    // Unlike the missing input case, the price stays while the button is refused,
                    // so price and message are seen together.
                    return submitArea(QStringLiteral("generation-footer-references"),
                                      {QStringLiteral("Generate Image"), QStringLiteral("8 credits"), false, false,
                                       QStringLiteral("8 credits")},
                                      QStringLiteral("This model takes 1 reference \u2014 remove 2 to generate"));
                  },
                  {}});
  // The idle entry is added before the loading one. The flag is captured by value because the
  // factory runs after the loop variable is gone.
  for (const bool loading : {false, true}) {
    entries.append({QStringLiteral("generation-plans-notice"), loading ? QStringLiteral("loading") : QStringLiteral("idle"),
                    [loading] {
                      return footerGround(loading ? QStringLiteral("generation-plans-notice-loading")
                                                  : QStringLiteral("generation-plans-notice-idle"),
                                          124, [loading](QWidget* ground, QVBoxLayout* layout) {
                                            auto* notice = new GenerationPlansNotice(ground);
                                            notice->setLoading(loading);
                                            layout->addWidget(notice);
                                          });
                    },
                    {}});
  }
  entries.append({QStringLiteral("generation-audio-delivery"), QStringLiteral("single-with-preview"),
                  [] {
                    return footerGround(QStringLiteral("generation-audio-delivery-single"), 64,
                                        [](QWidget* ground, QVBoxLayout* layout) {
                                          // The actions other than the menu binding are left as
                                          // they are by default, as the picture needs no reaction.
                                          // The object is moved into the row and must not be used
                                          // afterwards.
                                          GenerationAudioDeliveryRow::Actions actions;
                                          actions.activeMenuID = closedMenu();
                                          auto* row = new GenerationAudioDeliveryRow(std::move(actions), ground);
                                          // The inner braces hold the voice's name and its preview
                                          // address, followed by three flags filled by position.
                                          // The speakers entry below gives a voice without an
                                          // address and turns the first and last flag around.
                                          row->setModel({{QStringLiteral("Puck"),
                                                          QStringLiteral("https://voices.example/puck.wav")},
                                                         true, true, false});
                                          layout->addWidget(row);
                                        });
                  },
                  {}});
  entries.append({QStringLiteral("generation-speakers"), QStringLiteral("three-speakers"),
                  [] {
                    return footerGround(QStringLiteral("generation-speakers-three"), 220,
                                        [](QWidget* ground, QVBoxLayout* layout) {
                                          // The row and the speakers block each take ownership of
                                          // their actions, so each gets its own object with its
                                          // own closed menu binding.
                                          GenerationAudioDeliveryRow::Actions rowActions;
                                          rowActions.activeMenuID = closedMenu();
                                          auto* row = new GenerationAudioDeliveryRow(std::move(rowActions), ground);
                                          // The switch row shares the ground with the speakers
                                          // block: 220 less the margins leaves 184, of which 8 is
                                          // the spacing between the two.
                                          row->setModel({{QStringLiteral("Kore"), std::nullopt}, false, true, true});
                                          layout->addWidget(row);
                                          GenerationSpeakersBlock::Actions actions;
                                          actions.activeMenuID = closedMenu();
                                          auto* block = new GenerationSpeakersBlock(std::move(actions), ground);
                                          // Each row is a speaker's name and a voice. Only the
                                          // middle voice has a preview address, so rows with and
                                          // without one appear side by side.
                                          block->setRows({{QStringLiteral("Ann"), {QStringLiteral("Kore"), std::nullopt}},
                                                          {QStringLiteral("Bo"),
                                                           {QStringLiteral("Puck"),
                                                            QStringLiteral("https://voices.example/puck.wav")}},
                                                          {QString(), {QStringLiteral("Charon"), std::nullopt}}});
                                          layout->addWidget(block);
                                        });
                  },
                  {}});
  entries.append({QStringLiteral("generation-voice-preview"), QStringLiteral("ready-and-failed"),
                  [] {
                    return footerGround(QStringLiteral("generation-voice-preview-faces"), 64,
                                        [](QWidget* ground, QVBoxLayout* layout) {
                                          // The row layout starts without a parent and is adopted
                                          // when it is added to the outer layout. The buttons take
                                          // the ground as parent from the start, so they are owned
                                          // even before that.
                                          auto* row = new QHBoxLayout;
                                          auto* ready = new VoicePreviewButton(QString(), {}, ground);
                                          auto* failed = new VoicePreviewButton(QString(), {}, ground);
                                          // The failed face is set directly on the button's player
                                          // state, with no playback attempted, so the picture does
                                          // not depend on the network or on audio hardware.
                                          failed->playerState().setFailed(true);
                                          row->addWidget(ready);
                                          row->addWidget(failed);
                                          // The trailing stretch keeps both buttons at their own
                                          // width on the left.
                                          row->addStretch(1);
                                          layout->addLayout(row);
                                        });
                  },
                  {}});
}

// The initialiser registers the section while the program starts; the constant itself is not read
// in this file.
const bool generationFooterRegistered =
    DesignGallery::addSection(QStringLiteral("25-generation-footer"), &addGenerationFooter);

}  // namespace
}  // namespace vorn
