#pragma once

class Memo;
class QWidget;

// The size every editor shows, for the run: larger and smaller in steps, and back to the stored
// font, which a zoom never changes.
namespace zoom {

inline constexpr int MinPoints = 4;
inline constexpr int MaxPoints = 400;

// The size one step from `points` shows: larger when direction > 0, smaller when < 0, within
// the limits.
int step(int points, int direction);

// The stored font (premene::FontLines) on the editor, at the zoomed size while zoomed.
void applyEditorFont(Memo &editor);
// A new editor: its font as above, and Ctrl with the wheel over it zooms every editor.
void takeNewEditor(Memo &editor);

// One step for every open editor; direction 0 goes back to the stored size.
void zoomEditors(int direction);

// Ctrl+plus, Ctrl+minus and Ctrl+0 on the window.
void installZoomKeys(QWidget &window);

} // namespace zoom
