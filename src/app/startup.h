#pragma once

// Creates the program's six windows once, in this order: the login window, the main window
// (which opens the vault), the master password form, the record editor, the computer editor and
// the view window. The login window is the one shown first.
void createForms();

// The lock of the run (AppSessionLock), with the idle minutes from lockette.ini; createForms() calls it.
void createSessionLock();

// Ends the lock, then destroys the six windows, in reverse order; the vault connection closes with the main window.
void destroyForms();

// Applies the program's one style sheet to the whole application.
void applyLocketteStyle();
