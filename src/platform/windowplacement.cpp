#include "platform/windowplacement.h"

#include <QRect>
#include <QWidget>

void SetupDesktopForm(QWidget* statusBar, bool resize)
{
    statusBar->hide();
    if (resize)
        statusBar->window()->resize(800, 600);
}

void CentreWindow(QWidget* window, const QRect& area)
{
    // A window's position is that of its frame; before it is first shown it has none.
    window->move(window->pos() + area.center() - window->frameGeometry().center());
}
