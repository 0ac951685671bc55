#include "CloseOnEscape.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>

namespace vemra {

namespace {

// Sees the key presses that reach the window itself: those of the window and those its
// controls let pass on to it.
class TEscapeCloser : public QObject {
 public:
  explicit TEscapeCloser(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::KeyPress ||
        !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
      return false;
    window_->close();
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

void CloseOnEscape(QWidget* window) { new TEscapeCloser(window); }

}  // namespace vemra
