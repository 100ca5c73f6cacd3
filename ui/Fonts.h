#pragma once

// Makes the font families the window is designed in resolve to installed
// fonts of the same metrics. Call once, after the application object exists.
void installDesignFonts();

// The fonts above and the compact control metrics the layout is made for.
void installDesignLook();
