#pragma once
// The program's modal boxes, captioned with the application's title.
#include <QString>
#include <exception>
#include <string_view>

class QWidget;

namespace veldorconv {

// The program file's name without its extension ("veldorconv").
QString ApplicationTitle();

// A plain message with an OK button; text in the program's character set.
void ShowPlainMessage(QWidget* parent, std::string_view text);

// The application's error report for an error that escaped a handler: the
// error sign, the message (with the full-stop rule) and an OK button. Silent
// errors show nothing.
void ShowErrorReport(QWidget* parent, const std::exception_ptr& error);

}  // namespace veldorconv
