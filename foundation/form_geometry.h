#pragma once

#include <QString>

// The part of a remembered window's place that needs no window: reading and storing it in the
// user configuration (section "Form\" + the form's name) and keeping it on the screen.

enum TWindowState : int { wsNormal, wsMinimized, wsMaximized };

struct TFormGeometry {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    int windowState = wsNormal;

    bool operator==(const TFormGeometry&) const = default;
};

// The stored place, each value defaulting to the designed one; width and height only for
// resizable forms. With F12 held the designed place is stored and returned instead.
TFormGeometry LoadFormGeometry(const QString& formName, const TFormGeometry& designed,
                               bool resizable);

// Centres a form at left or top 0, cuts one larger than the screen to 95 % of it and moves one
// that reaches past the right edge or near the bottom back onto the screen.
TFormGeometry KeepOnScreen(TFormGeometry geom, int screenWidth, int screenHeight);
// The same on a screen area that need not start at 0,0 (a panel at the top or left, a second
// screen), for a form whose window frame adds frameWidth and frameHeight to its size: the whole
// window, frame included, ends up inside the area, also from a place left of or above it.
TFormGeometry KeepOnScreen(TFormGeometry geom, int areaLeft, int areaTop, int areaWidth,
                           int areaHeight, int frameWidth, int frameHeight);

// Stores what changed since the form opened: top, left, width and height only in the normal
// window state and not while Ctrl is held; the window state whenever it changed.
void SaveFormGeometry(const QString& formName, const TFormGeometry& old, const TFormGeometry& now,
                      bool ctrlHeld);

// The form's own settings text ("Custom").
QString LoadFormCustom(const QString& formName);
void SaveFormCustom(const QString& formName, const QString& custom);

// A caption with the first occurrence of the built-in product name (found without case)
// replaced by the configured one.
QString BrandCaption(const QString& caption, const QString& builtInName,
                     const QString& configuredName);
