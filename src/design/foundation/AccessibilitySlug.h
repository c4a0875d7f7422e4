#pragma once

#include <QString>

#include <optional>

namespace vorn::VornFoundation {

// The slug that ends most accessibility identifiers of the control library, and of views that build their own
// identifiers from titles: every letter, mark or number becomes its lower-case form, everything else (spaces,
// punctuation, symbols, "_", "-") a hyphen; runs of hyphens collapse to one and none lead or trail. Text with no
// letter, mark or number gives "control". "Export Video" gives "export-video", "Über 2x" gives "über-2x".
QString accessibilitySlug(const QString& text);

// The identifier of a control: the caller's when it gave one (even an empty one, used as given), otherwise
// "vorn-foundation-" + the control's word + "-" + the slug of `text`. `prefix` is the part up to and including the
// last hyphen, for example "vorn-foundation-action-".
QString accessibilityIdentifier(const std::optional<QString>& explicitIdentifier, const QString& prefix,
                                const QString& text);

}  // namespace vorn::VornFoundation
