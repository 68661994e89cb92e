#pragma once
// While alive, the window and its children take no keyboard or mouse input and
// cannot be closed; input aimed at other windows (the run's message boxes)
// passes. Events are discarded, not deferred.
#include <QObject>

class QWidget;

namespace veldorconv {

class InputBlocker final : public QObject {
public:
  explicit InputBlocker(QWidget& window);
  ~InputBlocker() override;
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget& window_;
};

}  // namespace veldorconv
