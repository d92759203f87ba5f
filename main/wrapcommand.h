#pragma once

// "Nastavenia → Zalamovať riadky": every editor wraps its lines at the window's width, or shows
// them as before; the choice is stored ("zalamovanie") for the next start.
void setLineWrapping(bool wrap);
