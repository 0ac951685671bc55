#pragma once
// Esc closes a window as its own close button does. A plain window (not a dialog) gets no such
// key from Qt; a control that uses Esc itself (an open list, an edit it cancels) keeps it.

#include <QWidget>

namespace vemra {

// From now on an Esc that no control of the window takes closes the window (close(), so that
// its close handling runs as for its close button).
void CloseOnEscape(QWidget* window);

}  // namespace vemra
