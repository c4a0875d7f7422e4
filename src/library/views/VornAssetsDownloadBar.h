#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace vorn {

class AssetPackService;

namespace VornFoundation {
class ActionButton;
}

// The one-line bar over the Library's preset sections from which the user downloads, or downloads again, the
// starter pack. It shows only while a pack is on offer or an install runs, names the next step on its one button
// and asks the service for the offered pack each time it appears. All state is the service's.
class VornAssetsDownloadBar : public QWidget {
  Q_OBJECT

 public:
  explicit VornAssetsDownloadBar(AssetPackService* assetPacks, QWidget* parent = nullptr);

  bool isBusy() const;
  // "Adding…", "Downloading…", "Re-download" once a version is installed, else "Download Vorn Assets".
  QString buttonTitle() const;
  bool isRowShown() const;
  VornFoundation::ActionButton* button() const { return m_button; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QPointer<AssetPackService> m_assetPacks;
  QWidget* m_row;
  QLabel* m_label;
  VornFoundation::ActionButton* m_button;
};

}  // namespace vorn
