#include "app/window/window_operator.h"

#include <QGuiApplication>
#include <QProgressBar>

#include "app/conversion/progress.h"
#include "app/window/message_boxes.h"

namespace veldorconv {

WindowOperator::WindowOperator(QWidget& window, QProgressBar& gauge1, QProgressBar& gauge2)
    : window_(window), gauge1_(gauge1), gauge2_(gauge2) {}

WindowOperator::~WindowOperator() { SetScreenCursor(conversion::ScreenCursor::Default); }

void WindowOperator::ShowMessage(std::string_view text) { ShowPlainMessage(&window_, text); }

void WindowOperator::SetGauge1(int position) { gauge1_.setValue(conversion::BarPosition(position)); }

void WindowOperator::RepaintGauge1() { gauge1_.repaint(); }

void WindowOperator::SetGauge2(int position) { gauge2_.setValue(conversion::BarPosition(position)); }

void WindowOperator::SetScreenCursor(conversion::ScreenCursor cursor) {
  const bool hourglass = cursor == conversion::ScreenCursor::Hourglass;
  if (hourglass == hourglass_) return;
  if (hourglass) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
  hourglass_ = hourglass;
}

bool WindowOperator::TakeCloseRequest() {
  const bool requested = closeRequested_;
  closeRequested_ = false;
  return requested;
}

}  // namespace veldorconv
