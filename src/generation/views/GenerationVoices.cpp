/*
 * Reads and edits the voice and speaker settings that a draft keeps as string entries in one flat
 * map. Readers fill in fallbacks without storing them, while the edits take the draft by value and
 * return the changed copy, which the caller has to keep. The number of speakers is not stored but
 * counted from the name keys, so a speaker needs a name entry, even an empty one, to count. Adding
 * relies on the indices running from 0 without a gap, and removing renumbers the higher ones for
 * that reason.
 */
#include "generation/views/GenerationVoices.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace vorn::GenerationVoices {
namespace {

// Both the displayed fallback and the stored seed come from here, so with the same list, seeding
// stores the voice the row already showed.
QString firstVoiceID(const QList<VoiceOption>& voices) {
  return voices.isEmpty() ? kDefaultVoiceID : voices.first().id;
}

// Speaker 0 stored as the block shows it, for a multi-speaker draft that has no speaker yet.
void seedFirstSpeaker(PromptDraft& draft, const QList<VoiceOption>& voices) {
  // A single name key at whatever index stops the seeding. A voice already stored for speaker 0 is
  // kept.
  if (speakerNameKeyCount(draft.extraProperties) > 0) return;
  draft.extraProperties.insert(speakerNameKey(0), GenerationPropertyValue::string(QString()));
  if (!draft.extraProperties.contains(speakerVoiceKey(0)))
    draft.extraProperties.insert(speakerVoiceKey(0), GenerationPropertyValue::string(firstVoiceID(voices)));
}

}  // namespace

QList<VoiceOption> voiceList(const std::optional<VoicesResponse>& response) {
  // An answer without a "google" list counts the same as no answer.
  if (!response || !response->google) return {};
  return *response->google;
}

std::optional<VoiceOption> matchingVoice(const QList<VoiceOption>& voices, const QString& id) {
  for (const VoiceOption& voice : voices) {
    if (voice.id == id) return voice;
  }
  return std::nullopt;
}

std::optional<QString> stringValue(const QMap<QString, GenerationPropertyValue>& values, const QString& key) {
  const auto found = values.constFind(key);
  // The case is checked before std::get, which throws when the variant holds another type.
  if (found == values.cend() || found->valueCase() != GenerationPropertyValue::Case::string) return std::nullopt;
  return std::get<QString>(found->value);
}

bool allowsMultiSpeaker(const GenerationDraftSources& sources) {
  const std::optional<ModelOption> option = GenerationDraftValues::selectedModelOption(sources);
  return option && option->capabilities && option->capabilities->multiSpeaker.value_or(false);
}

bool isMultiSpeakerMode(const GenerationDraftSources& sources) {
  // A stored "multi" has no effect while the selected model lacks the capability, but it stays in
  // the draft and counts again once a capable model is selected.
  if (!allowsMultiSpeaker(sources) || !sources.draft) return false;
  return stringValue(sources.draft->extraProperties, QStringLiteral("speakerMode")) == QStringLiteral("multi");
}

QString currentAudioVoiceID(const std::optional<PromptDraft>& draft) {
  if (!draft) return kDefaultVoiceID;
  return stringValue(draft->extraProperties, QStringLiteral("voice")).value_or(kDefaultVoiceID);
}

// Keys count from zero, unlike the labels on screen: "speaker0name" belongs to the row titled
// "Speaker 1".
QString speakerNameKey(int index) { return QStringLiteral("speaker%1name").arg(index); }
QString speakerVoiceKey(int index) { return QStringLiteral("speaker%1voice").arg(index); }

int speakerNameKeyCount(const QMap<QString, GenerationPropertyValue>& values) {
  int count = 0;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    // With "speaker0name", "speaker0voice" and "speakerMode" present the count is 1, as the last
    // two do not end in "name".
    if (it.key().startsWith(QLatin1String("speaker")) && it.key().endsWith(QLatin1String("name"))) ++count;
  }
  return count;
}

int speakerCount(const QMap<QString, GenerationPropertyValue>& values) {
  return std::max(1, speakerNameKeyCount(values));
}

QString speakerVoiceID(const QMap<QString, GenerationPropertyValue>& values, int index,
                       const QList<VoiceOption>& voices) {
  // A stored id is returned even when the list does not contain it.
  return stringValue(values, speakerVoiceKey(index)).value_or(firstVoiceID(voices));
}

PromptDraft withAudioVoice(PromptDraft draft, const QString& voiceID) {
  draft.extraProperties.insert(QStringLiteral("voice"), GenerationPropertyValue::string(voiceID));
  return draft;
}

