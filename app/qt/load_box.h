// The box that stands while a slow map picture loads: what is being loaded,
// how much of its image data is in, and "Cancel".
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vemora::app {

// Modal to the whole application; no icon; "Cancel" is the default button.
// Cancel, Esc and closing the box from its title bar all reject it; only the
// end of the load accepts it.
class LoadBox : public QDialog {
  Q_OBJECT

 public:
  // The bar's range: the part loaded, in thousandths.
  static constexpr int kBarRange = 1000;

  LoadBox(QWidget* parent, const QString& title, const QString& text);

  // `done` of `total` bytes of image data are in; a total of 0 (the size is
  // not known yet) shows an empty bar.
  void SetProgress(std::uint64_t done, std::uint64_t total);

  QLabel* Label() const { return label_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

}  // namespace vemora::app
