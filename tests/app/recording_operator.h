#pragma once
// An operator that writes what the run shows into the shared operation log.
#include <string>
#include <vector>

#include "app/conversion/operator.h"
#include "memory_table.h"

namespace conversion::testing {

class RecordingOperator final : public Operator {
public:
  explicit RecordingOperator(OperationLog& log) : log_(log) {}

  void ShowMessage(std::string_view text) override {
    messages.emplace_back(text);
    log_.push_back("message: " + std::string(text));
  }
  void SetGauge1(int position) override {
    gauge1 = position;
    log_.push_back("Gauge1=" + std::to_string(position));
  }
  void RepaintGauge1() override { log_.push_back("repaint Gauge1"); }
  void SetGauge2(int position) override {
    gauge2 = position;
    log_.push_back("Gauge2=" + std::to_string(position));
  }
  void SetScreenCursor(ScreenCursor value) override {
    cursor = value;
    log_.push_back(value == ScreenCursor::Hourglass ? "cursor hourglass" : "cursor default");
  }
  void CloseMainWindow() override {
    closeRequested = true;
    log_.push_back("close window");
  }

  std::vector<std::string> messages;
  int gauge1 = 0;
  int gauge2 = 0;
  ScreenCursor cursor = ScreenCursor::Default;
  bool closeRequested = false;

private:
  OperationLog& log_;
};

}  // namespace conversion::testing
