#pragma once
// The conversion run: the Start button's work. Converts the six old data files
// into emptied skeletons of the working folder, then copies the skeletons over
// the data files of the new company folder.
#include <string>
#include <string_view>

#include "app/conversion/operator.h"
#include "app/conversion/table.h"

namespace conversion {

class ConversionReport;

enum class RunOutcome {
  FoldersMissing,  // a folder text was empty; nothing was done
  CopyFailed,      // converted, but at least one final copy failed; the window stays open
  Done,            // "Done." was shown and the window asked to close
};

class ConversionRun {
public:
  // The tables and the operator outlive the run. workDir holds the data
  // dictionary and the skeletons; the report is written there.
  ConversionRun(Table& oldFile, Table& newFile, Operator& screen, std::string workDir);

  // Button2Click. Errors other than those of a field copy or a final copy
  // escape; before they do, the screen cursor is restored and both tables are
  // closed, and no final copy is made.
  RunOutcome Button2Click(std::string_view oldFolder, std::string_view newFolder);

private:
  void ConvertFiles(std::string_view oldFolder, ConversionReport& report);
  bool CopyFiles(std::string_view newFolder, ConversionReport& report);
  void CloseTablesAfterError() noexcept;

  Table& tOldFile_;
  Table& tNewFile_;
  Operator& screen_;
  std::string workDir_;
};

}  // namespace conversion
