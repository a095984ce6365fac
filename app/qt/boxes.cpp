#include "boxes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "app_title.h"
#include "placement.h"

namespace vemora::app {

QRect MonitorOf(const QWidget* widget) {
  const QScreen* screen = widget ? widget->window()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
  // Before the main window first shows (a failure at start-up) the box
  // stands on its own.
  if (parent && !parent->isVisible()) parent = nullptr;
  QMessageBox box(QMessageBox::Critical, AppTitle(),
                  QString::fromStdString(vemora::ErrorBoxText(message)), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.setWindowFlags(kBoxFlags);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

ConfirmBox::ConfirmBox(QWidget* parent, const QString& title, const QString& question)
    : QMessageBox(QMessageBox::NoIcon, title, question, QMessageBox::NoButton, parent, kBoxFlags) {
  setObjectName(QStringLiteral("ConfirmBox"));
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);
  // Both buttons in one role keep the order they are added in, whatever
  // button order the desktop prefers for Yes/No roles.
  yes_ = addButton(QStringLiteral("&Yes"), QMessageBox::ActionRole);
  no_ = addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
  yes_->setObjectName(QStringLiteral("YesButton"));
  no_->setObjectName(QStringLiteral("NoButton"));
  const int width = qMax(yes_->sizeHint().width(), no_->sizeHint().width());
  yes_->setMinimumWidth(width);
  no_->setMinimumWidth(width);
  setDefaultButton(yes_);
  // Esc answers No. Closing from the title bar also ends up here, which
  // appends nothing, just as "closed without an answer" must.
  setEscapeButton(no_);
  if (auto* buttons = findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
}

void ConfirmBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);  // the box takes its final size here
  move(ConfirmBoxTopLeft(MonitorOf(parentWidget()), size()));
}

bool AskYesNo(QWidget* parent, const QString& question) {
  ConfirmBox box(parent, AppTitle(), question);
  box.exec();
  return box.AnsweredYes();
}

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& file_name) : QFileDialog(parent) {
  setObjectName(QStringLiteral("SaveDialog1"));
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::DontConfirmOverwrite);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setNameFilter(QStringLiteral("TXT-File (*.txt)"));
  setDefaultSuffix(QString());
  setWindowModality(Qt::ApplicationModal);
  // With no name chosen yet, start where the program works (where it reads
  // its map), not wherever Qt's own file dialog was last used.
  if (file_name.isEmpty()) {
    setDirectory(QDir::currentPath());
  } else {
    selectFile(file_name);
  }
}

void SaveFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  move(SaveDialogTopLeft(MonitorOf(parentWidget()), size()));
}

}  // namespace vemora::app