PromptDraft withSingleSpeakerMode(PromptDraft draft) {
  // The speaker entries stay in place, so switching back to multi finds them again.
  draft.extraProperties.insert(QStringLiteral("speakerMode"), GenerationPropertyValue::string(QStringLiteral("single")));
  return draft;
}

PromptDraft withMultiSpeakerMode(PromptDraft draft, const QList<VoiceOption>& voices) {
  draft.extraProperties.insert(QStringLiteral("speakerMode"), GenerationPropertyValue::string(QStringLiteral("multi")));
  // Speakers from an earlier switch to multi are left as they were.
  if (draft.extraProperties.contains(speakerNameKey(0))) return draft;
  draft.extraProperties.insert(speakerNameKey(0), GenerationPropertyValue::string(QString()));
  draft.extraProperties.insert(speakerVoiceKey(0), GenerationPropertyValue::string(firstVoiceID(voices)));
  return draft;
}

PromptDraft withSpeakerName(PromptDraft draft, int index, const QString& name, const QList<VoiceOption>& voices) {
  // Seeding first also stores the voice row 0 was showing. Naming speaker 0 "Ann" in a draft
  // without speakers writes that voice as well as the name.
  seedFirstSpeaker(draft, voices);
  draft.extraProperties.insert(speakerNameKey(index), GenerationPropertyValue::string(name));
  return draft;
}

PromptDraft withSpeakerVoice(PromptDraft draft, int index, const QString& voiceID, const QList<VoiceOption>& voices) {
  // Without the seed, a draft with no speakers would get a voice entry but no name key, and the
  // speaker would not be counted.
  seedFirstSpeaker(draft, voices);
  draft.extraProperties.insert(speakerVoiceKey(index), GenerationPropertyValue::string(voiceID));
  return draft;
}

PromptDraft withAddedSpeaker(PromptDraft draft, const QList<VoiceOption>& voices) {
  seedFirstSpeaker(draft, voices);
  // The count is the next free index. A draft with no speakers shows one row; seeding stores it as
  // 0 and the new one becomes 1. Unseeded, only index 1 would be stored and the count would stay
  // at 1.
  const int next = speakerCount(draft.extraProperties);
  draft.extraProperties.insert(speakerNameKey(next), GenerationPropertyValue::string(QString()));
  draft.extraProperties.insert(speakerVoiceKey(next), GenerationPropertyValue::string(firstVoiceID(voices)));
  return draft;
}

PromptDraft withoutSpeaker(PromptDraft draft, int index, const QList<VoiceOption>& voices) {
  seedFirstSpeaker(draft, voices);
  QMap<QString, GenerationPropertyValue>& values = draft.extraProperties;
  values.remove(speakerNameKey(index));
  values.remove(speakerVoiceKey(index));
  // The stored indices above the removed one, each moved down by one in rising order.
  static const QRegularExpression indexed(QStringLiteral("^speaker(\\d+)(?:name|voice)$"));
  // Indices are collected before the map is changed, as editing it would disturb the iteration.
  // The set merges the name and voice keys of one speaker and sorts by number, where the map's
  // text order puts "speaker10name" before "speaker2name".
  std::set<int> higher;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const QRegularExpressionMatch match = indexed.match(it.key());
    if (!match.hasMatch()) continue;
    bool ok = false;
    // Digits too large for an int leave `ok` false, and the key is left alone.
    const int stored = match.captured(1).toInt(&ok);
    // Only the decimal form without leading zeros names a speaker the rows show.
    if (ok && stored > index && QString::number(stored) == match.captured(1)) higher.insert(stored);
  }
  // Rising order frees each slot before the next speaker moves into it. Removing 1 from 0, 1, 2, 3
  // moves 2 to 1, then 3 to 2; the reverse order would overwrite 2 with 3 first.
  for (const int stored : higher) {
    // Name and voice move separately, so a speaker stored with just one of them keeps just that
    // one.
    for (const auto& key : {&speakerNameKey, &speakerVoiceKey}) {
      if (const auto found = values.constFind(key(stored)); found != values.cend()) {
        // Copied first, because removing the key ends the entry `found` points to.
        const GenerationPropertyValue moved = *found;
        values.remove(key(stored));
        values.insert(key(stored - 1), moved);
      } else {
        values.remove(key(stored - 1));
      }
    }
  }
  return draft;
}

}  // namespace vorn::GenerationVoices
