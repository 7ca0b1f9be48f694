#pragma once
// The row of push buttons at the foot of a dialog. A row nested in a layout without
// spacing would inherit that zero and its buttons would touch; this one always keeps
// the gap the platform's style asks for.

class QHBoxLayout;
class QWidget;

namespace tessarel {

// The horizontal gap between two push buttons in the style of widget.
int ButtonSpacing(QWidget* widget);

// An empty row with that gap and a stretch at its left, so the buttons added to it
// stand at the right.
QHBoxLayout* NewButtonRow(QWidget* widget);

} // namespace tessarel
