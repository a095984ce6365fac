#include "load_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "boxes.h"
#include "placement.h"

namespace vemora::app {

namespace {
// Wide enough that a short path still gives the bar room to show progress.
constexpr int kBarMinimumWidth = 320;
}  // namespace

LoadBox::LoadBox(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent, kBoxFlags) {
  setObjectName(QStringLiteral("LoadBox"));
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);

  label_ = new QLabel(text, this);
  label_->setObjectName(QStringLiteral("LoadText"));
  label_->setTextFormat(Qt::PlainText);
  // The text can be selected as in the program's other boxes.
  label_->setTextInteractionFlags(Qt::TextInteractionFlags(
      style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("LoadBar"));
  bar_->setRange(0, kBarRange);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(kBarMinimumWidth);

  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setDefault(true);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
  buttons->setCenterButtons(true);
  // Esc and the title bar's close button reject the box as Cancel does.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  cancel_->setFocus();
}

void LoadBox::SetProgress(std::uint64_t done, std::uint64_t total) {
  // Both stay far below 2^64 / kBarRange: the image data of the largest
  // picture is about 2^35 bytes.
  const std::uint64_t part = total == 0 ? 0 : std::min(done, total) * kBarRange / total;
  bar_->setValue(static_cast<int>(part));
}

void LoadBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);  // the box takes its final size here
  move(ConfirmBoxTopLeft(MonitorOf(parentWidget()), size()));
}

}  // namespace vemora::app
