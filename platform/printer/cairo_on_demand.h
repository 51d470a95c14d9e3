// The PDF printer's drawing library, loaded when the first PDF job starts, so that a program that
// prints no PDF (every headless run, most window runs) never loads cairo and its dozen libraries.
#pragma once

// Loads cairo once; throws RuntimeError ("Printer not ready: ...") when it cannot be loaded. The
// PDF printer calls it as a job starts, so that a missing library is said before any file is made.
void loadCairo();
