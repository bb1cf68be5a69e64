#pragma once

class QRect;
class QWidget;

// The shared desktop set-up of the forms: hides a window's in-window title bar and, when asked,
// sizes its window to 800 by 600.
void SetupDesktopForm(QWidget* statusBar, bool resize);

// Moves a window so that its frame is centred on `area` (a screen's or another window's frame).
void CentreWindow(QWidget* window, const QRect& area);
