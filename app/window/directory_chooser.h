#pragma once
// A directory chooser: a one-line text field with a folder button beside it.
// The button opens a folder-selection dialog at the field's folder (the root
// folder when the field is empty or names no folder); a chosen folder replaces
// the field's text.
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace veldorconv {

class DirectoryChooser final : public QWidget {
public:
  // Opens the dialog at the start folder; returns the chosen folder, or an
  // empty text when the operator cancelled.
  using FolderDialog = std::function<QString(QWidget* parent, const QString& startFolder)>;

  explicit DirectoryChooser(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* folderButton() const { return button_; }

  // The folder the dialog would start at now.
  QString DialogStartFolder() const;
  void ChooseFolder();
  // Replaces the platform dialog (the tests use this).
  void SetFolderDialog(FolderDialog dialog) { dialog_ = std::move(dialog); }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QLineEdit* edit_;
  QToolButton* button_;
  FolderDialog dialog_;
};

}  // namespace veldorconv
