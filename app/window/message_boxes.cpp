#include "app/window/message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "app/conversion/error_report.h"
#include "platform/os/codepage.h"

namespace veldorconv {
namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, std::string_view ansiText) {
  QMessageBox box(icon, ApplicationTitle(), QString::fromStdString(platform::AnsiToUtf8(ansiText)), QMessageBox::Ok,
                  parent);
  box.exec();
}

}  // namespace

QString ApplicationTitle() {
  // The running program's file, not whatever name it was started under.
  const QString program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return QCoreApplication::applicationName();
  return QFileInfo(program).completeBaseName();
}

void ShowPlainMessage(QWidget* parent, std::string_view text) { ShowBox(parent, QMessageBox::NoIcon, text); }

void ShowErrorReport(QWidget* parent, const std::exception_ptr& error) {
  const std::optional<std::string> message = conversion::ErrorMessage(error);
  if (!message) return;
  ShowBox(parent, QMessageBox::Critical, conversion::ErrorReportText(*message));
}

}  // namespace veldorconv
