#ifndef FORMFONTS_H
#define FORMFONTS_H

class QWidget;

// The windows opened from a panel are its children, and the panel carries a
// style sheet: under a style sheet Qt stops handing a widget's font down to
// its children, which then fall back to the application font. This hands
// the form's font sizes down explicitly: every widget without a size of its
// own takes the size of its parent, from the window down.
void KeepFormFonts(QWidget *window);

#endif
