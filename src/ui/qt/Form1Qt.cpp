// Qt view of the main window.
