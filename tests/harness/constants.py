"""What the window program shows and prints, as every test expects it."""

# What the program prints on a clean exit.
EXITED_CLEANLY = "Exited cleanly\n"
# The window is WINDOW_SIZE x WINDOW_SIZE pixels; a screenshot is its pixels as R, G, B bytes.
WINDOW_SIZE = 256
SCREENSHOT_BYTES = WINDOW_SIZE * WINDOW_SIZE * 3
# The caption reports every CAPTION_INTERVAL clock() ticks (a little over a second of processor time).
CAPTION_INTERVAL = 1000000
# SDL 1.2's event queue holds this many events; what arrives while it is full is dropped.
SDL_QUEUE = 127
