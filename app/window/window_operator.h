#pragma once
// The run's operator side in the main window.
#include "app/conversion/operator.h"

class QProgressBar;
class QWidget;

namespace veldorconv {

class WindowOperator final : public conversion::Operator {
public:
  WindowOperator(QWidget& window, QProgressBar& gauge1, QProgressBar& gauge2);
  ~WindowOperator() override;
  WindowOperator(const WindowOperator&) = delete;
  WindowOperator& operator=(const WindowOperator&) = delete;

  void ShowMessage(std::string_view text) override;
  void SetGauge1(int position) override;
  void RepaintGauge1() override;
  void SetGauge2(int position) override;
  void SetScreenCursor(conversion::ScreenCursor cursor) override;
  void CloseMainWindow() override { closeRequested_ = true; }

  // Asked once the run has returned: the window closes then.
  bool TakeCloseRequest();

private:
  QWidget& window_;
  QProgressBar& gauge1_;
  QProgressBar& gauge2_;
  bool hourglass_ = false;
  bool closeRequested_ = false;
};

}  // namespace veldorconv
