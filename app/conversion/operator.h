#pragma once
// What the conversion run shows to the operator: modal messages, the two
// progress bars, the screen cursor, and closing the main window. The window
// and the terminal mode each fill it in.
#include <string_view>

namespace conversion {

enum class ScreenCursor { Default, Hourglass };

class Operator {
public:
  virtual ~Operator() = default;

  // A plain modal message with an OK button; text in the program's character set.
  virtual void ShowMessage(std::string_view text) = 0;
  // Bar positions lie between 0 and 100.
  virtual void SetGauge1(int position) = 0;
  virtual void RepaintGauge1() = 0;
  virtual void SetGauge2(int position) = 0;
  virtual void SetScreenCursor(ScreenCursor cursor) = 0;
  // Ends the program once the run has returned.
  virtual void CloseMainWindow() = 0;
};

}  // namespace conversion
