// Program entry. Without arguments the program opens its window; with
// --old/--new it runs the conversion on the terminal, without a display.
#include <QApplication>
#include <string_view>
#include <vector>

#include "app/conversion/headless.h"
#include "app/conversion/table_factory.h"
#include "app/window/main_window.h"
#include "platform/os/hooks.h"

int main(int argc, char** argv) {
  platform::RecordMainThread();
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (conversion::IsHeadlessCommandLine(arguments)) return conversion::HeadlessMain(argc, argv);

  QApplication application(argc, argv);
  platform::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  int status = 0;
  {
    veldorconv::TfMain fMain(conversion::CreateProgramTables());
    fMain.show();
    status = QApplication::exec();
  }
  platform::SetProcessMessagesHook(nullptr);
  return status;
}
