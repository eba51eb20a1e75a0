// Where a modal dialog opens: centred over its calling form, else on the main window.
#pragma once

class QWidget;

namespace vorlix::windows {

/// Sizes the dialog to its contents and moves it centred over the calling form (its sub-window when
/// docked or an MDI child); without a form centred on the dialog's parent window (the main window),
/// or on the primary screen without a parent.
void PlaceDialogOver(QWidget& dialog, QWidget* form);

/// Moves the dialog, at the size it has, centred over the calling form as PlaceDialogOver does; a
/// dialog placed so at each opening opens at the same place every time.
void CentreDialogOver(QWidget& dialog, QWidget* form);

}  // namespace vorlix::windows
