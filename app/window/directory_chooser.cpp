#include "app/window/directory_chooser.h"

#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include "platform/os/paths.h"

namespace veldorconv {
namespace {

QString PlatformFolderDialog(QWidget* parent, const QString& startFolder) {
  return QFileDialog::getExistingDirectory(parent, QString(), startFolder, QFileDialog::ShowDirsOnly);
}

}  // namespace

DirectoryChooser::DirectoryChooser(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)), dialog_(PlatformFolderDialog) {
  button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  button_->setToolTip(QStringLiteral("Choose a folder (Alt+Down)"));
  // One tab stop per chooser: the text field. The button is reached with the
  // mouse or with Alt+Down in the field.
  button_->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, [this] { ChooseFolder(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), edit_);
  shortcut->setContext(Qt::WidgetShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { ChooseFolder(); });
}

QString DirectoryChooser::text() const { return edit_->text(); }

void DirectoryChooser::setText(const QString& text) { edit_->setText(text); }

QString DirectoryChooser::DialogStartFolder() const {
  // Folder names are the file system's bytes (UTF-8 here).
  const std::string folder = edit_->text().toStdString();
  if (!folder.empty() && platform::DirectoryExists(folder)) {
    return QString::fromStdString(platform::ResolvePath(folder));
  }
  return QStringLiteral("/");
}

void DirectoryChooser::ChooseFolder() {
  const QString chosen = dialog_(window(), DialogStartFolder());
  if (!chosen.isEmpty()) edit_->setText(chosen);
}

void DirectoryChooser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int buttonWidth = height();
  edit_->setGeometry(0, 0, width() - buttonWidth - 1, height());
  button_->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
}

}  // namespace veldorconv
