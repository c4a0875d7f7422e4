#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

// How caption words animate as they are spoken. The stored texts equal the case names.
enum class CaptionEffect { pop, highlight, buildUp, karaokeWipe, none };

const QList<CaptionEffect>& allCaptionEffects();
QString toString(CaptionEffect effect);
std::optional<CaptionEffect> captionEffectFromString(QStringView text);

}  // namespace vorn
